// The simulated spectrum analyser and the device paths of the machine's devices.
//
// The analyser's property through IOCTL_KS_PROPERTY answers as a kernel-streaming driver
// does through its device: an input shorter than the 24-byte property header
// ERROR_INVALID_PARAMETER; another property set ERROR_SET_NOT_FOUND; another id
// ERROR_NOT_FOUND; a device that is not the vendor's (DevicesOnPath) ERROR_NOT_FOUND;
// a get into no buffer ERROR_MORE_DATA and into a short one ERROR_INSUFFICIENT_BUFFER
// (both with the size needed in the byte count); a set value other than 0 or 1
// ERROR_INVALID_PARAMETER; basic support ERROR_INVALID_FUNCTION.
#include "sim/driver/spectrum.h"

#include <cmath>
#include <cstring>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "sim/driver/driver_request.h"
#include "sim/machine/machine.h"
#include "sim/windows/audio_client.h"
#include "sim/windows/kernel.h"
#include "sim/windows/topology.h"

namespace sim {
namespace {

// {3C75BE6E-9FE2-497E-B1B1-576B507E1EC9}, id 33.
constexpr GUID kSpectrumSet{0x3c75be6e, 0x9fe2, 0x497e, {0xb1, 0xb1, 0x57, 0x6b, 0x50, 0x7e, 0x1e, 0xc9}};
constexpr ULONG kSpectrumId = 33;
constexpr DWORD kBandBytes = sizeof(int32_t) * kSpectrumBands;

// "{2}.\\?\..." → "\\?\..."; a text without a dot stays as it is.
platform::WString AfterFirstDot(const platform::WString& text)
{
    size_t dot = text.find('.');
    return dot == platform::WString::npos ? text : text.substr(dot + 1);
}

bool IsVendorAdapter(const AdapterDescription& d)
{
    return d.interfaceVersion || d.featureBitmap || d.featureV3 || d.deviceNotReady;
}

// Every analyser by lower-cased device path: on or off, and its frame count.
struct Analyser {
    bool on = false;
    uint64_t frames = 0;
};
std::mutex g_spectrumLock;
// Made on first use: the machine may be built (and reset) by another file's static
// initialiser, before this file's globals would be.
std::unordered_map<platform::WString, Analyser>& Analysers()
{
    static auto* analysers = new std::unordered_map<platform::WString, Analyser>;
    return *analysers;
}
std::unordered_map<const TopologyModel*, uint64_t>& AdapterFrames()
{
    static auto* frames = new std::unordered_map<const TopologyModel*, uint64_t>;
    return *frames;
}

struct PathDevices {
    bool vendor = false;     // one of its endpoints is bound to a vendor adapter
    bool streaming = false;  // a stream plays on one of them
};

// The driver behind a path is the one of the adapter whose filter the path opens; a path
// that is no adapter's is the vendor's when one of the endpoints naming it is bound to a
// vendor adapter.
PathDevices DevicesOnPath(const platform::WString& key)
{
    PathDevices found;
    Machine& machine = Machine::Current();
    std::optional<bool> filterIsVendor;
    for (const std::shared_ptr<TopologyModel>& adapter : machine.Adapters())
        if (platform::WideLoweredAscii(AfterFirstDot(adapter->DeviceId())) == key) filterIsVendor = IsVendorAdapter(adapter->Driver());
    for (Endpoint* endpoint : machine.Endpoints(eAll, DEVICE_STATEMASK_ALL)) {
        platform::WString link;
        if (!endpoint->Properties().ReadString(platform::ids::PKEY_AudioEndpointSymbolicLink, &link)) continue;
        if (platform::WideLoweredAscii(AfterFirstDot(link)) != key) continue;
        std::shared_ptr<TopologyModel> adapter = machine.FindAdapter(endpoint->Adapter());
        if (adapter && IsVendorAdapter(adapter->Driver())) found.vendor = true;
        if (EndpointStreaming(endpoint->Id())) found.streaming = true;
    }
    if (filterIsVendor) found.vendor = *filterIsVendor;
    return found;
}

}  // namespace

void NextSpectrumFrame(bool on, bool streaming, uint64_t frame, int32_t bands[kSpectrumBands])
{
    for (uint32_t band = 0; band < kSpectrumBands; ++band) {
        if (!on) {
            bands[band] = 0;
        } else if (!streaming) {
            bands[band] = 1;
        } else {
            // Lower bands louder, each band swinging at its own rate.
            const double phase = 0.7 * double(frame) * (1.0 + 0.31 * band) + 1.3 * band;
            const double level = (0.55 + 0.45 * std::sin(phase)) * (100.0 - 6.0 * band);
            bands[band] = 1 + static_cast<int32_t>(level) % 100;
        }
    }
}

void AdapterSpectrum(const TopologyModel& adapter, int32_t bands[kSpectrumBands])
{
    bool streaming = false;
    const platform::WString key = platform::WideLoweredAscii(adapter.DeviceId());
    for (Endpoint* endpoint : Machine::Current().Endpoints(eAll, DEVICE_STATEMASK_ALL))
        if (platform::WideLoweredAscii(endpoint->Adapter()) == key && EndpointStreaming(endpoint->Id())) streaming = true;
    uint64_t frame = 0;
    {
        std::lock_guard<std::mutex> hold(g_spectrumLock);
        frame = AdapterFrames()[&adapter]++;
    }
    NextSpectrumFrame(true, streaming, frame, bands);
}

DWORD SpectrumIoControl(IoRequest& r)
{
    if (!r.in || r.inSize < sizeof(KSPROPERTY)) return ERROR_INVALID_PARAMETER;
    KSPROPERTY header;
    std::memcpy(&header, r.in, sizeof header);
    if (!IsEqualGUID(header.Set, kSpectrumSet)) return 1170;  // ERROR_SET_NOT_FOUND
    if (header.Id != kSpectrumId) return ERROR_NOT_FOUND;
    const platform::WString key = platform::WideLoweredAscii(r.path);
    PathDevices devices = DevicesOnPath(key);
    if (!devices.vendor) return ERROR_NOT_FOUND;

    switch (header.Flags) {
    case KSPROPERTY_TYPE_GET: {
        *r.returned = kBandBytes;
        if (r.outSize == 0) return ERROR_MORE_DATA;
        if (r.outSize < kBandBytes) return ERROR_INSUFFICIENT_BUFFER;
        int32_t bands[kSpectrumBands];
        {
            std::lock_guard<std::mutex> hold(g_spectrumLock);
            Analyser& a = Analysers()[key];
            NextSpectrumFrame(a.on, devices.streaming, a.frames++, bands);
        }
        const DWORD limit = ReplyLimit();
        *r.returned = limit && limit < kBandBytes ? limit : kBandBytes;
        std::memcpy(r.out, bands, *r.returned);
        return ERROR_SUCCESS;
    }
    case KSPROPERTY_TYPE_SET: {
        *r.returned = 0;
        if (r.outSize < sizeof(int32_t)) return ERROR_INSUFFICIENT_BUFFER;
        int32_t value = 0;
        std::memcpy(&value, r.out, sizeof value);
        if (value != 0 && value != 1) return ERROR_INVALID_PARAMETER;
        std::lock_guard<std::mutex> hold(g_spectrumLock);
        Analysers()[key].on = value == 1;
        return ERROR_SUCCESS;
    }
    default:
        return ERROR_INVALID_FUNCTION;
    }
}

void ClearSpectrumAnalysers()
{
    std::lock_guard<std::mutex> hold(g_spectrumLock);
    Analysers().clear();
    AdapterFrames().clear();
}

bool SpectrumOn(platform::WStringView devicePath)
{
    std::lock_guard<std::mutex> hold(g_spectrumLock);
    auto it = Analysers().find(platform::WideLoweredAscii(devicePath));
    return it != Analysers().end() && it->second.on;
}

}  // namespace sim
