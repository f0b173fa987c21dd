// The small machine the simulated-system tests build, a client sink for every kind of
// notification, and the fixture that builds the machine and proves afterwards that the
// test released everything it obtained.
//
// Adapter kTopo (topology filter of the vendor's driver; links point along the signal):
//   render:  pin 1 -> volume 2 -> mute 3 -> sum 4 -> dev-specific 20 -> speaker jack 5
//            mic jack 10 -> volume 11 -> mute 12 -> sum 4
//   capture: mic jack 10 -> agc 13 -> mux 14 -> dev-specific 30 -> pin 15
//            line jack 16 -> mux 14
//   node 31: a dev-specific node the driver answers nothing for, linked to nothing
// Adapter kWave (wave filter): host pin 1 -> dac 3 -> bridge pin 2; bridge pin 2 is joined
//   to kTopo's pin 1 by a software-fixed connection. It answers the feature bitmap only.
// Adapter kOther: a filter whose driver gives no IKsControl.
// Endpoints: speakers (render, kTopo/5), mic (capture, kTopo/10), line (capture,
//   unplugged, kTopo/16), virtual (render, no topology), disabled (render, no adapter).
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "devices/node_types.h"
#include "machine_builder.h"
#include "platform/platform.h"
#include "sim/machine/faults.h"
#include "sim/machine/machine.h"
#include "sim/machine/tracking.h"
#include "sim/windows/com.h"
#include "sim/windows/kernel.h"
#include "sim/windows/media.h"
#include "sim/windows/registry.h"
#include "sim/windows/topology.h"

namespace simtest {

using platform::ComPtr;
using platform::WString;

// Jack and node subtypes, as the library names them.
using kovra::guids::kAgc;
using kovra::guids::kCategoryAudio;
using kovra::guids::kDevSpecific;
using kovra::guids::kLineConnector;
using kovra::guids::kMicrophone;
using kovra::guids::kMute;
using kovra::guids::kMux;
using kovra::guids::kSpeaker;
using kovra::guids::kSum;
using kovra::guids::kVolume;
inline constexpr GUID kHpAmplifier = kovra::guids::kHpAmplifierNode;
inline constexpr GUID kMixWithWave = kovra::guids::kMixWithWaveNode;
inline constexpr GUID kFeature = kovra::guids::kRenderThirdPartyFeature;
inline constexpr GUID kDac = kovra::guids::Node(0x507ae360, 0xc554);
// In TestMachine the wave interface alone is registered under this category, so a search by it and
// a search by kCategoryAudio give different lists.
inline constexpr GUID kCategoryRender{0x65e8773e, 0x8f56, 0x11d0, {0xa3, 0xb9, 0x00, 0xa0, 0xc9, 0x22, 0x31, 0x96}};

// An adapter's device id is its interface path with "{2}." in front: kTopo without that prefix is
// exactly kTopoInterface, and kWave and kOther pair with kWaveInterface and kGoneInterface in the
// same way. Change both strings of a pair together.
inline const WCHAR* kTopo =
    WIDE("{2}.\\\\?\\hdaudio#func_01&ven_10ec&dev_0897#4&2f1a&0&0001#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\etopo");
inline const WCHAR* kWave =
    WIDE("{2}.\\\\?\\hdaudio#func_01&ven_10ec&dev_0897#4&2f1a&0&0001#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\ewave");
inline const WCHAR* kOther = WIDE("{2}.\\\\?\\usb#vid_1234&pid_5678#5&1&0#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\global");
// The third figure in the first brace follows the direction of the endpoint: 0 in the render ids,
// 1 in the two capture ids below.
inline const WCHAR* kSpeakers = WIDE("{0.0.0.00000000}.{20000000-0000-0000-0000-000000000001}");
inline const WCHAR* kVirtual = WIDE("{0.0.0.00000000}.{20000000-0000-0000-0000-000000000002}");
inline const WCHAR* kDisabled = WIDE("{0.0.0.00000000}.{20000000-0000-0000-0000-000000000003}");
inline const WCHAR* kMic = WIDE("{0.0.1.00000000}.{20000000-0000-0000-0000-000000000011}");
inline const WCHAR* kLine = WIDE("{0.0.1.00000000}.{20000000-0000-0000-0000-000000000012}");
inline const WCHAR* kTopoInterface =
    WIDE("\\\\?\\hdaudio#func_01&ven_10ec&dev_0897#4&2f1a&0&0001#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\etopo");
inline const WCHAR* kWaveInterface =
    WIDE("\\\\?\\hdaudio#func_01&ven_10ec&dev_0897#4&2f1a&0&0001#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\ewave");
inline const WCHAR* kGoneInterface = WIDE("\\\\?\\usb#vid_1234&pid_5678#5&1&0#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\global");

// The two keys differ in both GUID and property number, and TestMachine stores 7 under this one
// and 9 under the other, so a mix-up of the two effect stores shows in either the key or the
// value.
inline constexpr PROPERTYKEY kEfxKey{{0x11111111, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}}, 1};
inline constexpr PROPERTYKEY kMfxKey{{0x22222222, 0, 0, {0, 0, 0, 0, 0, 0, 0, 2}}, 2};

// Jacks built here differ just in connection type, geometric location and connected state. The
// other fields get the same fixed values, and anything not named stays zero from the initialiser.
inline KSJACK_DESCRIPTION Jack(EPcxConnectionType type, EPcxGeoLocation location, BOOL connected)
{
    KSJACK_DESCRIPTION j{};
    j.ChannelMapping = 3;
    j.Color = 0x00ff00;
    j.ConnectionType = type;
    j.GeoLocation = location;
    j.GenLocation = eGenLocPrimaryBox;
    j.PortConnection = ePortConnJack;
    j.IsConnected = connected;
    return j;
}

// Builds the description from the inside out: parts, then adapters, then endpoints, then the
// machine. It is returned by value, so a suite's BuildMachine can alter its own copy before
// building from it without touching what other suites get.
inline sim::MachineDescription TestMachine()
{
    sim::AdapterDescription topo;
    topo.deviceId = kTopo;
    sim::PartDescription speaker = ExternalConnector(5, kSpeaker, Out, WIDE("Speakers"));
    speaker.jacks = {Jack(eConnTypeQuarter, eGeoLocRear, TRUE)};
    sim::PartDescription mic = ExternalConnector(10, kMicrophone, In, WIDE("Mic"));
    // Two jacks on one connector, rear and front, so code that reads jack descriptions meets a
    // count above one here and a count of one on the speaker.
    mic.jacks = {Jack(eConnType3Point5mm, eGeoLocRear, TRUE), Jack(eConnType3Point5mm, eGeoLocFront, TRUE)};
    sim::PartDescription line = ExternalConnector(16, kLineConnector, In, WIDE("Line In"));
    // The unconnected jack goes with the unplugged state of the line endpoint below; keep the two
    // in agreement.
    line.jacks = {Jack(eConnType3Point5mm, eGeoLocRear, FALSE)};
    sim::PartDescription amplifier = MakeSubunit(20, kDevSpecific, WIDE("Headphone Amplifier"));
    // The driver description has to be assigned before the arrow accesses below, which write into
    // it.
    amplifier.driver = sim::DriverNodeDescription{};
    amplifier.driver->nodeType = kHpAmplifier;
    amplifier.driver->featureGuid = kFeature;
    amplifier.driver->basicSupportType = kHpAmplifier;
    amplifier.driver->value = 3;
    amplifier.driver->minimum = 0;
    amplifier.driver->maximum = 10;
    amplifier.driver->stepping = 1;
    sim::PartDescription mixWithWave = MakeSubunit(30, kDevSpecific, WIDE("Mix With Wave"));
    mixWithWave.driver = sim::DriverNodeDescription{};
    mixWithWave.driver->nodeType = kMixWithWave;
    // This node describes its range through the standard range form, where the amplifier names a
    // feature GUID and a basic support type instead. Only the value and the maximum are set; the
    // minimum and the stepping keep their defaults.
    mixWithWave.driver->standardRange = sim::DriverNodeDescription::RangeForm::Stepping;
    mixWithWave.driver->value = 5;
    mixWithWave.driver->maximum = 7;
    sim::PartDescription silent = MakeSubunit(31, kDevSpecific, WIDE("Silent"));
    // A default description rather than none at all: the part has a driver entry, but nothing in
    // it is filled in.
    silent.driver = sim::DriverNodeDescription{};
    sim::ControlDescription selector = Control(Kind::InputSelector);
    // The selection is a local part id. The mux, part 14, is fed by 13 and 16, so 13 chooses the
    // AGC and with it the microphone; 16 would choose the line jack.
    selector.selection = 13;
    // The first number of a part is its local id, which the links, the endpoint connectors and
    // PartOf refer to; position in this list is not the id. The named parts are copied in, so they
    // must be complete by now. The fractional levels (0.375, -34.5, 1.5) are exact in binary
    // floating point, so storing them as float loses nothing.
    topo.parts = {
        MakeConnector(1, kCategoryAudio, WIDE("Playback"), Software_Fixed, In),
        With(MakeSubunit(2, kVolume, WIDE("Master Volume")), Levels(Kind::VolumeLevel, {-12, -12}, -96, 0, 0.375f)),
        With(MakeSubunit(3, kMute, WIDE("Master Mute")), Kind::Mute),
        MakeSubunit(4, kSum, WIDE("Sum")),
        amplifier,
        speaker,
        mic,
        With(MakeSubunit(11, kVolume, WIDE("Mic Volume")), Levels(Kind::VolumeLevel, {0, 0}, -34.5f, 12, 1.5f)),
        With(MakeSubunit(12, kMute, WIDE("Mic Mute")), Kind::Mute),
        With(MakeSubunit(13, kAgc, WIDE("AGC")), Kind::AutoGainControl),
        With(MakeSubunit(14, kMux, WIDE("Input Select")), selector),
        MakeConnector(15, kCategoryAudio, WIDE("Capture"), Software_Fixed, Out),
        line,
        mixWithWave,
        silent,
    };
    // Pairs are from and to. Part 10 starts two branches, 10-11-12-4 for monitoring and
    // 10-13-14-30-15 for capture, while 4 and 14 each have two incoming links. A part added above
    // without a pair here is left as isolated as part 31.
    topo.links = {{1, 2},   {2, 3},   {3, 4},   {4, 20},  {20, 5},  {10, 11}, {11, 12},
                  {12, 4},  {10, 13}, {13, 14}, {16, 14}, {14, 30}, {30, 15}};
    topo.interfaceVersion = 3;
    // Eight different words, so a lost, repeated or reordered one changes the result. They also
    // differ from the bitmap of the wave adapter, which shows which adapter answered.
    topo.featureV3 = std::array<uint32_t, 8>{1, 2, 3, 4, 5, 6, 7, 8};

    sim::AdapterDescription wave;
    wave.deviceId = kWave;
    wave.parts = {
        MakeConnector(1, kCategoryAudio, WIDE("Host"), Software_IO, In),
        MakeSubunit(3, kDac, WIDE("DAC")),
        MakeConnector(2, GUID{}, WIDE("Bridge"), Software_Fixed, Out),
    };
    wave.links = {{1, 3}, {3, 2}};
    wave.featureBitmap = std::array<uint32_t, 8>{9, 0, 0, 0, 4, 0, 0, 0};

    sim::AdapterDescription other;
    other.deviceId = kOther;
    other.answersKsControl = false;
    // Local ids are unique only within one adapter: a part 1 exists in all three, so an id means
    // nothing without its device id.
    other.parts = {ExternalConnector(1, kSpeaker, Out, WIDE("USB Speakers"))};

    sim::EndpointDescription speakers;
    speakers.id = kSpeakers;
    speakers.flow = eRender;
    speakers.friendlyName = WIDE("Speakers (HD Audio)");
    speakers.description = WIDE("Speakers");
    speakers.uniqueId = WIDE("{1}.HDAUDIO\\FUNC_01&VEN_10EC&DEV_0897\\4&2F1A&0&0001");
    speakers.symbolicLink =
        WIDE("{2}.\\\\?\\hdaudio#func_01&ven_10ec&dev_0897#4&2f1a&0&0001#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\espeakers");
    // The adapter and connector together locate the jack: part 5 of kTopo is the speaker connector
    // built above. If that part is renumbered, this must follow.
    speakers.adapter = kTopo;
    speakers.connector = 5;
    // The channels start at different levels, so code that swaps them or copies one to both gives
    // a visibly different result.
    speakers.volume.levelsDb = {-20.0f, -10.0f};
    speakers.efx.values = {{kEfxKey, 7}};
    speakers.mfx.values = {{kMfxKey, 9}};
    speakers.sfx.present = false;

    sim::EndpointDescription micEndpoint;
    micEndpoint.id = kMic;
    micEndpoint.flow = eCapture;
    micEndpoint.friendlyName = WIDE("Microphone (HD Audio)");
    micEndpoint.adapter = kTopo;
    micEndpoint.connector = 10;

    sim::EndpointDescription lineEndpoint;
    lineEndpoint.id = kLine;
    lineEndpoint.flow = eCapture;
    lineEndpoint.state = DEVICE_STATE_UNPLUGGED;
    lineEndpoint.friendlyName = WIDE("Line In (HD Audio)");
    lineEndpoint.adapter = kTopo;
    lineEndpoint.connector = 16;

    // The flow is not set here or on the disabled endpoint, so both take the default of
    // EndpointDescription, which the list at the top gives as render.
    sim::EndpointDescription virtualEndpoint;
    virtualEndpoint.id = kVirtual;
    virtualEndpoint.friendlyName = WIDE("Virtual");
    virtualEndpoint.hasTopology = false;
    virtualEndpoint.hasMeter = false;
    virtualEndpoint.hasSession = false;
    virtualEndpoint.volume.present = false;

    // Unlike the virtual endpoint, this one does not clear hasTopology; it merely names no adapter
    // or connector.
    sim::EndpointDescription disabled;
    disabled.id = kDisabled;
    disabled.state = DEVICE_STATE_DISABLED;
    disabled.friendlyName = WIDE("Disabled");

    sim::MachineDescription machine;
    // The adapters and endpoints are copied into the machine, so a change to one of the locals
    // after this point would not reach it.
    machine.adapters = {topo, wave, other};
    // Each end is a device id plus a local id: pin 1 of kTopo and bridge pin 2 of kWave.
    machine.connections = {{kTopo, 1, kWave, 2}};
    machine.endpoints = {speakers, micEndpoint, lineEndpoint, virtualEndpoint, disabled};
    // The wave path appears under two categories. kCategoryAudio therefore has three entries, one
    // of them with its flag false, and kCategoryRender has one.
    machine.deviceInterfaces = {
        {kCategoryAudio, kTopoInterface, true},
        {kCategoryRender, kWaveInterface, true},
        {kCategoryAudio, kWaveInterface, true},
        {kCategoryAudio, kGoneInterface, false},
    };
    // Just the render default is named; no default capture endpoint is set here.
    machine.defaultRender = kSpeakers;
    return machine;
}

// What a sink received.
struct Received {
    // Tells which callback made the record, such as "control", "volume" or "disconnected". One
    // struct serves them all, and fields a callback does not fill keep their defaults, so check
    // this before reading the others.
    std::string what;
    DWORD processId = 0;
    // Separates a null context pointer from a context whose GUID happens to be all zeros; the GUID
    // field alone looks the same in both cases.
    bool hasContext = false;
    GUID context{};
    // The thread the callback ran on, to be compared with NotificationThread() or with the test's
    // own thread.
    std::thread::id thread;
    // Endpoint volume
    BOOL muted = FALSE;
    float master = 0;
    std::vector<float> channels;
    // Sessions
    int reason = -1;
};

// A client object for every notification interface, with a real reference count, that
// records what it receives.
class Sink : public IControlChangeNotify, public IAudioEndpointVolumeCallback, public IAudioSessionEvents {
public:
    virtual ~Sink() = default;

    // The output is cleared before the search, so a caller that asks for an unsupported interface
    // gets null along with E_NOINTERFACE. On success the caller owns one reference.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        // Each of the three bases brings its own IUnknown, so a direct cast to it would be
        // ambiguous. IUnknown goes through the IControlChangeNotify base every time, because COM
        // identity requires the same pointer for every such query.
        if (IsEqualIID(iid, platform::IidOf<IUnknown>()) || IsEqualIID(iid, platform::IidOf<IControlChangeNotify>()))
            *ppv = static_cast<IControlChangeNotify*>(this);
        else if (IsEqualIID(iid, platform::IidOf<IAudioEndpointVolumeCallback>()))
            *ppv = static_cast<IAudioEndpointVolumeCallback*>(this);
        else if (IsEqualIID(iid, platform::IidOf<IAudioSessionEvents>()))
            *ppv = static_cast<IAudioSessionEvents*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    // Reaching zero deletes nothing, so the sink must outlive every registration that can still
    // call it.
    ULONG STDMETHODCALLTYPE Release() override { return --refs_; }  // lives on the test's stack
    // The count starts at 1 for the test itself. If a registration takes one reference it reads 2,
    // and a return to 1 after unregistering shows that the reference was given back.
    ULONG References() const { return refs_.load(); }

    // IControlChangeNotify
    HRESULT STDMETHODCALLTYPE OnNotify(DWORD processId, LPCGUID context) override
    {
        Received r = Base("control");
        r.processId = processId;
        r.hasContext = context != nullptr;
        // The GUID is copied, because the pointer belongs to the caller and need not stay valid
        // after the callback returns.
        if (context) r.context = *context;
        return Record(r);
    }
    // IAudioEndpointVolumeCallback
    HRESULT STDMETHODCALLTYPE OnNotify(PAUDIO_VOLUME_NOTIFICATION_DATA data) override
    {
        Received r = Base("volume");
        // This notification carries its context as a GUID inside the structure, not as a pointer,
        // so there is no null case to record.
        r.hasContext = true;
        r.context = data->guidEventContext;
        r.muted = data->bMuted;
        r.master = data->fMasterVolume;
        // afChannelVolumes is declared with one element but is followed in memory by the rest, so
        // nChannels gives the real length. The values are copied out here because the data belongs
        // to the caller.
        r.channels.assign(data->afChannelVolumes, data->afChannelVolumes + data->nChannels);
        return Record(r);
    }
    // IAudioSessionEvents
    HRESULT STDMETHODCALLTYPE OnDisplayNameChanged(LPCWSTR, LPCGUID) override { return Record(Base("name")); }
    // For this callback and the other session changes below, the arguments are dropped and only
    // the kind of call and its thread are kept.
    HRESULT STDMETHODCALLTYPE OnIconPathChanged(LPCWSTR, LPCGUID) override { return Record(Base("icon")); }
    HRESULT STDMETHODCALLTYPE OnSimpleVolumeChanged(float, BOOL, LPCGUID) override { return Record(Base("simple")); }
    HRESULT STDMETHODCALLTYPE OnChannelVolumeChanged(DWORD, float[], DWORD, LPCGUID) override
    {
        return Record(Base("channel"));
    }
    HRESULT STDMETHODCALLTYPE OnGroupingParamChanged(LPCGUID, LPCGUID) override { return Record(Base("grouping")); }
    HRESULT STDMETHODCALLTYPE OnStateChanged(AudioSessionState) override { return Record(Base("state")); }
    HRESULT STDMETHODCALLTYPE OnSessionDisconnected(AudioSessionDisconnectReason reason) override
    {
        Received r = Base("disconnected");
        r.reason = static_cast<int>(reason);
        return Record(r);
    }

    // Returns a copy made under the lock, so a test can walk through it while further
    // notifications arrive. It holds what has been recorded so far; flush the machine first if
    // posted notifications must be included.
    std::vector<Received> Calls()
    {
        std::lock_guard<std::mutex> hold(lock_);
        return calls_;
    }
    // A notification still in the queue is recorded after this returns, so flush the machine first
    // when the next step must start from an empty list.
    void Clear()
    {
        std::lock_guard<std::mutex> hold(lock_);
        calls_.clear();
    }

private:
    // Takes the thread id of whoever calls it, so it has to run inside the callback itself and not
    // later, when the record is read.
    static Received Base(const char* what)
    {
        Received r;
        r.what = what;
        r.thread = std::this_thread::get_id();
        return r;
    }
    // The lock is needed because callbacks can arrive on the machine's notification thread while
    // the test reads on its own. The S_OK is what the callbacks hand back to the notifier.
    HRESULT Record(const Received& r)
    {
        std::lock_guard<std::mutex> hold(lock_);
        calls_.push_back(r);
        return S_OK;
    }

    std::atomic<ULONG> refs_{1};
    std::mutex lock_;
    std::vector<Received> calls_;
};

// Accepts null, so a failure message can print an id without checking it first.
inline std::string Text(const WCHAR* text) { return text ? platform::ToUtf8(text) : std::string("(null)"); }
inline std::string Hex(HRESULT hr)
{
    char text[16];
    // HRESULT is signed, hence the cast: E_POINTER prints as 0x80004003. The text takes 10
    // characters and a terminator, which fits the 16 bytes.
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
    return text;
}

// The id of the machine's notification thread.
inline std::thread::id NotificationThread()
{
    std::thread::id id;
    // The lambda writes to a local by reference, so the Flush below must come before the return:
    // it lets the posted call run while the variable still exists and the id is set.
    sim::Machine::Current().Post([&] { id = std::this_thread::get_id(); });
    sim::Machine::Current().Flush();
    return id;
}

// The base of every simulated-system suite: before each test a clean fault plan and the
// machine the suite builds (the small machine above unless BuildMachine says otherwise),
// after it the check that the test gave back everything it obtained: COM references and
// initialisations, kernel handles, registry keys, BSTRs, wave outputs and RIFF files. A
// suite that cleans up what it opened does so in its TearDown before this one's.
class SimMachineTest : public ::testing::Test {
protected:
    // Faults are cleared before the build so that none left by an earlier test can strike it. The
    // counts are read after the build, so handles, keys and strings the machine itself holds
    // belong to the baseline. A suite that overrides this must call it.
    void SetUp() override
    {
        sim::FaultPlan::Reset();
        BuildMachine();
        handlesAtStart_ = sim::OpenHandleCount();
        keysAtStart_ = sim::OpenKeyCount();
        bstrsAtStart_ = sim::OutstandingBstrs();
        comInitsAtStart_ = sim::ComInitCount();
    }
    void TearDown() override
    {
        // Pending notifications are delivered first, since queued work may still hold references
        // that would be counted as leaks.
        sim::Machine::Current().Flush();
        sim::FaultPlan::Reset();
        // External references, like the wave outputs and RIFF files below, are compared with zero
        // and not with a starting count. EXPECT lets the function go on after a failure, so one
        // run reports every kind of leak and still reaches the final Reset.
        EXPECT_EQ(sim::ExternalReferenceCount(), 0u) << sim::DescribeExternalReferences();
        EXPECT_EQ(sim::ComInitCount(), comInitsAtStart_) << "a COM initialisation was not undone";
        EXPECT_EQ(sim::OpenHandleCount(), handlesAtStart_) << "a handle was left open";
        EXPECT_EQ(sim::OpenKeyCount(), keysAtStart_) << "a registry key was left open";
        EXPECT_EQ(sim::OutstandingBstrs(), bstrsAtStart_) << "a BSTR was not freed";
        EXPECT_EQ(sim::OpenWaveOutCount(), 0u) << "a wave output was left open";
        EXPECT_EQ(sim::OpenMmioFileCount(), 0u) << "a RIFF file was left open";
        // This has to stay last: the starting counts were taken with the machine built, so tearing
        // it down earlier would change the numbers being compared.
        sim::Machine::Current().Reset();
    }

    // The machine the suite's tests start on; a suite of the kernel, the registry or the
    // files builds none and starts from an empty machine (EmptyMachine).
    virtual void BuildMachine() { sim::Machine::Current().Build(TestMachine()); }
    static void EmptyMachine() { sim::Machine::Current().Reset(); }

    static ComPtr<IMMDeviceEnumerator> Enumerator()
    {
        ComPtr<IMMDeviceEnumerator> enumerator;
        EXPECT_EQ(sim::CreateDeviceEnumerator(platform::IidOf<IMMDeviceEnumerator>(), enumerator.ReceiveVoid()), S_OK);
        return enumerator;
    }
    // Records a test failure when the lookup fails, so a test that expects an error should call
    // GetDevice itself. The temporary enumerator is released at the end of its statement, leaving
    // the caller with the device reference alone.
    static ComPtr<IMMDevice> Device(const WCHAR* id)
    {
        ComPtr<IMMDevice> device;
        HRESULT hr = Enumerator()->GetDevice(id, device.Receive());
        EXPECT_EQ(hr, S_OK) << "IMMDeviceEnumerator::GetDevice(" << Text(id) << "): " << Hex(hr);
        return device;
    }
    // The template argument supplies both the interface id and the pointer type, so the two cannot
    // disagree. The device must not be null.
    template <class I>
    static ComPtr<I> Activate(IMMDevice* device, PROPVARIANT* params = nullptr)
    {
        ComPtr<I> object;
        HRESULT hr = device->Activate(platform::IidOf<I>(), CLSCTX_ALL, params, object.ReceiveVoid());
        EXPECT_EQ(hr, S_OK) << "IMMDevice::Activate: " << Hex(hr);
        return object;
    }
    // Returns an empty pointer when the device was not found; PartOf and ControlOf pass emptiness
    // on in the same way, so one failed lookup does not lead to a null call further down the
    // chain.
    static ComPtr<IDeviceTopology> Topology(const WCHAR* deviceId)
    {
        ComPtr<IMMDevice> device = Device(deviceId);
        if (!device) return {};
        return Activate<IDeviceTopology>(device.Get());
    }
    // The local id is looked up in the topology of the given device: PartOf(kTopo, 2) is the
    // master volume. The topology reference is dropped on return, and the caller keeps the part.
    static ComPtr<IPart> PartOf(const WCHAR* deviceId, UINT localId)
    {
        ComPtr<IDeviceTopology> topology = Topology(deviceId);
        ComPtr<IPart> part;
        if (!topology) return part;
        HRESULT hr = topology->GetPartById(localId, part.Receive());
        EXPECT_EQ(hr, S_OK) << "IDeviceTopology::GetPartById(" << localId << "): " << Hex(hr);
        return part;
    }
    template <class I>
    static ComPtr<I> ControlOf(const WCHAR* deviceId, UINT localId)
    {
        ComPtr<IPart> part = PartOf(deviceId, localId);
        ComPtr<I> control;
        if (!part) return control;
        HRESULT hr = part->Activate(CLSCTX_ALL, platform::IidOf<I>(), control.ReceiveVoid());
        EXPECT_EQ(hr, S_OK) << "IPart::Activate: " << Hex(hr);
        return control;
    }
    // Returns 0xFFFFFFFF when the object has no IPart, and also when GetLocalId fails without
    // writing, because the id is preset to that value. Parts in the test machine are numbered 1 to
    // 31, so it cannot be mistaken for one of them.
    static UINT LocalId(IUnknown* object)
    {
        ComPtr<IPart> part;
        if (FAILED(object->QueryInterface(platform::IidOf<IPart>(), part.ReceiveVoid()))) return 0xFFFFFFFF;
        UINT id = 0xFFFFFFFF;
        part->GetLocalId(&id);
        return id;
    }

    // The counts at the start, after BuildMachine (a test that opens more on purpose
    // compares with these).
    size_t handlesAtStart_ = 0;
    size_t keysAtStart_ = 0;
    long bstrsAtStart_ = 0;
    int comInitsAtStart_ = 0;
};

}  // namespace simtest
