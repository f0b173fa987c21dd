// The simulated audio service's device formats and defaults: the formats an endpoint's
// driver takes, as the policy object, the audio client, the audio-engine node and the
// driver's own format check report them; and the default and visibility changes with the
// notifications they raise.
#include <atomic>
#include <mutex>

#include "../library/format_helpers.h"
#include "platform/ids.h"
#include "sim_fixture.h"

namespace simtest {
namespace {

using kovra::test::Describe;
using kovra::test::Pcm;
using kovra::test::Plain;

// Local id of the part added to the wave filter in BuildMachine; it must differ from the ids
// already in use there, such as 1, 2 and 3 in the links.
constexpr UINT kEngineNode = 4;
const WAVEFORMATEXTENSIBLE kStereo16 = Pcm(2, 48000, 16, 16, 0x3);
// The last arguments are container bits, valid bits and channel mask: 24 valid bits in a 32-bit
// container make a frame of 2 * 4 = 8 bytes.
const WAVEFORMATEXTENSIBLE kStereo24In32 = Pcm(2, 96000, 32, 24, 0x3);

// Records what the audio service tells a client, and on which thread.
class Client : public IMMNotificationClient {
public:
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    // Reaching zero frees nothing, because the tests keep the object on their stack; they
    // unregister it before it goes out of scope.
    ULONG STDMETHODCALLTYPE Release() override { return --refs_; }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        // Single inheritance gives both interfaces the same address, so one pointer answers for
        // either. The result was cleared first, so a refusal leaves null behind.
        if (!IsEqualIID(iid, platform::IidOf<IUnknown>()) && !IsEqualIID(iid, platform::IidOf<IMMNotificationClient>()))
            return E_NOINTERFACE;
        *ppv = this;
        AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnDeviceStateChanged(LPCWSTR id, DWORD state) override
    {
        // The number is the DEVICE_STATE value: 1 for active, 2 for disabled, 8 for unplugged.
        return Add("state " + Text(id) + " " + std::to_string(state));
    }
    HRESULT STDMETHODCALLTYPE OnDeviceAdded(LPCWSTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnDeviceRemoved(LPCWSTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnDefaultDeviceChanged(EDataFlow flow, ERole role, LPCWSTR id) override
    {
        // Flow comes before role: capture is 1 and communications is 2, so a new communications
        // microphone reads "default 1 2" and its id.
        return Add("default " + std::to_string(flow) + " " + std::to_string(role) + " " + Text(id));
    }
    HRESULT STDMETHODCALLTYPE OnPropertyValueChanged(LPCWSTR, const PROPERTYKEY) override { return S_OK; }

    // Returns a copy made under the lock, since the notification thread may still be appending.
    std::vector<std::string> Events()
    {
        std::lock_guard<std::mutex> hold(lock_);
        return events_;
    }
    std::vector<std::thread::id> Threads()
    {
        std::lock_guard<std::mutex> hold(lock_);
        return threads_;
    }

private:
    // Both lists grow under one lock, so entry n of one belongs to entry n of the other.
    HRESULT Add(std::string what)
    {
        std::lock_guard<std::mutex> hold(lock_);
        events_.push_back(std::move(what));
        threads_.push_back(std::this_thread::get_id());
        return S_OK;
    }
    std::atomic<ULONG> refs_{1};
    std::mutex lock_;
    std::vector<std::string> events_;
    std::vector<std::thread::id> threads_;
};

// The test machine, with the speakers' driver taking two formats, the wave filter's host
// pin feeding an audio-engine node, and the speakers' symbolic link naming the wave filter.
class DeviceFormatsTest : public SimMachineTest {
protected:
    void BuildMachine() override
    {
        sim::MachineDescription machine = TestMachine();
        for (sim::AdapterDescription& a : machine.adapters) {
            if (a.deviceId != kWave) continue;
            a.parts.push_back(MakeSubunit(kEngineNode, platform::ids::KsNodeType_AudioEngine, WIDE("Audio Engine")));
            // Assignment replaces the adapter's whole link list, so the path is given in full: 1
            // to 4, 4 to 3, 3 to 2.
            a.links = {{1, kEngineNode}, {kEngineNode, 3}, {3, 2}};
        }
        for (sim::EndpointDescription& e : machine.endpoints) {
            if (e.id != kSpeakers) continue;
            // Ties the speakers to the wave filter: the format check and the engine node are asked
            // on that filter, yet answer with this endpoint's list.
            e.symbolicLink = kWave;
            e.format = kStereo16;
            // The engine-node test expects the formats in this order.
            e.acceptedFormats = std::vector<WAVEFORMATEXTENSIBLE>{kStereo16, kStereo24In32};
        }
        sim::Machine::Current().Build(machine);
    }
    void SetUp() override
    {
        SimMachineTest::SetUp();
        ASSERT_EQ(sim::CreatePolicyConfig(platform::IidOf<IPolicyConfigVista>(), policy_.ReceiveVoid()), S_OK);
    }
    void TearDown() override
    {
        // Released before the base class tears down, in the reverse of the order in SetUp.
        policy_.Reset();
        SimMachineTest::TearDown();
    }

    static platform::WString WavePath() { return platform::WString(kWave).substr(4); }  // without "{2}."

    ComPtr<IPolicyConfigVista> policy_;
};

TEST_F(DeviceFormatsTest, SetDeviceFormatTakesOnlyWhatTheDriverTakes)
{
    struct Case {
        const char* name;
        WAVEFORMATEXTENSIBLE format;
        HRESULT hr;
    };
    WAVEFORMATEXTENSIBLE misaligned = kStereo24In32;
    // Two channels of 32 bits need 8 bytes per frame, so 6 contradicts the other fields.
    misaligned.Format.nBlockAlign = 6;
    // 49087 channels of 64512 bits: a block alignment no 16-bit field can hold.
    WAVEFORMATEXTENSIBLE huge = kStereo24In32;
    huge.Format.nChannels = 49087;
    huge.Format.wBitsPerSample = 64512;
    huge.Samples.wValidBitsPerSample = 24;
    // The true value is 395837568, which the cast cuts to 128. A check that multiplied in 16 bits
    // would also get 128 and find the format consistent. The u suffixes matter, as 49087 * 64512
    // is 3166700544, beyond a signed 32-bit int.
    huge.Format.nBlockAlign = static_cast<WORD>(49087u * 64512u / 8);
    // A format whose own fields disagree is E_INVALIDARG; one that is consistent but not in the
    // list is AUDCLNT_E_UNSUPPORTED_FORMAT. The plain row has no channel mask to compare, so it
    // matches the listed 16-bit stereo.
    const Case cases[] = {
        {"listed", kStereo24In32, S_OK},
        {"block alignment past 16 bits", huge, E_INVALIDARG},
        {"another mask", Pcm(2, 96000, 32, 24, 0x4), AUDCLNT_E_UNSUPPORTED_FORMAT},
        {"24 in 24", Pcm(2, 96000, 24, 24, 0x3), AUDCLNT_E_UNSUPPORTED_FORMAT},
        {"block alignment wrong", misaligned, E_INVALIDARG},
        {"plain matches any mask", Plain(2, 48000, 16), S_OK},
    };
    for (const Case& c : cases) {
        // Rows build on each other: the first stores the 24-bit format, and the refused rows after
        // it must leave that in place.
        WAVEFORMATEXTENSIBLE before = sim::Machine::Current().FindEndpoint(kSpeakers)->Format();
        WAVEFORMATEXTENSIBLE format = c.format;
        EXPECT_EQ(policy_->SetDeviceFormat(kSpeakers, &format.Format, nullptr), c.hr) << c.name;
        WAVEFORMATEXTENSIBLE* read = nullptr;
        ASSERT_EQ(policy_->GetDeviceFormat(kSpeakers, FALSE, reinterpret_cast<WAVEFORMATEX**>(&read)), S_OK);
        WAVEFORMATEXTENSIBLE copy{};
        // Only the base structure and the cbSize bytes after it are known to be in the returned
        // block, so copying a full WAVEFORMATEXTENSIBLE could read past the end of a plain format.
        // The rest of the copy stays zero.
        std::memcpy(&copy, read, sizeof(WAVEFORMATEX) + read->Format.cbSize);
        // The returned block is the caller's to free.
        platform::CoTaskMemFree(read);
        EXPECT_EQ(Describe(copy), Describe(c.hr == S_OK ? c.format : before)) << c.name;
    }
    // A driver described without a list takes any format, a compressed pass-through one too.
    WAVEFORMATEXTENSIBLE passThrough = Pcm(6, 48000, 16, 16, 0x3F);
    passThrough.Format.wFormatTag = 0x0164;
    EXPECT_EQ(policy_->SetDeviceFormat(kMic, &passThrough.Format, nullptr), S_OK);
    EXPECT_EQ(sim::Machine::Current().FindEndpoint(kMic)->Format().Format.wFormatTag, 0x0164);
    sim::FaultPlan::FailCall("IPolicyConfigVista::SetDeviceFormat", 1, E_ACCESSDENIED);
    // This format is in the list, so the refusal can come only from the planned failure. Its count
    // of 1 means the next call, not the first of the test.
    WAVEFORMATEXTENSIBLE format = kStereo16;
    EXPECT_EQ(policy_->SetDeviceFormat(kSpeakers, &format.Format, nullptr), E_ACCESSDENIED);
}

TEST_F(DeviceFormatsTest, ExclusiveIsFormatSupportedAnswersFromTheSameList)
{
    ComPtr<IMMDevice> device = Device(kSpeakers);
    ComPtr<IAudioClient> client = Activate<IAudioClient>(device.Get());
    ASSERT_TRUE(client);
    WAVEFORMATEXTENSIBLE listed = kStereo24In32, other = Pcm(6, 48000, 16, 16, 0x3F);
    EXPECT_EQ(client->IsFormatSupported(AUDCLNT_SHAREMODE_EXCLUSIVE, &listed.Format, nullptr), S_OK);
    EXPECT_EQ(client->IsFormatSupported(AUDCLNT_SHAREMODE_EXCLUSIVE, &other.Format, nullptr),
              AUDCLNT_E_UNSUPPORTED_FORMAT);
    // Shared mode goes through the audio engine's mixer, not the driver's list; a driver
    // described without a list takes any valid format in exclusive mode too.
    WAVEFORMATEX* closest = nullptr;
    // Shared mode needs somewhere to put a closest match; with S_OK there is none to free.
    EXPECT_EQ(client->IsFormatSupported(AUDCLNT_SHAREMODE_SHARED, &other.Format, &closest), S_OK);
    ComPtr<IAudioClient> micClient = Activate<IAudioClient>(Device(kMic).Get());
    ASSERT_TRUE(micClient);
    EXPECT_EQ(micClient->IsFormatSupported(AUDCLNT_SHAREMODE_EXCLUSIVE, &other.Format, nullptr), S_OK);
    sim::FaultPlan::FailCall("IAudioClient::IsFormatSupported");
    // The same request succeeded above; the plan's code is E_FAIL when none is given.
    EXPECT_EQ(client->IsFormatSupported(AUDCLNT_SHAREMODE_EXCLUSIVE, &listed.Format, nullptr), E_FAIL);

    ComPtr<IAudioClient> none;
    // The device object of a disabled endpoint can still be had, but activating an interface on it
    // fails.
    EXPECT_EQ(Device(kDisabled)->Activate(platform::IidOf<IAudioClient>(), CLSCTX_ALL, nullptr, none.ReceiveVoid()),
              sim::kDeviceInvalidated);
}

TEST_F(DeviceFormatsTest, TheEngineNodeListsTheRenderFormatsBehindItsFilter)
{
    ComPtr<IKsControl> control = Activate<IKsControl>(Device(kWave).Get());
    ASSERT_TRUE(control);
    KSP_NODE request{};
    request.Property.Set = platform::ids::KsPropSet_AudioEngine;
    request.Property.Id = platform::ids::KsProperty_AudioEngine_SupportedDeviceFormats;
    // The topology flag makes this a request to the node in NodeId rather than to the filter.
    request.Property.Flags = KSPROPERTY_TYPE_GET | KSPROPERTY_TYPE_TOPOLOGY;
    request.NodeId = kEngineNode;
    std::vector<uint8_t> reply(60848);
    ULONG returned = 0;
    ASSERT_EQ(control->KsProperty(&request.Property, sizeof request, reply.data(), ULONG(reply.size()), &returned), S_OK);
    // Each entry is a 64-byte KSDATAFORMAT followed by a 40-byte WAVEFORMATEXTENSIBLE, 104 in all,
    // so two entries behind the 8-byte header make 216. The buffer is larger, and returned tells
    // how much was filled.
    ASSERT_EQ(returned, sizeof(KSMULTIPLE_ITEM) + 2 * 104);
    KSMULTIPLE_ITEM header;
    std::memcpy(&header, reply.data(), sizeof header);
    EXPECT_EQ(header.Size, returned);
    EXPECT_EQ(header.Count, 2u);
    const WAVEFORMATEXTENSIBLE expected[] = {kStereo16, kStereo24In32};
    for (size_t i = 0; i < 2; ++i) {
        KSDATAFORMAT data;
        WAVEFORMATEXTENSIBLE format;
        // Entry 1 starts at 8 + 104 = 112 and its wave format at 176. Copying out avoids reading
        // structures in place from a byte buffer.
        std::memcpy(&data, reply.data() + 8 + i * 104, sizeof data);
        std::memcpy(&format, reply.data() + 8 + i * 104 + 64, sizeof format);
        EXPECT_EQ(data.FormatSize, 104u);
        EXPECT_TRUE(IsEqualGUID(data.MajorFormat, platform::ids::KsDataFormat_TypeAudio));
        EXPECT_TRUE(IsEqualGUID(data.Specifier, platform::ids::KsDataFormat_SpecifierWaveFormatEx));
        EXPECT_EQ(Describe(format), Describe(expected[i]));
    }

    // The size is asked with an empty buffer; another node does not have the property.
    EXPECT_EQ(control->KsProperty(&request.Property, sizeof request, nullptr, 0, &returned),
              HRESULT_FROM_WIN32(ERROR_MORE_DATA));
    // ERROR_MORE_DATA still carries the size needed, the same 216 bytes as the full reply.
    EXPECT_EQ(returned, sizeof(KSMULTIPLE_ITEM) + 2 * 104);
    // Node 3 exists in the same filter, so this refusal is about the kind of node and not a
    // missing id.
    request.NodeId = 3;
    EXPECT_EQ(control->KsProperty(&request.Property, sizeof request, reply.data(), ULONG(reply.size()), &returned),
              HRESULT_FROM_WIN32(ERROR_NOT_FOUND));
}

TEST_F(DeviceFormatsTest, TheDriversFormatCheckAnswersDeviceIoControlOnTheFiltersInterface)
{
    platform::ScopedHandle file(platform::CreateFileW(WavePath().c_str(), GENERIC_READ,
                                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                                      nullptr));
    ASSERT_TRUE(file.IsValid()) << platform::GetLastError();
    KSPROPERTY check{};
    check.Set = platform::ids::KsPropSet_DriverFilter;
    check.Id = platform::ids::KsProperty_DriverFilter_FormatCheck;
    // Although this is a set, the format travels in the output buffer argument; the input buffer
    // holds only the property.
    check.Flags = KSPROPERTY_TYPE_SET;
    struct Case {
        WAVEFORMATEXTENSIBLE format;
        BOOL ok;
        DWORD error;
    };
    const Case cases[] = {
        {kStereo24In32, TRUE, ERROR_SUCCESS},
        {Pcm(2, 96000, 24, 24, 0x3), FALSE, ERROR_NOT_SUPPORTED},
    };
    for (const Case& c : cases) {
        WAVEFORMATEXTENSIBLE data = c.format;
        DWORD returned = 0;
        EXPECT_EQ(platform::DeviceIoControl(file.Get(), IOCTL_KS_PROPERTY, &check, sizeof check, &data, sizeof data,
                                            &returned, nullptr),
                  c.ok)
            << Describe(c.format);
        // Read after success too: the call is expected to leave ERROR_SUCCESS behind.
        EXPECT_EQ(platform::GetLastError(), c.error) << Describe(c.format);
    }
    sim::FaultPlan::FailCall("DeviceIoControl");
    WAVEFORMATEXTENSIBLE data = kStereo24In32;
    DWORD returned = 0;
    EXPECT_FALSE(platform::DeviceIoControl(file.Get(), IOCTL_KS_PROPERTY, &check, sizeof check, &data, sizeof data,
                                           &returned, nullptr));
    EXPECT_EQ(platform::GetLastError(), DWORD(ERROR_ACCESS_DENIED));
}

TEST_F(DeviceFormatsTest, DefaultAndVisibilityChangesRaiseTheirNotificationsOnTheNotificationThread)
{
    Client client;
    ComPtr<IMMDeviceEnumerator> enumerator = Enumerator();
    // The enumerator is handed a pointer to a stack object, hence the unregistering at the end of
    // the test.
    ASSERT_EQ(enumerator->RegisterEndpointNotificationCallback(&client), S_OK);
    const std::string mic = Text(kMic);
    EXPECT_EQ(policy_->SetDefaultEndpoint(kMic, eCommunications), S_OK);
    EXPECT_EQ(policy_->SetEndpointVisibility(kMic, FALSE), S_OK);
    EXPECT_EQ(sim::Machine::Current().FindEndpoint(kMic)->State(), DWORD(DEVICE_STATE_DISABLED));
    EXPECT_EQ(policy_->SetEndpointVisibility(kMic, TRUE), S_OK);
    // The two planned failures must raise nothing: the event list below has no entry for either
    // call.
    sim::FaultPlan::FailCall("IPolicyConfigVista::SetDefaultEndpoint");
    EXPECT_EQ(policy_->SetDefaultEndpoint(kMic, eConsole), E_FAIL);
    sim::FaultPlan::FailCall("IPolicyConfigVista::SetEndpointVisibility");
    EXPECT_EQ(policy_->SetEndpointVisibility(kMic, FALSE), E_FAIL);
    // Callbacks run on another thread, so the queue is flushed before the recorded events are
    // compared.
    sim::Machine::Current().Flush();

    EXPECT_EQ(client.Events(), (std::vector<std::string>{"default 1 2 " + mic, "state " + mic + " 2",
                                                         "state " + mic + " 1"}));
    const std::thread::id notifier = NotificationThread();
    for (std::thread::id thread : client.Threads()) EXPECT_EQ(thread, notifier);
    ComPtr<IMMDevice> communications;
    ASSERT_EQ(enumerator->GetDefaultAudioEndpoint(eCapture, eCommunications, communications.Receive()), S_OK);
    platform::CoTaskMemString id;
    ASSERT_EQ(communications->GetId(id.Receive()), S_OK);
    EXPECT_EQ(Text(id.Get()), mic);
    EXPECT_EQ(enumerator->UnregisterEndpointNotificationCallback(&client), S_OK);
}

TEST_F(DeviceFormatsTest, ShowingADisabledEndpointFollowsItsJacksAndAnUnchangedStateRaisesNothing)
{
    Client client;
    ComPtr<IMMDeviceEnumerator> enumerator = Enumerator();
    ASSERT_EQ(enumerator->RegisterEndpointNotificationCallback(&client), S_OK);
    const std::string line = Text(kLine);  // its jack is unplugged
    struct Step {
        BOOL visible;
        DWORD state;
    };
    // Four calls, two changes: the second call of each pair repeats the state already held.
    // Showing the endpoint yields UNPLUGGED, not active, because nothing is in the jack.
    const Step steps[] = {{FALSE, DEVICE_STATE_DISABLED}, {FALSE, DEVICE_STATE_DISABLED},
                          {TRUE, DEVICE_STATE_UNPLUGGED}, {TRUE, DEVICE_STATE_UNPLUGGED}};
    for (const Step& s : steps) {
        EXPECT_EQ(policy_->SetEndpointVisibility(kLine, s.visible), S_OK);
        EXPECT_EQ(sim::Machine::Current().FindEndpoint(kLine)->State(), s.state);
    }
    sim::Machine::Current().Flush();
    EXPECT_EQ(client.Events(), (std::vector<std::string>{"state " + line + " 2", "state " + line + " 8"}));
    EXPECT_EQ(policy_->SetEndpointVisibility(WIDE("{0.0.1.00000000}.{no-such-endpoint}"), FALSE), E_NOTFOUND);
    EXPECT_EQ(enumerator->UnregisterEndpointNotificationCallback(&client), S_OK);
}

}  // namespace
}  // namespace simtest
