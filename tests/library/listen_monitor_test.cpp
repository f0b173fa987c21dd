// RunListen2Device and StopListen2Device over the simulated listen server, with the two
// session monitors renewing their clients when another application takes a device in
// exclusive mode.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "devices/device_list.h"
#include "dispatch/property_control.h"
#include "frame/library_state.h"
#include "library_fixture.h"
#include "media/listen_monitor.h"
#include "media/session_monitor.h"
#include "notify/client_callback.h"
#include "sim/windows/audio_client.h"
#include "sim/windows/kernel.h"
#include "sim/windows/listen_server.h"
#include "test_machine.h"

namespace kovra::test {
namespace {

// The vendor machine's microphone, which a host may also call a line input, and its
// speakers, the render device DefaultDeviceControl made default.
inline const WCHAR* kLineIn = kCaptureMic;
inline const WCHAR* kDefaultRender = kRenderSpeakers;
// A second render device, for a default that moves while a device listens.
inline const WCHAR* kOtherRender = WIDE("{0.0.0.00000000}.{10000000-0000-0000-0000-000000000002}");
inline const WCHAR* kLineInLink =
    WIDE("{2}.\\\\?\\HDAUDIO#FUNC_01&VEN_10EC&DEV_0897#4&2F1A&0&0001#{6994AD04-93EF-11D0-A3CC-00A0C9223196}\\EMIC");

const uint32_t kOutOfMemory = static_cast<uint32_t>(E_OUTOFMEMORY);

class ListenMonitorTest : public LibraryTest {
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        description_ = VendorMachine();
        for (sim::EndpointDescription& e : description_.endpoints)
            if (e.id == kLineIn) e.symbolicLink = kLineInLink;
        for (const sim::EndpointDescription& e : description_.endpoints) {
            if (e.id != kDefaultRender) continue;
            sim::EndpointDescription other = e;
            other.id = kOtherRender;
            other.friendlyName = WIDE("Headphones");
            description_.endpoints.push_back(other);
            break;
        }
        Start();
    }
    // The library's own COM initialisation, the default render device the monitoring
    // exports use, and the handles with the lists built.
    void Started() override
    {
        comBase_ = sim::ComInitCount();
        NoteLists();
    }

    void TearDown() override
    {
        sim::FaultPlan::StartRecording();
        KovraUnInit();
        sim::Machine::Current().Flush();
        EXPECT_EQ(Count(sim::FaultPlan::Recorded(), "TerminateThread"), 0u);
        for (const WCHAR* id : {kLineIn, kDefaultRender, kOtherRender})
            EXPECT_EQ(sim::InitialisedClientCount(id), 0u);
        Library().DefaultRenderId = 0;
        LibraryTest::TearDown();
    }

    void BuildLists()
    {
        ASSERT_EQ(CreateDeviceList(), KOVRA_OK);
        NoteLists();
    }
    void NoteLists()
    {
        Library().DefaultRenderId = Record(DeviceListHead(0), kDefaultRender)->Id;
        handleBase_ = sim::OpenHandleCount();
    }

    static tDeviceRecord* Record(tDeviceRecord* list, const WCHAR* endpointId)
    {
        for (tDeviceRecord* r = list; r; r = r->Next.get())
            if (r->EndpointId == endpointId) return r;
        return nullptr;
    }

    // The identifier a host passes for the line input: a line connector (type 3).
    static tDeviceIdentifier Line() { return {Record(DeviceListHead(1), kLineIn)->Id, 3, 1, 1}; }

    static size_t Count(const std::vector<std::string>& names, const std::string& name)
    {
        return static_cast<size_t>(std::count(names.begin(), names.end(), name));
    }

    // Another application takes the endpoint exclusively; returns once the notification
    // (and with it the monitor's renewal handshake) has been delivered.
    static void TakeOver(const WCHAR* endpointId)
    {
        ASSERT_TRUE(sim::Machine::Current().TakeOverExclusively(endpointId));
        sim::Machine::Current().Flush();
    }

    static Event TakeoverEvent(uint32_t flow, const WCHAR* endpointId)
    {
        tDeviceRecord* list = flow == 0 ? DeviceListHead(0) : DeviceListHead(1);
        return {flow, Record(list, endpointId)->Id, kKindAudioSession, kEventExclusiveModeOverride};
    }

    static bool Eventually(const std::function<bool()>& condition)
    {
        for (int i = 0; i < 5000; ++i) {
            if (condition()) return true;
            platform::Sleep(2);
        }
        return condition();
    }

    static ICallbackInterface* CaptureObject()
    {
        return Record(DeviceListHead(1), kLineIn)->CaptureInterface->AudioSessionCallback.get();
    }
    static ICallbackInterface* RenderObject(const WCHAR* endpointId)
    {
        return Record(DeviceListHead(0), endpointId)->RenderInterface->AudioSessionCallback.get();
    }

    int comBase_ = 0;
    size_t handleBase_ = 0;
};

TEST_F(ListenMonitorTest, RunOpensAndStartsASessionOfTheCaptureDeviceAndStopEndsIt)
{
    const tDeviceIdentifier line = Line();
    ASSERT_EQ(RunListen2Device(&line), KOVRA_OK);

    std::vector<sim::ListenSession> sessions = sim::ListenSessions();
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0].endpointId, kLineIn);
    EXPECT_TRUE(sessions[0].running);
    EXPECT_EQ(sessions[0].capturePath, Record(DeviceListHead(1), kLineIn)->SymbolicLink);
    EXPECT_TRUE(sessions[0].renderPath.empty());
    EXPECT_TRUE(ListenSessionRuns(*Record(DeviceListHead(1), kLineIn)));
    EXPECT_EQ(sim::ComInitCount(), comBase_ + 1);

    EXPECT_EQ(StopListen2Device(&line), KOVRA_OK);
    EXPECT_TRUE(sim::ListenSessions().empty());
    EXPECT_FALSE(ListenSessionRuns(*Record(DeviceListHead(1), kLineIn)));
    EXPECT_EQ(sim::ComInitCount(), comBase_);
    EXPECT_EQ(sim::OpenHandleCount(), handleBase_);
    EXPECT_EQ(sim::InitialisedClientCount(kLineIn), 0u);
    EXPECT_EQ(sim::InitialisedClientCount(kDefaultRender), 0u);
}

TEST_F(ListenMonitorTest, ASecondRunOnAListeningDeviceStartsNothing)
{
    const tDeviceIdentifier line = Line();
    ASSERT_EQ(RunListen2Device(&line), KOVRA_OK);
    uint64_t started = sim::ListenSessionsStarted();
    size_t handles = sim::OpenHandleCount();
    EXPECT_EQ(RunListen2Device(&line), KOVRA_OK);
    EXPECT_EQ(sim::ListenSessionsStarted(), started);
    EXPECT_EQ(sim::ListenSessions().size(), 1u);
    EXPECT_EQ(sim::OpenHandleCount(), handles);
    EXPECT_EQ(sim::ComInitCount(), comBase_ + 1);
    EXPECT_EQ(StopListen2Device(&line), KOVRA_OK);
    EXPECT_EQ(StopListen2Device(&line), kOutOfMemory);
}

// The capture monitor and the monitor of DefaultRenderId's render device each hold one
// initialised client; a takeover of either device renews that client once and lets the
// host hear of the takeover afterwards.
TEST_F(ListenMonitorTest, ATakeoverRenewsTheMonitoredDevicesClientBeforeTheHostHearsOfIt)
{
    struct Case {
        const WCHAR* endpoint;
        uint32_t flow;
        uint64_t initialisations;  // of the device's clients after the takeover
    } const cases[] = {{kLineIn, 1, 2}, {kDefaultRender, 0, 2}};
    const tDeviceIdentifier line = Line();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << platform::ToUtf8(c.endpoint));
        sim::ClearExternalStreams();
        ASSERT_EQ(RunListen2Device(&line), KOVRA_OK);
        EventRecorder::Instance().Clear();
        TakeOver(c.endpoint);
        EXPECT_EQ(sim::ClientInitialisationCount(c.endpoint), c.initialisations);
        EXPECT_EQ(sim::InitialisedClientCount(c.endpoint), c.initialisations ? 1u : 0u);
        EXPECT_EQ(EventRecorder::Instance().Events(), std::vector<Event>{TakeoverEvent(c.flow, c.endpoint)});
        EXPECT_EQ(StopListen2Device(&line), KOVRA_OK);
        EXPECT_EQ(sim::InitialisedClientCount(c.endpoint), 0u);
    }
}

TEST_F(ListenMonitorTest, WithoutListeningATakeoverOnlyReachesTheHost)
{
    TakeOver(kLineIn);
    EXPECT_EQ(sim::ClientInitialisationCount(kLineIn), 0u);
    EXPECT_EQ(EventRecorder::Instance().Events(), std::vector<Event>{TakeoverEvent(1, kLineIn)});
}

// A renewal that keeps failing is tried three times, and the handshake still completes.
TEST_F(ListenMonitorTest, ARenewalThatKeepsFailingIsTriedThreeTimesThenSignalsBack)
{
    const tDeviceIdentifier line = Line();
    ASSERT_EQ(RunListen2Device(&line), KOVRA_OK);
    TakeOver(kLineIn);  // the monitor has opened its first client and renewed it
    ASSERT_EQ(sim::ClientInitialisationCount(kLineIn), 2u);
    EventRecorder::Instance().Clear();

    sim::FaultPlan::StartRecording();
    sim::FaultPlan::FailAlways("IAudioClient::Initialize");
    TakeOver(kLineIn);
    EXPECT_EQ(Count(sim::FaultPlan::Recorded(), "IAudioClient::Initialize"), 3u);
    EXPECT_EQ(EventRecorder::Instance().Events(), std::vector<Event>{TakeoverEvent(1, kLineIn)});
    EXPECT_EQ(sim::InitialisedClientCount(kLineIn), 0u);

    // A renewal needs a client to replace: with none left, the next takeover tries nothing.
    sim::FaultPlan::Reset();
    sim::FaultPlan::StartRecording();
    sim::FaultPlan::FailAlways("IMMDevice::Activate");
    TakeOver(kLineIn);
    TakeOver(kLineIn);
    EXPECT_LE(Count(sim::FaultPlan::Recorded(), "IMMDevice::Activate"), 3u);
    sim::FaultPlan::Reset();
    EXPECT_EQ(StopListen2Device(&line), KOVRA_OK);
}

TEST_F(ListenMonitorTest, DevicesThatCannotBeListenedToAreRefusedByBothExports)
{
    const uint32_t line = Line().Id;
    struct Case {
        tDeviceIdentifier device;
        uint32_t result;
    } const cases[] = {
        {{0, 2, 0, 1}, 0xFFFFFFFFu},     // a render device
        {{line, 8, 1, 1}, 0xFFFFFFFFu},  // stereo mix
        {{line, 4, 1, 1}, 0xFFFFFFFFu},  // digital input
        {{line, 11, 1, 1}, 0xFFFFFFFFu},
        {{line, 0xFFFFFFFF, 1, 1}, 0xFFFFFFFFu},
        {{line, 2, 2, 1}, KOVRA_NO_DEVICE},  // no such data flow
        {{77, 2, 1, 1}, KOVRA_NO_DEVICE},    // no such capture device
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.device.Id << " " << c.device.Type << " " << c.device.DataFlow);
        EXPECT_EQ(RunListen2Device(&c.device), c.result);
        EXPECT_EQ(StopListen2Device(&c.device), c.result);
    }
    EXPECT_EQ(RunListen2Device(nullptr), KOVRA_NULL_ARGUMENT);
    EXPECT_EQ(StopListen2Device(nullptr), KOVRA_NULL_ARGUMENT);
    EXPECT_TRUE(sim::ListenSessions().empty());
    EXPECT_EQ(sim::ComInitCount(), comBase_);
    EXPECT_EQ(sim::OpenHandleCount(), handleBase_);
}

TEST_F(ListenMonitorTest, EveryAcceptedTypeIsHeard)
{
    for (uint32_t type : {2u, 3u, 5u, 10u}) {
        tDeviceIdentifier line = Line();
        line.Type = type;
        EXPECT_EQ(RunListen2Device(&line), KOVRA_OK) << type;
        EXPECT_EQ(StopListen2Device(&line), KOVRA_OK) << type;
    }
}

TEST_F(ListenMonitorTest, ACaptureDeviceWithoutInterfacePathGetsNoSession)
{
    // The simulated server opens no session for a device it cannot route (cookie 0).
    Record(DeviceListHead(1), kLineIn)->SymbolicLink.clear();
    const tDeviceIdentifier microphone = Line();
    EXPECT_EQ(RunListen2Device(&microphone), static_cast<uint32_t>(S_FALSE));
    EXPECT_TRUE(sim::ListenSessions().empty());
    EXPECT_EQ(sim::ComInitCount(), comBase_);
    EXPECT_EQ(sim::OpenHandleCount(), handleBase_);
    EXPECT_EQ(StopListen2Device(&microphone), kOutOfMemory);
}

// What StopListen2Device answers depends on the render device DefaultRenderId names when
// it stops, unless the capture monitor's result replaces it.
TEST_F(ListenMonitorTest, StopAnswersForTheRenderDeviceWhenTheCaptureDeviceHasNoSessionObject)
{
    sim::FaultPlan::FailAlways("IAudioSessionManager::GetAudioSessionControl");
    BuildLists();
    sim::FaultPlan::Reset();
    ASSERT_FALSE(Record(DeviceListHead(1), kLineIn)->CaptureInterface->AudioSessionCallback);
    struct Case {
        const char* name;
        bool emptyRenderList;
        uint32_t defaultRender;
        uint32_t result;
    } const cases[] = {
        {"default render device listed", false, Library().DefaultRenderId, KOVRA_OK},
        {"no render device of that id", false, 41, KOVRA_NO_DEVICE},
        {"empty render list", true, 0, KOVRA_RENDER_LIST_EMPTY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const tDeviceIdentifier line = Line();
        ASSERT_EQ(RunListen2Device(&line), KOVRA_OK);
        uint32_t kept = Library().DefaultRenderId;
        Library().DefaultRenderId = c.defaultRender;
        if (c.emptyRenderList) FreeDeviceList(0);
        EXPECT_EQ(StopListen2Device(&line), c.result);
        EXPECT_TRUE(sim::ListenSessions().empty());
        EXPECT_EQ(sim::ComInitCount(), comBase_);
        Library().DefaultRenderId = kept;
    }
}

// Freeing the lists (a new CreateDeviceList, KovraUnInit) while a device listens ends the
// session and both monitors through their stop events before the records go.
TEST_F(ListenMonitorTest, RebuildingTheListsWhileListeningEndsTheSessionAndTheMonitors)
{
    const tDeviceIdentifier line = Line();
    ASSERT_EQ(RunListen2Device(&line), KOVRA_OK);
    TakeOver(kDefaultRender);
    ASSERT_EQ(sim::InitialisedClientCount(kDefaultRender), 1u);
    sim::FaultPlan::StartRecording();
    ASSERT_EQ(CreateDeviceList(), KOVRA_OK);
    EXPECT_EQ(Count(sim::FaultPlan::Recorded(), "TerminateThread"), 0u);
    EXPECT_TRUE(sim::ListenSessions().empty());
    EXPECT_EQ(sim::InitialisedClientCount(kDefaultRender), 0u);
    EXPECT_EQ(sim::InitialisedClientCount(kLineIn), 0u);
    EXPECT_EQ(sim::ComInitCount(), comBase_);
    EXPECT_EQ(sim::OpenHandleCount(), handleBase_);
    EXPECT_EQ(StopListen2Device(&line), kOutOfMemory);
    EXPECT_EQ(RunListen2Device(&line), KOVRA_OK);
}

// CreateDeviceList ends what a list's records run right before it rebuilds that list: a
// capture list that cannot be rebuilt leaves the render list, and the monitor running on
// one of its records, as they were.
TEST_F(ListenMonitorTest, ACaptureRebuildThatFailsLeavesTheRenderListsMonitorRunning)
{
    tDeviceRecord* render = Record(DeviceListHead(0), kDefaultRender);
    ICallbackInterface* object = RenderObject(kDefaultRender);
    ASSERT_NE(object, nullptr);
    ASSERT_EQ(StartMonitor(object, render->RenderInterface.get()), S_OK);
    ASSERT_TRUE(Eventually([] { return sim::InitialisedClientCount(kDefaultRender) == 1u; }));  // its thread's client

    sim::FaultPlan::FailCall("IMMDeviceEnumerator::EnumAudioEndpoints");  // the capture list's
    EXPECT_EQ(CreateDeviceList(), KOVRA_ENUM_FAILED);
    sim::FaultPlan::Reset();
    EXPECT_EQ(DeviceListHead(1), nullptr);
    EXPECT_EQ(Record(DeviceListHead(0), kDefaultRender), render);
    EXPECT_TRUE(MonitorRunning(object));
    EXPECT_EQ(sim::InitialisedClientCount(kDefaultRender), 1u);

    // The next rebuild ends that monitor before the record it runs on goes.
    ASSERT_EQ(CreateDeviceList(), KOVRA_OK);
    EXPECT_EQ(sim::InitialisedClientCount(kDefaultRender), 0u);
    EXPECT_EQ(sim::OpenHandleCount(), handleBase_);
}

TEST_F(ListenMonitorTest, UnInitWhileListeningLeavesNothingRunning)
{
    const tDeviceIdentifier line = Line();
    ASSERT_EQ(RunListen2Device(&line), KOVRA_OK);
    TakeOver(kLineIn);
    // TearDown checks the session, the clients, the handles, the apartment and that no
    // thread was ended by force.
}

// The monitor functions on their own: what they answer without a monitor or a record, and
// a second start on an object whose monitor runs, which keeps that monitor.
TEST_F(ListenMonitorTest, MonitorFunctionsAnswerWithoutAMonitorAndKeepARunningOne)
{
    tCaptureDeviceInterface& capture = *Record(DeviceListHead(1), kLineIn)->CaptureInterface;
    ICallbackInterface* object = capture.AudioSessionCallback.get();
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(StartMonitor(object, nullptr), E_FAIL);
    EXPECT_EQ(StartMonitor(nullptr, &capture), E_FAIL);
    EXPECT_EQ(StopMonitor(object), E_OUTOFMEMORY);
    EXPECT_EQ(ReinitialiseClient(object), E_OUTOFMEMORY);
    EXPECT_EQ(sim::OpenHandleCount(), handleBase_);

    ASSERT_EQ(StartMonitor(object, &capture), S_OK);
    std::shared_ptr<TakeoverHandler> running = object->CurrentTakeoverHandler();
    ASSERT_NE(running, nullptr);
    EXPECT_TRUE(MonitorRunning(object));
    EXPECT_EQ(StartMonitor(object, &capture), S_OK);
    EXPECT_EQ(object->CurrentTakeoverHandler(), running);
    running.reset();
    EXPECT_EQ(sim::OpenHandleCount(), handleBase_ + 4);  // the thread and its three events
    TakeOver(kLineIn);  // the client the monitor opened is there to be renewed
    EXPECT_EQ(ReinitialiseClient(object), S_OK);
    EXPECT_EQ(sim::ClientInitialisationCount(kLineIn), 3u);
    EXPECT_EQ(StopMonitor(object), S_OK);
    EXPECT_FALSE(MonitorRunning(object));
    EXPECT_EQ(object->CurrentTakeoverHandler(), nullptr);
    EXPECT_EQ(sim::OpenHandleCount(), handleBase_);
    EXPECT_FALSE(capture.AudioClient);
    EXPECT_EQ(StopMonitor(object), E_OUTOFMEMORY);
}

TEST_F(ListenMonitorTest, AServerCallThatFailsIsReturnedAndUndone)
{
    struct Case {
        const char* checkpoint;
        HRESULT code;
    } const cases[] = {
        {"CoCreateInstance", REGDB_E_CLASSNOTREG},
        {"ListenServer::QueryInterface", E_NOINTERFACE},
        {"IListenServer::Open", E_ACCESSDENIED},
        {"IListenServer::Start", E_FAIL},
    };
    const tDeviceIdentifier line = Line();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.checkpoint);
        sim::FaultPlan::FailCall(c.checkpoint, 1, c.code);
        EXPECT_EQ(RunListen2Device(&line), static_cast<uint32_t>(c.code));
        sim::FaultPlan::Reset();
        EXPECT_TRUE(sim::ListenSessions().empty());
        EXPECT_EQ(sim::ComInitCount(), comBase_);
        EXPECT_EQ(sim::OpenHandleCount(), handleBase_);
        EXPECT_EQ(sim::InitialisedClientCount(kLineIn), 0u);
        EXPECT_EQ(StopListen2Device(&line), kOutOfMemory);
    }
    EXPECT_EQ(RunListen2Device(&line), KOVRA_OK);
}

TEST_F(ListenMonitorTest, WithoutTheServerRunAnswersTheCreationResult)
{
    sim::UnregisterComClass(platform::ids::CLSID_ListenServer);
    const tDeviceIdentifier line = Line();
    EXPECT_EQ(RunListen2Device(&line), static_cast<uint32_t>(REGDB_E_CLASSNOTREG));
    EXPECT_EQ(sim::ComInitCount(), comBase_);
    sim::RegisterDefaultClasses();
}

// Monitors that cannot be started (no event, no thread) do not stop the session.
TEST_F(ListenMonitorTest, MonitorsThatCannotStartLeaveTheSessionRunning)
{
    for (const char* checkpoint : {"CreateEventW", "CreateThread"}) {
        SCOPED_TRACE(checkpoint);
        sim::FaultPlan::FailAlways(checkpoint);
        const tDeviceIdentifier line = Line();
        EXPECT_EQ(RunListen2Device(&line), KOVRA_OK);
        sim::FaultPlan::Reset();
        EXPECT_EQ(sim::ListenSessions().size(), 1u);
        EXPECT_EQ(sim::OpenHandleCount(), handleBase_);
        // No capture monitor runs: its StopMonitor result is the one answered.
        EXPECT_EQ(StopListen2Device(&line), kOutOfMemory);
        EXPECT_TRUE(sim::ListenSessions().empty());
        EXPECT_EQ(sim::ComInitCount(), comBase_);
    }
}

// Any one platform call of a run and a stop that fails leaves nothing behind. The calls
// with which StopMonitor ends a thread are left out: a stop event that is never signalled
// or a wait that fails ends the thread by force, which the simulated system can only mark
// (its host thread runs on).
TEST_F(ListenMonitorTest, AnyFailingCallOfARunAndAStopLeavesNothingBehind)
{
    const tDeviceIdentifier line = Line();
    sim::FaultPlan::StartRecording();
    ASSERT_EQ(RunListen2Device(&line), KOVRA_OK);
    ASSERT_EQ(StopListen2Device(&line), KOVRA_OK);
    std::vector<std::string> recorded = sim::FaultPlan::Recorded();
    sim::FaultPlan::Reset();
    const std::vector<std::string> forcedEnd = {"SetEvent", "WaitForSingleObject", "TerminateThread"};
    std::vector<std::string> names = recorded;
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    ASSERT_GE(names.size(), 8u);
    for (const std::string& name : names) {
        if (std::find(forcedEnd.begin(), forcedEnd.end(), name) != forcedEnd.end()) continue;
        for (uint32_t nth = 1; nth <= Count(recorded, name); ++nth) {
            SCOPED_TRACE(name + " #" + std::to_string(nth));
            sim::FaultPlan::FailCall(name, nth);
            if (RunListen2Device(&line) == KOVRA_OK) StopListen2Device(&line);
            sim::FaultPlan::Reset();
            EXPECT_TRUE(sim::ListenSessions().empty());
            EXPECT_EQ(sim::ComInitCount(), comBase_);
            EXPECT_EQ(sim::OpenHandleCount(), handleBase_);
            EXPECT_EQ(sim::InitialisedClientCount(kLineIn), 0u);
            EXPECT_EQ(sim::InitialisedClientCount(kDefaultRender), 0u);
        }
    }
}

// The default render device moves while the line input listens: the stop ends the render
// monitor that the run started (and its client), not one on the device the default names
// now, and answers for that device.
TEST_F(ListenMonitorTest, AStopEndsTheRenderMonitorItsRunStartedAfterTheDefaultMoved)
{
    const tDeviceIdentifier line = Line();
    ASSERT_EQ(RunListen2Device(&line), KOVRA_OK);
    ASSERT_TRUE(Eventually([] { return sim::InitialisedClientCount(kDefaultRender) == 1; }));
    ICallbackInterface* started = RenderObject(kDefaultRender);
    ASSERT_TRUE(MonitorRunning(started));

    // The host makes the other render device the default, as a control panel does.
    const uint32_t other = Record(DeviceListHead(0), kOtherRender)->Id;
    const uint32_t role = eMultimedia;
    HostBuffer buffer;
    buffer.Fill(0);
    ASSERT_EQ(Call(tDeviceIdentifier{other, 1, 0, 1}, "DefaultDeviceControl", buffer, kFlagSet, &role), KOVRA_OK);
    ASSERT_EQ(Library().DefaultRenderId, other);
    EXPECT_FALSE(MonitorRunning(RenderObject(kOtherRender)));

    EXPECT_EQ(StopListen2Device(&line), KOVRA_OK);
    EXPECT_FALSE(MonitorRunning(started));
    EXPECT_FALSE(MonitorRunning(CaptureObject()));
    EXPECT_EQ(sim::InitialisedClientCount(kDefaultRender), 0u);
    EXPECT_EQ(sim::InitialisedClientCount(kOtherRender), 0u);
    EXPECT_EQ(sim::InitialisedClientCount(kLineIn), 0u);
    EXPECT_EQ(sim::OpenHandleCount(), handleBase_);

    // The next run starts its render monitor on the new default, and its stop ends it.
    ASSERT_EQ(RunListen2Device(&line), KOVRA_OK);
    EXPECT_TRUE(MonitorRunning(RenderObject(kOtherRender)));
    EXPECT_FALSE(MonitorRunning(started));
    EXPECT_EQ(StopListen2Device(&line), KOVRA_OK);
    EXPECT_FALSE(MonitorRunning(RenderObject(kOtherRender)));
    EXPECT_EQ(sim::OpenHandleCount(), handleBase_);
}

// A takeover waits for the monitor's renewal; a stop that comes meanwhile releases it at
// once: the host hears of the takeover while the renewal is still held up, and the stop
// ends the thread without force once the renewal lets go. Only the line-in monitor's
// renewal, the first the takeover makes, is held: the render monitor, which the stop waits
// for too, may renew beside it and must not be held up by the test.
TEST_F(ListenMonitorTest, AStopReleasesATakeoverThatWaitsForTheMonitor)
{
    const tDeviceIdentifier line = Line();
    ASSERT_EQ(RunListen2Device(&line), KOVRA_OK);
    ASSERT_TRUE(Eventually([] { return sim::InitialisedClientCount(kLineIn) == 1; }));
    sim::FaultPlan::HoldCall("IMMDevice::Activate", 1);
    ASSERT_TRUE(sim::Machine::Current().TakeOverExclusively(kLineIn));
    ASSERT_TRUE(sim::FaultPlan::WaitUntilHeld(1, 10000));  // the renewal is under way
    EXPECT_TRUE(EventRecorder::Instance().Events().empty());

    // The stop is made on the host's thread (whose apartment the run joined); another
    // thread watches for the takeover's report and lets the renewal go afterwards.
    sim::FaultPlan::StartRecording();
    std::atomic<bool> reported{false};
    std::atomic<uint32_t> heldAtReport{0};
    std::thread watcher([&] {
        reported = Eventually([] { return !EventRecorder::Instance().Events().empty(); });
        heldAtReport = sim::FaultPlan::HeldCount();
        sim::FaultPlan::ReleaseHeld();
    });
    EXPECT_EQ(StopListen2Device(&line), KOVRA_OK);
    watcher.join();
    EXPECT_TRUE(reported);
    EXPECT_EQ(heldAtReport.load(), 1u) << "the takeover was released by the stop, not by the renewal";
    EXPECT_EQ(EventRecorder::Instance().Events(), std::vector<Event>{TakeoverEvent(1, kLineIn)});
    EXPECT_EQ(Count(sim::FaultPlan::Recorded(), "TerminateThread"), 0u);
    // The stop ended the renewal: the held attempt was its last (the render monitor may
    // have made one attempt of its own beside it, never held).
    EXPECT_LE(Count(sim::FaultPlan::Recorded(), "IMMDevice::Activate"), 2u);
    sim::Machine::Current().Flush();
    EXPECT_EQ(sim::OpenHandleCount(), handleBase_);
}

// A monitor that never answers (its renewal is held up) costs a takeover no more than the
// bounded wait: the host still hears of it.
TEST_F(ListenMonitorTest, ATakeoverIsReportedEvenWhenTheMonitorNeverAnswers)
{
    const tDeviceIdentifier line = Line();
    ASSERT_EQ(RunListen2Device(&line), KOVRA_OK);
    ASSERT_TRUE(Eventually([] { return sim::InitialisedClientCount(kLineIn) == 1; }));
    sim::FaultPlan::HoldCall("IMMDevice::Activate");
    TakeOver(kLineIn);  // returns once the notification was delivered
    // The monitor's renewal is held in Activate (on a slow machine another client's renewal
    // may be held beside it); the takeover was reported all the same.
    EXPECT_GE(sim::FaultPlan::HeldCount(), 1u);
    EXPECT_EQ(EventRecorder::Instance().Events(), std::vector<Event>{TakeoverEvent(1, kLineIn)});
    sim::FaultPlan::ReleaseHeld();
    EXPECT_EQ(StopListen2Device(&line), KOVRA_OK);
}

// Stops, list rebuilds and teardowns of the host while another application keeps taking
// both monitored devices: no host call waits on a monitor that is going away (the longest
// call is reported and must stay far below the 3 s takeover wait), and under
// ThreadSanitizer no access races.
TEST_F(ListenMonitorTest, StopsRebuildsAndTeardownsWhileTakeoversArriveNeverStall)
{
    std::atomic<bool> done{false};
    std::atomic<uint64_t> takeovers{0};
    std::thread other([&] {
        for (int i = 0; !done; ++i) {
            sim::Machine::Current().TakeOverExclusively(i % 2 ? kLineIn : kDefaultRender);
            ++takeovers;
            if (i % 4 == 3) sim::Machine::Current().Flush();
        }
    });
    using Clock = std::chrono::steady_clock;
    Clock::duration longest{};
    const char* longestCall = "";
    auto timed = [&](const char* name, auto call) {
        const Clock::time_point start = Clock::now();
        call();
        const Clock::duration took = Clock::now() - start;
        if (took > longest) {
            longest = took;
            longestCall = name;
        }
    };
    const Clock::time_point end = Clock::now() + std::chrono::seconds(3);
    int rounds = 0;
    for (; Clock::now() < end || rounds < 12; ++rounds) {
        const tDeviceIdentifier line = Line();
        timed("RunListen2Device", [&] { RunListen2Device(&line); });
        // Let the monitors open their clients now and then, so takeovers meet renewals.
        if (rounds % 3 == 0) platform::Sleep(5);
        switch (rounds % 4) {
        case 0:
        case 1:
            timed("StopListen2Device", [&] { StopListen2Device(&line); });
            break;
        case 2:
            timed("CreateDeviceList", [&] { CreateDeviceList(); });
            Library().DefaultRenderId = Record(DeviceListHead(0), kDefaultRender)->Id;
            break;
        default:
            timed("KovraUnInit", [&] { KovraUnInit(); });
            timed("KovraInit", [&] { KovraInit(); });
            timed("CreateDeviceList", [&] { CreateDeviceList(); });
            Library().DefaultRenderId = Record(DeviceListHead(0), kDefaultRender)->Id;
            break;
        }
    }
    done = true;
    other.join();
    sim::Machine::Current().Flush();
    const double longestMs = std::chrono::duration<double, std::milli>(longest).count();
    std::cout << "[ stress   ] " << rounds << " rounds, " << takeovers.load() << " takeovers, longest call "
              << longestCall << " " << longestMs << " ms" << std::endl;
    RecordProperty("longest_call_ms", std::to_string(longestMs));
    EXPECT_LT(longestMs, 1000.0) << longestCall;
    EXPECT_GT(takeovers.load(), 0u);
}

// A stop event that cannot be signalled leaves the render monitor's thread in its wait; the
// stop ends it by force there, where it never runs again, and lets go of everything the
// monitor held for it: its client, its device and its events.
TEST_F(ListenMonitorTest, AMonitorStoppedByForceInItsWaitLeavesNothingBehind)
{
    const tDeviceIdentifier line = Line();
    ASSERT_EQ(RunListen2Device(&line), KOVRA_OK);
    ASSERT_TRUE(Eventually([] {
        return sim::InitialisedClientCount(kLineIn) == 1 && sim::InitialisedClientCount(kDefaultRender) == 1;
    }));
    sim::FaultPlan::StartRecording();
    sim::FaultPlan::FailCall("SetEvent", 1);
    EXPECT_EQ(StopListen2Device(&line), KOVRA_OK);
    EXPECT_EQ(Count(sim::FaultPlan::Recorded(), "TerminateThread"), 1u);
    sim::FaultPlan::Reset();
    EXPECT_EQ(sim::InitialisedClientCount(kDefaultRender), 0u);
    EXPECT_EQ(sim::InitialisedClientCount(kLineIn), 0u);
    EXPECT_EQ(sim::OpenHandleCount(), handleBase_);
    // The fixture checks that no reference to a simulated object is left.
}

// StopMonitor ends a thread by force when its wait fails. Over the simulated system such a
// thread runs on until its next wait: here both monitor threads are held before their first
// wait, both waits of every stop fail, KovraUnInit frees the records and the notification
// objects, and only then do the threads go on. They must touch nothing of what was freed
// (AddressSanitizer and UBSan say so). The threads that were stopped by force keep their
// monitors for good, so the scenario runs in a process of its own.
void ForcedStopScenario()
{
    sim::FaultPlan::HoldCall("IMMDevice::Activate");
    tDeviceRecord* capture = nullptr;
    for (tDeviceRecord* r = DeviceListHead(1); r; r = r->Next.get())
        if (r->EndpointId == kLineIn) capture = r;
    if (!capture) std::_Exit(2);
    const tDeviceIdentifier line{capture->Id, 3, 1, 1};
    if (RunListen2Device(&line) != KOVRA_OK) std::_Exit(3);
    if (!sim::FaultPlan::WaitUntilHeld(2, 10000)) std::_Exit(4);  // both threads, before their first wait

    sim::FaultPlan::StartRecording();
    sim::FaultPlan::FailAlways("WaitForSingleObject");
    if (StopListen2Device(&line) != KOVRA_OK) std::_Exit(5);
    size_t terminated = 0;
    for (const std::string& name : sim::FaultPlan::Recorded()) terminated += name == "TerminateThread";
    if (terminated != 2) std::_Exit(6);
    KovraUnInit();

    // The threads go on, now that their owner has freed everything, up to their next wait.
    sim::FaultPlan::HoldCall("WaitForMultipleObjects");
    sim::FaultPlan::ReleaseHeld("IMMDevice::Activate");
    if (!sim::FaultPlan::WaitUntilHeld(2, 10000)) std::_Exit(7);
    sim::FaultPlan::ReleaseHeld();  // into the wait that a stopped thread never leaves
    platform::Sleep(200);  // time for a report that another thread is writing
    std::_Exit(0);
}

// Holds for the output of a process that shows no sanitizer report.
class ShowsNoSanitizerReport : public testing::MatcherInterface<const std::string&> {
public:
    bool MatchAndExplain(const std::string& output, testing::MatchResultListener*) const override
    {
        return output.find("Sanitizer") == std::string::npos && output.find("runtime error") == std::string::npos;
    }
    void DescribeTo(std::ostream* out) const override { *out << "shows no sanitizer report"; }
};

TEST_F(ListenMonitorTest, AMonitorThreadStoppedByForceReadsNothingItsOwnerFreed)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ForcedStopScenario(), testing::ExitedWithCode(0),
                testing::Matcher<const std::string&>(new ShowsNoSanitizerReport));
}

}  // namespace
}  // namespace kovra::test
