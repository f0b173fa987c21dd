// The simulated devices on their paths: which paths open, the spectrum analyser's answers
// to IOCTL_KS_PROPERTY, and the audio client's states, over the default machine.
#include <gtest/gtest.h>

#include <cstring>

#include "sim/driver/spectrum.h"
#include "sim/machine/default_machine.h"
#include "sim/machine/tracking.h"
#include "sim/windows/audio_client.h"
#include "sim/windows/kernel.h"
#include "sim_fixture.h"

namespace simtest {
namespace {

// Adjacent literals join into one path. HDAUDIO is in capitals here but in lower case in
// kHdmiWave, so the opens below also depend on a lookup that ignores case.
const WCHAR* kWave = WIDE("\\\\?\\HDAUDIO#func_01&ven_10ec&dev_0897&subsys_1043874f&rev_1000#4&2f1a6a5a&0&0001#"
                          "{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\ewave");
const WCHAR* kHdmiWave = WIDE("\\\\?\\hdaudio#func_01&ven_1d3a&dev_0117&subsys_1d3a0117&rev_1001#5&1c0e3f77&0&0001#"
                              "{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\hdmiwave");
const WCHAR* kSpeakers = WIDE("{0.0.0.00000000}.{787b3d4a-3152-4edd-8f7d-b4c2527bc3ca}");
constexpr GUID kSpectrumSet{0x3c75be6e, 0x9fe2, 0x497e, {0xb1, 0xb1, 0x57, 0x6b, 0x50, 0x7e, 0x1e, 0xc9}};
constexpr DWORD kIoctlKsProperty = 0x002F0003;

// On the default machine.
class SimulatedDevices : public SimMachineTest {
protected:
    void BuildMachine() override { ASSERT_TRUE(sim::BuildDefaultMachine(sim::Machine::Current())); }
    // The external streams are cleared before the base class's teardown, which therefore starts
    // with none left over from a test.
    void TearDown() override
    {
        sim::ClearExternalStreams();
        SimMachineTest::TearDown();
    }
    // Share mode 3 allows other readers and writers. A failed open gives INVALID_HANDLE_VALUE, not
    // null, and an opened handle belongs to the caller, hence the ScopedHandle around paths
    // expected to open.
    static HANDLE Open(const WCHAR* path)
    {
        return platform::CreateFileW(path, GENERIC_READ, 3, nullptr, OPEN_EXISTING, 0, nullptr);
    }
};

TEST_F(SimulatedDevices, TheMachinesDevicePathsOpenAndOthersDoNot)
{
    platform::ScopedHandle wave(Open(kWave));  // any case
    EXPECT_TRUE(wave.IsValid());
    HANDLE missing = Open(WIDE("\\\\?\\hdaudio#no-such-device\\ewave"));
    EXPECT_EQ(missing, INVALID_HANDLE_VALUE);
    EXPECT_EQ(platform::GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
}

TEST_F(SimulatedDevices, TheAnalyserAnswersAsAKernelStreamingDriver)
{
    platform::ScopedHandle wave(Open(kWave)), hdmi(Open(kHdmiWave));
    ASSERT_TRUE(wave.IsValid() && hdmi.IsValid());
    // One request and its expected answer. A KSPROPERTY is 24 bytes (a 16-byte GUID and two
    // ULONGs), so inSize 16 is too short. A full get returns 40 bytes, ten int32_t values; with
    // outSize 0 or 20 the call fails but still reports the 40 bytes needed, while the other
    // failures report 0.
    struct Case {
        const char* what;
        HANDLE device;
        GUID set;
        ULONG id, flags;
        DWORD inSize, outSize;
        int32_t value;
        DWORD error, returned;
    } cases[] = {
        {"a get", wave.Get(), kSpectrumSet, 33, 1, 24, 40, 0, ERROR_SUCCESS, 40},
        {"a get into no buffer", wave.Get(), kSpectrumSet, 33, 1, 24, 0, 0, ERROR_MORE_DATA, 40},
        {"a get into a short buffer", wave.Get(), kSpectrumSet, 33, 1, 24, 20, 0, ERROR_INSUFFICIENT_BUFFER, 40},
        {"a short property", wave.Get(), kSpectrumSet, 33, 1, 16, 40, 0, ERROR_INVALID_PARAMETER, 0},
        {"another set", wave.Get(), GUID{1, 2, 3, {4}}, 33, 1, 24, 40, 0, 1170, 0},
        {"another id", wave.Get(), kSpectrumSet, 34, 1, 24, 40, 0, ERROR_NOT_FOUND, 0},
        {"basic support", wave.Get(), kSpectrumSet, 33, 0x200, 24, 40, 0, ERROR_INVALID_FUNCTION, 0},
        {"a switch value out of range", wave.Get(), kSpectrumSet, 33, 2, 24, 40, 2, ERROR_INVALID_PARAMETER, 0},
        {"another maker's device", hdmi.Get(), kSpectrumSet, 33, 1, 24, 40, 0, ERROR_NOT_FOUND, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KSPROPERTY property{};
        property.Set = c.set;
        property.Id = c.id;
        property.Flags = c.flags;
        // The same buffer serves both directions: a get writes into it, a set reads from it. Only
        // the first element takes the case's value, so the switch row sends 2 followed by nine
        // zeros.
        int32_t data[10] = {c.value};
        // Starts at 170, which no row expects, so a driver that leaves the count unwritten on
        // failure is caught.
        DWORD returned = 0xAA;
        BOOL ok = platform::DeviceIoControl(c.device, kIoctlKsProperty, &property, c.inSize,
                                            c.outSize ? data : nullptr, c.outSize, &returned, nullptr);
        EXPECT_EQ(ok != FALSE, c.error == ERROR_SUCCESS);
        if (!ok) {
            EXPECT_EQ(platform::GetLastError(), c.error);
        }
        EXPECT_EQ(returned, c.returned);
    }
    // The table's only set request was refused, so the switch must still be off.
    EXPECT_FALSE(sim::SpectrumOn(kWave));
}

TEST_F(SimulatedDevices, FramesFollowTheAnalysersSwitchAndTheStream)
{
    int32_t bands[sim::kSpectrumBands];
    // With the analyser off every band is 0, even while a stream runs. Switched on but without a
    // stream, the bands rest at 1, so 0 is kept for the off state.
    sim::NextSpectrumFrame(false, true, 3, bands);
    EXPECT_TRUE(std::all_of(bands, bands + 10, [](int32_t b) { return b == 0; }));
    sim::NextSpectrumFrame(true, false, 3, bands);
    EXPECT_TRUE(std::all_of(bands, bands + 10, [](int32_t b) { return b == 1; }));
    int32_t next[sim::kSpectrumBands];
    sim::NextSpectrumFrame(true, true, 3, bands);
    // Only the third argument differs between these two frames, so that number alone must change
    // the picture.
    sim::NextSpectrumFrame(true, true, 4, next);
    EXPECT_NE(std::memcmp(bands, next, sizeof bands), 0);
    for (int32_t b : bands) EXPECT_TRUE(b >= 1 && b <= 100) << b;
}

TEST_F(SimulatedDevices, AnAudioClientRunsBetweenStartAndStopOrItsRelease)
{
    platform::ComPtr<IMMDevice> speakers;
    ASSERT_EQ(sim::Machine::Current().GetDevice(kSpeakers, speakers.Receive()), S_OK);
    platform::ComPtr<IAudioClient> client;
    ASSERT_EQ(speakers->Activate(platform::IidOf<IAudioClient>(), CLSCTX_ALL, nullptr, client.ReceiveVoid()), S_OK);
    EXPECT_EQ(client->Start(), HRESULT(0x88890001));  // not initialised
    platform::CoTaskMem<WAVEFORMATEX> mix;
    ASSERT_EQ(client->GetMixFormat(mix.Receive()), S_OK);
    EXPECT_EQ(mix->nSamplesPerSec, 48000u);
    // The duration counts units of 100 nanoseconds, so 500000 asks for 50 ms. Only the first
    // Initialize succeeds; repeating it with the same arguments is an error.
    EXPECT_EQ(client->Initialize(AUDCLNT_SHAREMODE_SHARED, 0, 500000, 0, mix.Get(), nullptr), S_OK);
    EXPECT_EQ(client->Initialize(AUDCLNT_SHAREMODE_SHARED, 0, 500000, 0, mix.Get(), nullptr), HRESULT(0x88890002));
    EXPECT_EQ(client->Start(), S_OK);
    EXPECT_EQ(client->Start(), HRESULT(0x8889000B));  // not stopped
    EXPECT_TRUE(sim::EndpointStreaming(kSpeakers));
    EXPECT_EQ(client->Stop(), S_OK);
    EXPECT_EQ(client->Stop(), S_FALSE);
    EXPECT_FALSE(sim::EndpointStreaming(kSpeakers));
    // Restarted on purpose, so that the release below meets a running client and has to end the
    // stream without a Stop.
    EXPECT_EQ(client->Start(), S_OK);
    client.Reset();  // the last release ends the stream
    EXPECT_EQ(sim::RunningClientCount(kSpeakers), 0u);
}

}  // namespace
}  // namespace simtest
