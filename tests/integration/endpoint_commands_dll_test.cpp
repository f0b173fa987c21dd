// The unmodified kovra.dll runs the endpoint commands (volume and meters, analog paths,
// device format, default device and enable, device information) under Wine.
//
// What is Wine's own and what is stood in:
// - Wine's endpoints refuse IDeviceTopology and have no meters, so the library lists none of
//   them: the endpoint enumerator is stood in by the simulated system's (the default
//   machine), and with it everything reached through the endpoints (endpoint volume, meters,
//   topology parts, the audio client, the audio-engine node's IKsControl).
// - Wine has no policy-configuration class: stood in, so the device format, default device
//   and visibility are the simulated machine's.
// - CreateFileW on device paths is Wine's own: Wine opens no device path (error 3), so the
//   driver's private format check of IsSupportFormat always refuses there. (SetupAPI, the
//   driver's class key and the DirectX diagnostics, also Wine's own, are run by the tests of
//   dll_test.cpp.)
#include <cstring>
#include <string>

#include "dll_fixture.h"
#include "sim/machine/faults.h"
#include "sim/windows/endpoint_services.h"

namespace {

using kovra_dll_test::KovraDll;

class EndpointCommandsDll : public KovraDll {
protected:
    void SetUp() override
    {
        KovraDll::SetUp();
        ASSERT_NO_FATAL_FAILURE(UseDefaultMachine());
        factoryReferences_ = sim::ExternalReferenceCount();
        property_ = Resolve<decltype(&PropertyControl)>("PropertyControl");
        describe_ = Resolve<decltype(&GetDeviceById)>("GetDeviceById");
        ASSERT_EQ(init_(), KOVRA_OK);
        ASSERT_EQ(Resolve<decltype(&CreateDeviceList)>("CreateDeviceList")(), KOVRA_OK);
    }
    void TearDown() override
    {
        EXPECT_EQ(uninit_(), KOVRA_OK);
        EXPECT_EQ(sim::ExternalReferenceCount(), factoryReferences_) << sim::DescribeExternalReferences();
        KovraDll::TearDown();
    }

    tDeviceIdentifier Device(uint32_t flow, uint32_t id)
    {
        tDeviceIdentifier device{};
        EXPECT_EQ(describe_(flow, id, &device), KOVRA_OK);
        return device;
    }

    // One call with a fresh zeroed buffer; `value` (when given) is the set's raw value.
    uint32_t Call(const tDeviceIdentifier& device, const wchar_t* name, uint8_t flag, uint64_t argument = 0,
                  const void* value = nullptr, size_t valueSize = 0)
    {
        std::memset(text_, 0, sizeof text_);
        if (value) std::memcpy(text_, value, valueSize);
        wchar_t* buffer = text_;
        return property_(&device, name, &buffer, argument, flag);
    }
    std::wstring Text() const { return text_; }

    // The simulated endpoint behind a listed device, found by the endpoint id the DLL reports.
    sim::Endpoint* EndpointOf(const tDeviceIdentifier& device)
    {
        if (Call(device, L"GetExtraInfo", 0) != KOVRA_OK) return nullptr;
        return sim::Machine::Current().FindEndpoint(platform::WString(reinterpret_cast<const WCHAR*>(text_)));
    }

    decltype(&PropertyControl) property_ = nullptr;
    decltype(&GetDeviceById) describe_ = nullptr;
    uint64_t factoryReferences_ = 0;
    wchar_t text_[512] = {};
};

template <class T>
uint64_t ArgumentTo(const T* const& pointer)
{
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&pointer));
}

TEST_F(EndpointCommandsDll, VolumeMuteAndMeterReachTheEndpointsOwnVolume)
{
    const tDeviceIdentifier speakers = Device(0, 0);
    sim::Endpoint* endpoint = EndpointOf(speakers);
    ASSERT_NE(endpoint, nullptr);
    ASSERT_NE(endpoint->Volume(), nullptr);

    float minDb = 0, maxDb = 0, stepDb = 0;
    ASSERT_EQ(endpoint->Volume()->GetVolumeRange(&minDb, &maxDb, &stepDb), S_OK);
    ASSERT_EQ(Call(speakers, L"GetMaxVol", 0), KOVRA_OK);
    EXPECT_FLOAT_EQ(std::stof(Text()), maxDb);
    ASSERT_EQ(Call(speakers, L"GetMinVol", 0), KOVRA_OK);
    EXPECT_FLOAT_EQ(std::stof(Text()), minDb);

    const uint32_t master = 0xFFFFFFFFu;
    const uint32_t* channel = &master;
    const float level = -10.0f;
    ASSERT_EQ(Call(speakers, L"VolumeControl", 1, ArgumentTo(channel), &level, sizeof level), KOVRA_OK);
    float now = 0;
    ASSERT_EQ(endpoint->Volume()->GetMasterVolumeLevel(&now), S_OK);
    EXPECT_FLOAT_EQ(now, -10.0f);
    ASSERT_EQ(Call(speakers, L"VolumeControl", 0, ArgumentTo(channel)), KOVRA_OK);
    EXPECT_EQ(Text(), L"-10.000000");

    const uint32_t mute = 1;
    ASSERT_EQ(Call(speakers, L"MuteControl", 1, 0, &mute, sizeof mute), KOVRA_OK);
    BOOL muted = FALSE;
    ASSERT_EQ(endpoint->Volume()->GetMute(&muted), S_OK);
    EXPECT_TRUE(muted);
    ASSERT_EQ(Call(speakers, L"MuteControl", 0), KOVRA_OK);
    EXPECT_EQ(Text(), L"1");

    EXPECT_EQ(Call(speakers, L"GetPeakMeter", 1), KOVRA_UNSUPPORTED);
    ASSERT_EQ(Call(speakers, L"GetMeterChannelCount", 0), KOVRA_OK);
    EXPECT_GT(std::stoi(Text()), 0);
}

TEST_F(EndpointCommandsDll, FormatAndDefaultDeviceGoThroughTheStoodInPolicyObject)
{
    const tDeviceIdentifier speakers = Device(0, 0);
    sim::Endpoint* endpoint = EndpointOf(speakers);
    ASSERT_NE(endpoint, nullptr);

    ASSERT_EQ(Call(speakers, L"DevFormatControl", 0), KOVRA_OK);
    uint32_t raw[3] = {};
    std::memcpy(raw, text_, sizeof raw);
    const WAVEFORMATEXTENSIBLE format = endpoint->Format();
    EXPECT_EQ(raw[0], format.Format.nSamplesPerSec);
    EXPECT_EQ(raw[1], format.Format.wBitsPerSample);
    EXPECT_EQ(raw[2], format.Format.nChannels);

    const uint32_t rate = 44100;
    ASSERT_EQ(Call(speakers, L"DevSampleRateControl", 1, 0, &rate, sizeof rate), KOVRA_OK);
    EXPECT_EQ(endpoint->Format().Format.nSamplesPerSec, 44100u);
    ASSERT_EQ(Call(speakers, L"DevSampleRateControl", 0), KOVRA_OK);
    EXPECT_EQ(Text(), L"44100");

    // The second render device becomes the default for every role.
    const tDeviceIdentifier other = Device(0, 1);
    for (uint32_t role : {0u, 1u, 2u}) {
        const uint32_t* pointer = &role;
        ASSERT_EQ(Call(other, L"DefaultDeviceControl", 1, ArgumentTo(pointer)), KOVRA_OK) << role;
        ASSERT_EQ(Call(other, L"DefaultDeviceControl", 0, ArgumentTo(pointer)), KOVRA_OK) << role;
        EXPECT_EQ(Text(), L"1") << role;
        ASSERT_EQ(Call(speakers, L"DefaultDeviceControl", 0, ArgumentTo(pointer)), KOVRA_OK) << role;
        EXPECT_EQ(Text(), L"0") << role;
    }

    const uint32_t* none = nullptr;
    EXPECT_EQ(Call(speakers, L"EndpointEnableControl", 0, ArgumentTo(none)), KOVRA_NULL_ARGUMENT);
    const uint32_t visible = 1;
    const uint32_t* pointer = &visible;
    ASSERT_EQ(Call(speakers, L"EndpointEnableControl", 0, ArgumentTo(pointer)), KOVRA_OK);
    EXPECT_EQ(Text(), L"1");
}

TEST_F(EndpointCommandsDll, SupportedFormatsComeFromTheEngineNodeOrTheAudioClient)
{
    // The render device answers from its audio-engine node, which lists what its driver takes.
    struct Query {
        uint16_t channels;
        uint16_t bits;
        uint32_t rate;
    };
    const tDeviceIdentifier speakers = Device(0, 0);
    sim::Endpoint* endpoint = EndpointOf(speakers);
    ASSERT_NE(endpoint, nullptr);
    const WAVEFORMATEXTENSIBLE current = endpoint->Format();
    const Query supported{current.Format.nChannels, current.Samples.wValidBitsPerSample,
                          current.Format.nSamplesPerSec};
    const Query* pointer = &supported;
    ASSERT_EQ(Call(speakers, L"IsSupportFormat", 0, ArgumentTo(pointer)), KOVRA_OK);
    EXPECT_EQ(Text(), L"1");
    const Query odd{7, 8, 11025};
    pointer = &odd;
    ASSERT_EQ(Call(speakers, L"IsSupportFormat", 0, ArgumentTo(pointer)), KOVRA_OK);
    EXPECT_EQ(Text(), L"0");

    // The capture device asks its audio client (which takes any format here) and, where the
    // client refuses, the driver through the system's own CreateFileW and DeviceIoControl:
    // Wine opens no device path, so the driver's check refuses too.
    const tDeviceIdentifier mic = Device(1, 0);
    pointer = &supported;
    ASSERT_EQ(Call(mic, L"IsSupportFormat", 0, ArgumentTo(pointer)), KOVRA_OK);
    EXPECT_EQ(Text(), L"1");
    sim::ScopedFaultPlan plan;
    sim::FaultPlan::FailAlways("IAudioClient::IsFormatSupported", AUDCLNT_E_UNSUPPORTED_FORMAT);
    ASSERT_EQ(Call(mic, L"IsSupportFormat", 0, ArgumentTo(pointer)), KOVRA_OK);
    EXPECT_EQ(Text(), L"0");
}

TEST_F(EndpointCommandsDll, TheEndpointsOwnTextsComeFromItsStoreAndRecord)
{
    const tDeviceIdentifier speakers = Device(0, 0);
    sim::Endpoint* endpoint = EndpointOf(speakers);
    ASSERT_NE(endpoint, nullptr);
    platform::WString name;
    ASSERT_TRUE(endpoint->Properties().ReadString(platform::ids::PKEY_Device_FriendlyName, &name));
    ASSERT_EQ(Call(speakers, L"GetDeviceFriendlyName", 0), KOVRA_OK);
    EXPECT_EQ(platform::WString(reinterpret_cast<const WCHAR*>(text_)), name);
    ASSERT_EQ(Call(speakers, L"GetDeviceID", 0), KOVRA_OK);
    EXPECT_EQ(Text().rfind(L"hdaudio\\func_01&ven_10ec&dev_0897", 0), 0u);
    ASSERT_EQ(Call(speakers, L"GetSymbolicLink", 0), KOVRA_OK);
    EXPECT_NE(Text().find(L"\\ewave"), std::wstring::npos);
    EXPECT_EQ(Call(speakers, L"GetDeviceDesc", 1), KOVRA_UNSUPPORTED);
}

}  // namespace
