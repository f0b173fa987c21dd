// DevFormatControl through PropertyControl: a get (one device-format read, three raw words)
// and a set (read, normalise, write back), beside the bare GetDeviceFormat / SetDeviceFormat
// pair of the policy object, so that the command's own share is the difference.
#include <benchmark/benchmark.h>

#include <cstring>

#include "devices/device_list.h"
#include "frame/library_state.h"
#include "kovra.h"
#include "platform/ids.h"
#include "sim/machine/faults.h"
#include "sim/machine/machine.h"
#include "sim/windows/registry.h"

namespace {

using kovra::Library;

// The simulated endpoint, the library's record and the bare policy calls share this one id, so all
// the benchmarks work on the same device.
const WCHAR* const kEndpoint = WIDE("{0.0.0.00000000}.{00000000-0000-0000-0000-0000000000f1}");

WAVEFORMATEXTENSIBLE Stereo(DWORD rate)
{
    WAVEFORMATEXTENSIBLE f{};
    f.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    f.Format.nChannels = 2;
    f.Format.nSamplesPerSec = rate;
    f.Format.wBitsPerSample = 32;
    // 2 channels of 32-bit containers make 2 * 32 / 8 = 8 bytes per frame, so 48000 Hz gives
    // 384000 bytes per second on the next line.
    f.Format.nBlockAlign = 8;
    f.Format.nAvgBytesPerSec = rate * 8;
    // The bytes that follow the plain WAVEFORMATEX part: 2 for Samples, 4 for the channel mask and
    // 16 for the SubFormat GUID.
    f.Format.cbSize = 22;
    f.Samples.wValidBitsPerSample = 24;
    f.dwChannelMask = 0x3;
    f.SubFormat = platform::ids::KsDataFormat_SubtypePcm;
    return f;
}

// An initialised library with one render device whose driver takes 24-in-32 stereo at
// 48 and 96 kHz.
class Session {
public:
    // The endpoint must be added after Reset, and the record after KovraInit. CreateDeviceList is
    // not called; the one record is appended by hand instead.
    Session()
    {
        sim::FaultPlan::Reset();
        sim::Machine::Current().Reset();
        sim::RegisterDefaultClasses();
        sim::ClearRegistry();
        sim::EndpointDescription d;
        d.id = kEndpoint;
        d.flow = eRender;
        d.format = Stereo(48000);
        d.acceptedFormats = std::vector<WAVEFORMATEXTENSIBLE>{Stereo(48000), Stereo(96000)};
        sim::Machine::Current().AddEndpoint(d);
        KovraInit();
        auto owned = std::make_unique<kovra::tDeviceRecord>();
        kovra::tDeviceRecord* record = owned.get();
        record->EndpointId = kEndpoint;
        record->RenderInterface = std::make_unique<kovra::tRenderDeviceInterface>();
        // Appending hands over ownership, so the record is filled in through the raw pointer
        // before this move.
        kovra::AppendDeviceRecord(0, std::move(owned));
    }
    ~Session()
    {
        KovraUnInit();
        sim::Machine::Current().Flush();
    }

    IPolicyConfigVista* Policy() const { return Library().PolicyConfig.Get(); }

    uint32_t Get() { return PropertyControl(&device_, WIDE("DevFormatControl"), &pointer_, 0, 0); }
    uint32_t Set(uint32_t rate)
    {
        // Rate, valid bits and channel count, e.g. 96000, 24, 2. They fill the first 12 bytes of
        // the buffer that Get also uses, so they are written anew before each set.
        const uint32_t words[3] = {rate, 24, 2};
        std::memcpy(buffer_, words, sizeof words);
        return PropertyControl(&device_, WIDE("DevFormatControl"), &pointer_, 0, 1);
    }

    // Drains the format-change notifications that writes queue, outside the timing.
    template <class State>
    void DrainNotifications(State& state, int64_t every = 4096)
    {
        if (state.iterations() % every != 0) return;
        state.PauseTiming();
        sim::Machine::Current().Flush();
        state.ResumeTiming();
    }

private:
    tDeviceIdentifier device_{0, 1, 0, 1};
    KovraChar buffer_[512] = {};
    // PropertyControl takes the address of this pointer, so it has to be a member that lives as
    // long as the buffer.
    KovraChar* pointer_ = buffer_;
};

void BM_DevFormat_Get(benchmark::State& state)
{
    Session s;
    // One call up front checks that the command works, because the results inside the loop are not
    // examined.
    if (s.Get() != KOVRA_OK) state.SkipWithError("no device format");
    for (auto _ : state) benchmark::DoNotOptimize(s.Get());
}
BENCHMARK(BM_DevFormat_Get);

void BM_DevFormat_Set(benchmark::State& state)
{
    Session s;
    // The session starts at 48000, so this set moves the device to 96000 and matches `rate` below;
    // the first timed set then goes back to 48000.
    if (s.Set(96000) != KOVRA_OK) state.SkipWithError("the driver refused the format");
    uint32_t rate = 96000;
    for (auto _ : state) {
        rate = rate == 48000 ? 96000 : 48000;
        benchmark::DoNotOptimize(s.Set(rate));
        s.DrainNotifications(state);
    }
}
BENCHMARK(BM_DevFormat_Set);

void BM_Bare_GetDeviceFormat(benchmark::State& state)
{
    Session s;
    for (auto _ : state) {
        WAVEFORMATEX* format = nullptr;
        benchmark::DoNotOptimize(s.Policy()->GetDeviceFormat(kEndpoint, FALSE, &format));
        // The format comes back in COM task memory that the caller owns, so each iteration frees
        // it.
        platform::CoTaskMemFree(format);
    }
}
BENCHMARK(BM_Bare_GetDeviceFormat);

void BM_Bare_GetAndSetDeviceFormat(benchmark::State& state)
{
    Session s;
    // Matches the session's starting format, so the first write is 96000 and each later one
    // changes the rate again.
    DWORD rate = 48000;
    for (auto _ : state) {
        WAVEFORMATEX* format = nullptr;
        s.Policy()->GetDeviceFormat(kEndpoint, FALSE, &format);
        platform::CoTaskMemFree(format);
        rate = rate == 48000 ? 96000 : 48000;
        WAVEFORMATEXTENSIBLE next = Stereo(rate);
        benchmark::DoNotOptimize(s.Policy()->SetDeviceFormat(kEndpoint, &next.Format, nullptr));
        s.DrainNotifications(state);
    }
}
BENCHMARK(BM_Bare_GetAndSetDeviceFormat);

}  // namespace
