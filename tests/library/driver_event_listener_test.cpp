#include <algorithm>
#include <atomic>
#include <thread>

#include "driver/driver_event_listener.h"
#include "frame/library_state.h"
#include "library_fixture.h"
#include "sim/driver/jack_events.h"
#include "sim/windows/kernel.h"
#include "test_machine.h"

namespace kovra::test {
namespace {

constexpr uint32_t kJackKind = 18;
// Comparisons use the whole event, so a jack callback with any other field set fails a test just
// as a missing or surplus one does.
const Event kJackEvent{0, 0, kJackKind, 0};

// The vendor machine, with the speakers' symbolic link naming the topology filter, so that
// the speakers' record (render 0) has an interface path that opens the vendor driver. The
// microphone (capture 0) has none.
class DriverEventListener : public LibraryTest {
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        description_ = VendorMachine();
        // The link has to be in the description before the machine is started from it; without it
        // an enable for render 0 would find no interface path and answer KOVRA_NOT_FOUND.
        Start(
            [](sim::MachineDescription& machine) {
                for (auto& endpoint : machine.endpoints)
                    if (endpoint.id == kRenderSpeakers) endpoint.symbolicLink = kTopo;
            },
            Logging::On);
    }

    // EnableDriverEventCallback through the base fixture's calls: a set of `value` (on any
    // device: the command ignores it), and a get's text.
    static uint32_t Set(uint32_t value, tDeviceIdentifier device = {0, 0, 0, 0})
    {
        return LibraryTest::Set(device, "EnableDriverEventCallback", value);
    }
    static std::string Get()
    {
        HostBuffer buffer;
        EXPECT_EQ(LibraryTest::Get(tDeviceIdentifier{0, 0, 0, 0}, "EnableDriverEventCallback", buffer), KOVRA_OK);
        return buffer.Text();
    }

    // The driver reports a jack change: the speakers are unplugged or plugged in again.
    void ToggleJack()
    {
        // Flipping the remembered state makes every call a real change; setting the state the
        // endpoint already has would be no jack change. The flag carries over between the rounds
        // of a test, so only the alternation matters, not which state comes first.
        plugged_ = !plugged_;
        sim::Machine::Current().SetEndpointState(kRenderSpeakers,
                                                 plugged_ ? DEVICE_STATE_ACTIVE : DEVICE_STATE_UNPLUGGED);
    }

    // Filters by kind, so that callbacks about anything else cannot disturb the counts. It returns
    // a copy, which later callbacks do not alter.
    static std::vector<Event> JackCallbacks()
    {
        std::vector<Event> jack;
        for (const Event& e : EventRecorder::Instance().Events())
            if (e.controlKind == kJackKind) jack.push_back(e);
        return jack;
    }

    // Polls a condition that another thread makes true; false when it has not become true
    // in ten seconds (a hang, not a measurement).
    template <class Condition>
    static bool Eventually(Condition condition)
    {
        // 5000 rounds of 2 ms make up the ten seconds. The check after the loop catches a
        // condition that turned true during the last sleep.
        for (int i = 0; i < 5000; ++i) {
            if (condition()) return true;
            platform::Sleep(2);
        }
        return condition();
    }

    // The event stays signalled until the listener resets it, so false after a callback means that
    // this jack change has been dealt with.
    static bool JackEventSignalled() { return sim::IsNamedEventSignalled(kJackDetectionEventName); }

    bool plugged_ = true;
};

TEST_F(DriverEventListener, GetAnswersWhetherAListenerExists)
{
    EXPECT_EQ(Get(), "0");
    ASSERT_EQ(Set(1), KOVRA_OK);
    EXPECT_EQ(Get(), "1");
    // The registration is counted on the driver's side, so it shows that the listener really
    // reached the driver, which the answer "1" alone does not: a listener whose construction
    // failed answers "1" too.
    EXPECT_EQ(sim::JackEventRegistrationCount(), 1u);
    ASSERT_EQ(Set(0), KOVRA_OK);
    EXPECT_EQ(Get(), "0");
    EXPECT_EQ(sim::JackEventRegistrationCount(), 0u);
    EXPECT_EQ(sim::OpenHandleCount(), ExpectedCount(Kept::Handles));

    const std::string log = Log();
    EXPECT_EQ(Count(log, "Vantor=>EnableDriverEventCallback:: start"), 2u) << log;  // both sets
    // These lines come once although there were two sets: one listener was built and one
    // destroyed. The thread's own last line can be counted here because disabling has already
    // waited for the thread to end.
    for (const char* line : {"Vantor=>EnableDriverEventCallback:: end",
                             "DriverEventCallback::DriverEventCallback CONSTRUCTOR",
                             "DriverEventCallback(), JD Event created from user space: ",
                             "DriverEventCallback::WaitJDProc(), Start...",
                             "DriverEventCallback::~DriverEventCallback DESTRUCTOR",
                             "DriverEventCallback::WaitJDProc(), Received Terminate Event."})
        EXPECT_EQ(Count(log, line), 1u) << line << "\n" << log;
    EXPECT_EQ(Count(log, "TerminateThread"), 0u) << log;
}

TEST_F(DriverEventListener, ASecondEnableDestroysTheFirstBeforeCreatingTheSecond)
{
    ASSERT_EQ(Set(1), KOVRA_OK);
    // Recording starts after the first enable, so the calls that built the first listener stay out
    // of the list.
    sim::FaultPlan::StartRecording();
    ASSERT_EQ(Set(1), KOVRA_OK);
    // The listener thread passes only waits and ResetEvent, so these are the host's calls:
    // the first listener is stopped and unregistered, then the second is built.
    const std::vector<std::string> expected = {"SetEvent",     "CreateFileW",  "DeviceIoControl", "CreateEventW",
                                               "CreateEventW", "CreateFileW",  "DeviceIoControl", "CreateThread"};
    // The expected list serves as the filter as well: calls with other names, such as waits, are
    // dropped, while the order and repeats of the listed ones are kept. The first three entries
    // are the teardown, the other five the new construction.
    std::vector<std::string> calls;
    for (const std::string& name : sim::FaultPlan::Recorded())
        if (std::find(expected.begin(), expected.end(), name) != expected.end()) calls.push_back(name);
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(Get(), "1");
    EXPECT_EQ(sim::JackEventRegistrationCount(), 1u);

    // Only the second listener answers the driver.
    ToggleJack();
    ASSERT_TRUE(Eventually([] { return !JackCallbacks().empty(); }));
    ASSERT_TRUE(Eventually([] { return !JackEventSignalled(); }));
    ASSERT_EQ(Set(0), KOVRA_OK);
    // If the first listener were still alive, the one jack change would give two entries here.
    EXPECT_EQ(JackCallbacks(), std::vector<Event>{kJackEvent});

    const std::string log = Log();
    const size_t destroyed = log.find("~DriverEventCallback DESTRUCTOR");
    // The search for the second constructor line starts one character past the first. If there is
    // no first, npos + 1 wraps to 0 and the search again yields npos, which the assertion below
    // reports.
    const size_t second = log.find("DriverEventCallback CONSTRUCTOR", log.find("DriverEventCallback CONSTRUCTOR") + 1);
    ASSERT_NE(destroyed, std::string::npos);
    ASSERT_NE(second, std::string::npos);
    EXPECT_LT(destroyed, second) << log;
    EXPECT_EQ(Count(log, "Received Terminate Event."), 2u) << log;
}

TEST_F(DriverEventListener, OneJackChangeGivesExactlyOneCallbackOnTheListenerThread)
{
    ASSERT_EQ(Set(1), KOVRA_OK);
    ToggleJack();
    ASSERT_TRUE(Eventually([] { return !JackCallbacks().empty(); }));
    // Once the listener has reset the event it waits again; nothing more can come.
    ASSERT_TRUE(Eventually([] { return !JackEventSignalled(); }));
    ASSERT_EQ(Set(0), KOVRA_OK);
    EXPECT_EQ(JackCallbacks(), std::vector<Event>{kJackEvent});

    const std::vector<Event> events = EventRecorder::Instance().Events();
    const std::vector<DWORD> threads = EventRecorder::Instance().Threads();
    // Entry i of both lists belongs to the same callback, so the index found by kind also gives
    // the thread. It must differ from this one, which made the PropertyControl calls.
    for (size_t i = 0; i < events.size(); ++i)
        if (events[i].controlKind == kJackKind) {
            EXPECT_NE(threads[i], platform::GetCurrentThreadId());
        }
    EXPECT_EQ(Count(Log(), "DriverEventCallback::WaitJDProc(), Received JD Event."), 1u);
}

TEST_F(DriverEventListener, ABurstDuringThePauseGivesOneMoreCallback)
{
    ASSERT_EQ(Set(1), KOVRA_OK);
    ToggleJack();
    ASSERT_TRUE(Eventually([] { return JackCallbacks().size() == 1; }));
    // The listener has reset the event and pauses: the burst gathers in the event.
    ASSERT_TRUE(Eventually([] { return !JackEventSignalled(); }));
    // Six signals on an event that is already set leave it set once, so they add one callback: 1 +
    // 6 changes give 2 callbacks. This relies on the pause outlasting the loop; a toggle after the
    // next reset would give a third.
    for (int i = 0; i < 6; ++i) ToggleJack();
    // At least two, not exactly two: a surplus callback then ends the wait and shows up in the
    // exact comparison below, instead of looking like a hang.
    ASSERT_TRUE(Eventually([] { return JackCallbacks().size() >= 2; }));
    ASSERT_TRUE(Eventually([] { return !JackEventSignalled(); }));
    ASSERT_EQ(Set(0), KOVRA_OK);
    EXPECT_EQ(JackCallbacks(), (std::vector<Event>{kJackEvent, kJackEvent}));
}

// The listener is torn down while its thread waits for the driver, or while it pauses
// after a callback: either way the terminate event ends the thread, so the destructor never
// needs TerminateThread, and no callback comes afterwards.
TEST_F(DriverEventListener, TeardownEndsTheThreadThroughTheTerminateEvent)
{
    struct Case {
        const char* name;
        bool duringPause;
        bool byUnInit;
    };
    const Case cases[] = {
        {"disable while waiting", false, false},
        {"disable during the pause", true, false},
        {"KovraUnInit during the pause", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(KovraInit(), KOVRA_OK);
        ASSERT_EQ(CreateDeviceList(), KOVRA_OK);
        EventRecorder::Instance().Clear();
        ASSERT_EQ(Set(1), KOVRA_OK);
        if (c.duringPause) {
            ToggleJack();
            ASSERT_TRUE(Eventually([] { return JackCallbacks().size() == 1; }));
        }
        sim::FaultPlan::StartRecording();
        if (c.byUnInit) {
            EXPECT_EQ(KovraUnInit(), KOVRA_OK);
        } else {
            ASSERT_EQ(Set(0), KOVRA_OK);
        }
        const std::vector<std::string> calls = sim::FaultPlan::Recorded();
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "TerminateThread"), 0);
        EXPECT_EQ(sim::JackEventRegistrationCount(), 0u);
        EXPECT_FALSE(DriverEventListenerExists());

        const size_t before = JackCallbacks().size();
        ToggleJack();
        sim::Machine::Current().Flush();
        EXPECT_EQ(JackCallbacks().size(), before);
        EXPECT_EQ(sim::OpenHandleCount(), ExpectedCount(Kept::Handles));
        sim::FaultPlan::Reset();
        KovraUnInit();
        ASSERT_EQ(EnableLogFile(1, Wide(log_).c_str()), KOVRA_OK);
    }
    const std::string log = Log();
    EXPECT_EQ(Count(log, "Received Terminate Event."), 2u) << log;  // KovraUnInit closed the log first
    EXPECT_EQ(Count(log, "TerminateThread"), 0u) << log;
}

// A host callback that does not return within the destructor's wait: the thread is
// terminated as the last resort, and nothing more of that listener reaches the host.
std::atomic<int> g_hungCallbacks{0};
HANDLE g_releaseHungCallback = nullptr;
// Counts before it blocks, so the test can tell that the thread is inside the callback. Other
// kinds return at once, and the wait is limited to ten seconds. The state is global because a
// plain function pointer carries no context.
void KOVRA_CALL HangingCallback(uint32_t, uint32_t, uint32_t kind, uint32_t)
{
    if (kind != kJackKind) return;
    ++g_hungCallbacks;
    platform::WaitForSingleObject(g_releaseHungCallback, 10000);
}

TEST_F(DriverEventListener, AHostCallbackThatHangsIsTerminatedAsTheLastResort)
{
    // Manual reset and initially unset: the callback blocks until the test sets the event, and
    // after that no wait on it blocks.
    platform::ScopedHandle release(platform::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    g_releaseHungCallback = release.Get();
    g_hungCallbacks = 0;
    RegisterCallbackFunction(&HangingCallback, nullptr);
    ASSERT_EQ(Set(1), KOVRA_OK);
    ToggleJack();
    // Disabling earlier could meet the thread still waiting for the driver, where the terminate
    // event ends it normally and no TerminateThread is needed.
    ASSERT_TRUE(Eventually([] { return g_hungCallbacks.load() == 1; }));

    sim::FaultPlan::StartRecording();
    ASSERT_EQ(Set(0), KOVRA_OK);
    const std::vector<std::string> calls = sim::FaultPlan::Recorded();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "TerminateThread"), 1);
    EXPECT_EQ(Count(Log(), "DriverEventCallback::~DriverEventCallback(), WaitForSingleObject() timed out, "
                           "TerminateThread()..."),
              1u);
    EXPECT_EQ(sim::JackEventRegistrationCount(), 0u);

    // Had the thread survived, it could run on from here, and the two toggles would raise the
    // count above 1.
    platform::SetEvent(release.Get());
    ToggleJack();
    ToggleJack();
    sim::Machine::Current().Flush();
    EXPECT_EQ(g_hungCallbacks.load(), 1);
    // Puts the recorder back before the release event closes at the end of the scope, so no later
    // callback can wait on a closed handle.
    RegisterCallbackFunction(&EventRecorder::Callback, nullptr);
}

// Each step of the construction that can fail: its log line, an instance without thread
// that still counts as the listener, and every handle closed once it is destroyed.
TEST_F(DriverEventListener, AFailedConstructionLeavesAListenerWithoutThread)
{
    struct Case {
        const char* checkpoint;
        uint32_t nth;
        const char* line;  // null: the failure has no line of its own
        size_t registrations;  // while the failed listener exists
    };
    // The rows follow the order of construction: two events, the device, the registration, the
    // thread. Only the last row fails after the driver has accepted the event, hence its one
    // registration.
    const Case cases[] = {
        {"CreateEventW", 1, "DriverEventCallback(), Fail to create event in the user mode.", 0},
        {"CreateEventW", 2, "DriverEventCallback(), Fail to create terminate thread event in the user mode.", 0},
        {"CreateFileW", 1, "DriverEventCallback(), CreateFile() failed. hFile=0xffffffff, Err_Code=0x5.", 0},
        {"DeviceIoControl", 1, "DriverEventCallback(), DeviceIoControl() failed. Error Code(0x5)", 0},
        {"CreateThread", 1, nullptr, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.checkpoint) + " #" + std::to_string(c.nth));
        ASSERT_EQ(EnableLogFile(1, Wide(log_).c_str()), KOVRA_OK);
        // The log grows over the cases, so each round looks only at the text written after this
        // point.
        const size_t logStart = Log().size();
        sim::FaultPlan::Reset();
        sim::FaultPlan::FailCall(c.checkpoint, c.nth);
        EXPECT_EQ(Set(1), KOVRA_OK);
        // The fault is lifted before the disable, so the destructor's own CreateFileW and
        // DeviceIoControl succeed and can undo a registration.
        sim::FaultPlan::Reset();
        EXPECT_EQ(Get(), "1");
        EXPECT_EQ(sim::JackEventRegistrationCount(), c.registrations);
        ToggleJack();
        sim::Machine::Current().Flush();
        EXPECT_TRUE(JackCallbacks().empty());

        ASSERT_EQ(Set(0), KOVRA_OK);
        EXPECT_EQ(sim::JackEventRegistrationCount(), 0u);
        EXPECT_EQ(sim::OpenHandleCount(), ExpectedCount(Kept::Handles));
        const std::string log = Log().substr(logStart);
        EXPECT_EQ(Count(log, "WaitJDProc"), 0u) << log;
        EXPECT_EQ(Count(log, "CONSTRUCTOR"), 1u) << log;
        EXPECT_EQ(Count(log, "~DriverEventCallback DESTRUCTOR"), 1u) << log;
        // Each expected line contains exactly one of the two phrases, so a total of 1 means that
        // the failed step caused no further logged failure.
        const size_t failures = Count(log, "failed") + Count(log, "Fail to");
        if (c.line) {
            EXPECT_EQ(Count(log, c.line), 1u) << log;
            EXPECT_EQ(failures, 1u) << log;
        } else {
            EXPECT_EQ(failures, 0u) << log;
        }
        // The line follows the first CreateEventW, so it is missing only when that call fails. In
        // the row with the second CreateEventW it is there once.
        EXPECT_EQ(Count(log, "JD Event created"), c.nth == 1 && std::string(c.checkpoint) == "CreateEventW" ? 0u : 1u)
            << log;
    }
}

// Unregistering that fails is logged; the handles close all the same.
TEST_F(DriverEventListener, AFailedUnregistrationIsLoggedOnly)
{
    struct Case {
        const char* checkpoint;
        const char* line;
    };
    const Case cases[] = {
        {"CreateFileW",
         "DriverEventCallback::~DriverEventCallback(), CreateFile() failed. hFile=0xffffffff, Err_Code=0x5."},
        {"DeviceIoControl", "DriverEventCallback::~DriverEventCallback(), DeviceIoControl() failed. Error Code(0x5)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.checkpoint);
        ASSERT_EQ(Set(1), KOVRA_OK);
        // Armed after the enable, which has already made the same calls, so the first call to fail
        // is the one the destructor makes to unregister.
        sim::FaultPlan::FailCall(c.checkpoint, 1);
        EXPECT_EQ(Set(0), KOVRA_OK);
        sim::FaultPlan::Reset();
        EXPECT_EQ(Get(), "0");
        EXPECT_EQ(sim::OpenHandleCount(), ExpectedCount(Kept::Handles));
        EXPECT_EQ(Count(Log(), c.line), 1u) << Log();
        // The driver still holds its reference on the old event; it signals nobody.
        EXPECT_EQ(sim::JackEventRegistrationCount(), 1u);
        // The leftover registration would otherwise be counted in the next case, which expects
        // exactly 1.
        sim::ClearJackEventRegistrations();
    }
}

TEST_F(DriverEventListener, ADeviceWithoutInterfacePathIsNotFound)
{
    struct Case {
        const char* name;
        tDeviceIdentifier device;
    };
    const Case cases[] = {
        {"data flow 2", {0, 0, 2, 0}},
        {"no such id", {7, 0, 0, 0}},
        {"no interface path", {0, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Set(1), KOVRA_OK);  // a listener that the failing set still destroys
        // The old listener goes before the device is looked up, so a failing set leaves none at
        // all: the property then reads "0" and no registration or handle remains.
        EXPECT_EQ(Set(1, c.device), KOVRA_NOT_FOUND);
        EXPECT_EQ(Get(), "0");
        EXPECT_EQ(sim::JackEventRegistrationCount(), 0u);
        EXPECT_EQ(sim::OpenHandleCount(), ExpectedCount(Kept::Handles));
    }
    EXPECT_EQ(Count(Log(), "Vantor=>EnableDriverEventCallback:: GetDevListPosById FAILED, return"), 3u);
}

TEST_F(DriverEventListener, TheSimulatedDriverRefusesWhatADriverRefuses)
{
    // Talks to the simulated driver directly, without the library, because the other tests depend
    // on its refusals and its reference counting being right.
    const platform::WString topo = sim::InterfacePathOf(kTopo);
    platform::ScopedHandle device(platform::CreateFileW(topo.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(device.IsValid());
    platform::ScopedHandle event(platform::CreateEventW(nullptr, TRUE, FALSE, WIDE("Local\\JackProbe")));
    // The thread has ended, but its open handle is still valid; it is refused for being the wrong
    // kind of object.
    platform::ScopedHandle thread(platform::CreateThread(
        nullptr, 0, [](LPVOID) -> DWORD { return 0; }, nullptr, 0, nullptr));
    ASSERT_TRUE(thread.IsValid());
    ASSERT_EQ(platform::WaitForSingleObject(thread.Get(), INFINITE), WAIT_OBJECT_0);

    struct Case {
        const char* name;
        HANDLE value;
        DWORD inSize, outSize;
        DWORD error;
    };
    // A complete request is the handle value as 8 bytes in and a 4-byte reply out. Two rows spoil
    // the handle and two spoil one size each, and the last is the valid call.
    const Case cases[] = {
        {"a closed handle", reinterpret_cast<HANDLE>(uintptr_t(0x7770)), 8, 4, ERROR_INVALID_HANDLE},
        {"a thread", thread.Get(), 8, 4, ERROR_INVALID_HANDLE},
        {"a short input", event.Get(), 4, 4, ERROR_INVALID_PARAMETER},
        {"no output", event.Get(), 8, 0, ERROR_INVALID_PARAMETER},
        {"an event", event.Get(), 8, 4, ERROR_SUCCESS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint64_t value = reinterpret_cast<uintptr_t>(c.value);
        uint32_t reply = 0xA5A5A5A5;
        // Starts at a value no case expects, so the 0 or 4 checked below must have been written by
        // the call.
        DWORD returned = 99;
        const BOOL ok = platform::DeviceIoControl(device.Get(), sim::kIoctlRegisterJackEvent, &value, c.inSize,
                                                  c.outSize ? &reply : nullptr, c.outSize, &returned, nullptr);
        EXPECT_EQ(ok != FALSE, c.error == ERROR_SUCCESS);
        if (!ok) {
            EXPECT_EQ(platform::GetLastError(), c.error);
        }
        EXPECT_EQ(returned, ok ? 4u : 0u);
    }
    EXPECT_EQ(sim::JackEventRegistrationCount(), 1u);

    // The driver's reference outlives the caller's handle: the jack change still signals it.
    event.Reset();
    // The name is still found after the caller's only handle is closed, and the event is not yet
    // set, so the signal seen next comes from the toggle.
    EXPECT_FALSE(sim::IsNamedEventSignalled(WIDE("Local\\JackProbe")));
    ToggleJack();
    EXPECT_TRUE(sim::IsNamedEventSignalled(WIDE("Local\\JackProbe")));

    // Another maker's filter knows neither control (the library lets go of the machine
    // before it is rebuilt).
    ASSERT_EQ(KovraUnInit(), KOVRA_OK);
    sim::MachineDescription other = VendorMachine();
    other.adapters[0].interfaceVersion.reset();
    other.adapters[0].featureV3.reset();
    sim::Machine::Current().Build(other);
    uint32_t zero = 0, reply = 0;
    DWORD returned = 0;
    // The handle was opened before the rebuild, so the request goes through it to the new filter,
    // which rejects the control code itself and not its parameters or sizes.
    EXPECT_FALSE(platform::DeviceIoControl(device.Get(), sim::kIoctlUnregisterJackEvent, &zero, 4, &reply, 4,
                                           &returned, nullptr));
    EXPECT_EQ(platform::GetLastError(), DWORD(ERROR_INVALID_FUNCTION));
}

// Jack events arrive while the host enables, disables and tears the library down over and
// over; the listener thread, the host callback and KovraUnInit race as in real use.
TEST_F(DriverEventListener, JackEventsDuringRepeatedEnableDisableAndTeardown)
{
    std::atomic<bool> stop{false};
    std::thread driver([&] {
        while (!stop.load()) {
            ToggleJack();
            platform::Sleep(1);
        }
    });
    for (int round = 0; round < 12; ++round) {
        EXPECT_EQ(Set(1), KOVRA_OK);
        EXPECT_EQ(Set(1), KOVRA_OK);
        platform::Sleep(3);
        EXPECT_EQ(Set(0), KOVRA_OK);
        EXPECT_EQ(Set(1), KOVRA_OK);
        platform::Sleep(3);
        EXPECT_EQ(KovraUnInit(), KOVRA_OK);
        EXPECT_FALSE(DriverEventListenerExists());
        EXPECT_EQ(sim::JackEventRegistrationCount(), 0u);
        ASSERT_EQ(KovraInit(), KOVRA_OK);
        ASSERT_EQ(CreateDeviceList(), KOVRA_OK);
    }
    EXPECT_EQ(KovraUnInit(), KOVRA_OK);
    const size_t after = JackCallbacks().size();
    for (int i = 0; i < 20; ++i) platform::Sleep(1);
    stop = true;
    driver.join();
    sim::Machine::Current().Flush();
    EXPECT_EQ(JackCallbacks().size(), after) << "a callback came after KovraUnInit";
    for (const Event& e : JackCallbacks()) EXPECT_EQ(e, kJackEvent);
    EXPECT_EQ(sim::OpenHandleCount(), ExpectedCount(Kept::Handles));
}

}  // namespace
}  // namespace kovra::test
