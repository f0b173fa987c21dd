// The simulated kernel: events, waits, threads, handles, last error, performance counter.
#include <chrono>
#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "sim/machine/faults.h"
#include "sim/windows/kernel.h"
#include "sim_fixture.h"

namespace {

// A generous wait for what must happen; a wait that must time out uses a short one.
constexpr DWORD kLongWait = 10000;
constexpr DWORD kShortWait = 20;

// Closes every handle it was given when the test ends, so a failed check leaks nothing
// into the following tests.
class Handles {
public:
    ~Handles()
    {
        for (HANDLE h : handles_) platform::CloseHandle(h);
    }
    HANDLE Keep(HANDLE h)
    {
        if (h) handles_.push_back(h);
        return h;
    }
    void Close(HANDLE h)
    {
        std::erase(handles_, h);
        EXPECT_TRUE(platform::CloseHandle(h)) << "error " << platform::GetLastError();
    }

private:
    std::vector<HANDLE> handles_;
};

class KernelTest : public simtest::SimMachineTest {
protected:
    void BuildMachine() override { EmptyMachine(); }
    void TearDown() override
    {
        open_.reset();
        SimMachineTest::TearDown();
    }
    HANDLE NewEvent(bool manualReset, bool initialState, LPCWSTR name = nullptr)
    {
        HANDLE h = open_->Keep(platform::CreateEventW(nullptr, manualReset, initialState, name));
        EXPECT_NE(h, nullptr) << "CreateEventW: error " << platform::GetLastError();
        return h;
    }

    std::unique_ptr<Handles> open_ = std::make_unique<Handles>();
};

TEST_F(KernelTest, EventsFollowTheirResetKind)
{
    struct Case {
        bool manualReset;
        bool initialState;
    };
    for (Case c : {Case{true, false}, Case{true, true}, Case{false, false}, Case{false, true}}) {
        SCOPED_TRACE(testing::Message() << "manualReset " << c.manualReset << " initialState " << c.initialState);
        HANDLE event = NewEvent(c.manualReset, c.initialState);
        const DWORD initially = c.initialState ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
        EXPECT_EQ(platform::WaitForSingleObject(event, 0), initially);
        // A satisfied wait resets an auto-reset event and leaves a manual-reset one signalled.
        const DWORD again = (c.initialState && c.manualReset) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
        EXPECT_EQ(platform::WaitForSingleObject(event, 0), again);

        ASSERT_TRUE(platform::SetEvent(event));
        EXPECT_EQ(platform::WaitForSingleObject(event, kShortWait), WAIT_OBJECT_0);
        EXPECT_EQ(platform::WaitForSingleObject(event, 0), c.manualReset ? WAIT_OBJECT_0 : WAIT_TIMEOUT);

        ASSERT_TRUE(platform::SetEvent(event));
        ASSERT_TRUE(platform::ResetEvent(event));
        EXPECT_EQ(platform::WaitForSingleObject(event, kShortWait), WAIT_TIMEOUT);
    }
}

TEST_F(KernelTest, NamedEventIsSharedByNameIgnoringCase)
{
    platform::SetLastError(ERROR_INVALID_HANDLE);  // stale error that success must clear
    HANDLE first = NewEvent(true, false, WIDE("Global\\KovraKernelTestEvent"));
    EXPECT_EQ(platform::GetLastError(), DWORD(ERROR_SUCCESS));

    // The second create opens the existing event; its own kind and state are ignored.
    HANDLE second = NewEvent(false, true, WIDE("global\\KOVRAKERNELTESTEVENT"));
    EXPECT_EQ(platform::GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    EXPECT_NE(first, second);
    EXPECT_EQ(platform::WaitForSingleObject(first, 0), WAIT_TIMEOUT);

    // "Global\" is its own namespace: the bare name is another event.
    HANDLE local = NewEvent(true, false, WIDE("KovraKernelTestEvent"));
    EXPECT_EQ(platform::GetLastError(), DWORD(ERROR_SUCCESS));
    HANDLE localAgain = open_->Keep(platform::OpenEventW(SYNCHRONIZE, FALSE, WIDE("Local\\kovrakerneltestevent")));
    ASSERT_NE(localAgain, nullptr) << platform::GetLastError();

    ASSERT_TRUE(platform::SetEvent(second));
    EXPECT_EQ(platform::WaitForSingleObject(first, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(sim::IsNamedEventSignalled(WIDE("Global\\KovraKernelTestEvent")));
    EXPECT_FALSE(sim::IsNamedEventSignalled(WIDE("KovraKernelTestEvent")));
    EXPECT_EQ(platform::WaitForSingleObject(localAgain, 0), WAIT_TIMEOUT);

    HANDLE opened = open_->Keep(platform::OpenEventW(EVENT_ALL_ACCESS, FALSE, WIDE("GLOBAL\\KovraKernelTestEvent")));
    ASSERT_NE(opened, nullptr) << platform::GetLastError();
    ASSERT_TRUE(platform::ResetEvent(opened));
    EXPECT_FALSE(sim::IsNamedEventSignalled(WIDE("Global\\KovraKernelTestEvent")));

    // The name goes with the last handle.
    for (HANDLE h : {first, second, opened}) open_->Close(h);
    EXPECT_EQ(platform::OpenEventW(SYNCHRONIZE, FALSE, WIDE("Global\\KovraKernelTestEvent")), nullptr);
    EXPECT_EQ(platform::GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(sim::SignalNamedEvent(WIDE("Global\\KovraKernelTestEvent")));
    (void)local;
}

TEST_F(KernelTest, BadEventNamesAreRejected)
{
    struct Case {
        LPCWSTR name;
        DWORD createError;  // 0: CreateEventW succeeds (an unnamed event)
        DWORD openError;
    };
    const Case cases[] = {
        {WIDE("NoSuchDirectory\\Event"), ERROR_PATH_NOT_FOUND, ERROR_PATH_NOT_FOUND},
        {WIDE("Global\\Nested\\Event"), ERROR_PATH_NOT_FOUND, ERROR_PATH_NOT_FOUND},
        {WIDE(""), 0, ERROR_INVALID_PARAMETER},
        {nullptr, 0, ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name ? platform::ToUtf8(c.name) : std::string("(null)"));
        HANDLE created = open_->Keep(platform::CreateEventW(nullptr, TRUE, FALSE, c.name));
        if (c.createError == 0) {
            EXPECT_NE(created, nullptr);
        } else {
            EXPECT_EQ(created, nullptr);
            EXPECT_EQ(platform::GetLastError(), c.createError);
        }
        EXPECT_EQ(platform::OpenEventW(SYNCHRONIZE, FALSE, c.name), nullptr);
        EXPECT_EQ(platform::GetLastError(), c.openError);
    }
}

TEST_F(KernelTest, OpenedEventHandleHasOnlyTheRightsAskedFor)
{
    NewEvent(true, false, WIDE("KovraKernelTestRights"));
    HANDLE waitOnly = open_->Keep(platform::OpenEventW(SYNCHRONIZE, FALSE, WIDE("KovraKernelTestRights")));
    HANDLE modifyOnly = open_->Keep(platform::OpenEventW(EVENT_MODIFY_STATE, FALSE, WIDE("KovraKernelTestRights")));
    ASSERT_NE(waitOnly, nullptr);
    ASSERT_NE(modifyOnly, nullptr);

    EXPECT_FALSE(platform::SetEvent(waitOnly));
    EXPECT_EQ(platform::GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    EXPECT_EQ(platform::WaitForSingleObject(modifyOnly, 0), WAIT_FAILED);
    EXPECT_EQ(platform::GetLastError(), DWORD(ERROR_ACCESS_DENIED));

    ASSERT_TRUE(platform::SetEvent(modifyOnly));
    EXPECT_EQ(platform::WaitForSingleObject(waitOnly, 0), WAIT_OBJECT_0);
}

TEST_F(KernelTest, SystemNamedEventNeedsNoHandleAndWakesWaiters)
{
    const LPCWSTR name = WIDE("Global\\KovraKernelTestJackEvent");
    ASSERT_TRUE(sim::CreateSystemNamedEvent(name, false, false));
    EXPECT_EQ(sim::OpenHandleCount(), handlesAtStart_);

    HANDLE event = open_->Keep(platform::OpenEventW(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, name));
    ASSERT_NE(event, nullptr) << platform::GetLastError();
    struct Waiter {
        HANDLE event;
        static DWORD WINAPI Run(LPVOID p) { return platform::WaitForSingleObject(static_cast<Waiter*>(p)->event, kLongWait); }
    } waiter{event};
    HANDLE thread = open_->Keep(platform::CreateThread(nullptr, 0, &Waiter::Run, &waiter, 0, nullptr));
    ASSERT_NE(thread, nullptr);

    platform::Sleep(kShortWait);  // most likely the waiter waits by now; either order must work
    EXPECT_TRUE(sim::SignalNamedEvent(WIDE("global\\kovrakerneltestjackevent")));
    ASSERT_EQ(platform::WaitForSingleObject(thread, kLongWait), WAIT_OBJECT_0);
    DWORD result = 0;
    ASSERT_TRUE(platform::GetExitCodeThread(thread, &result));
    EXPECT_EQ(result, WAIT_OBJECT_0);
    // The waiter consumed the signal of the auto-reset event.
    EXPECT_FALSE(sim::IsNamedEventSignalled(name));

    // The event outlives the system's hold while a handle is open, and not after.
    sim::ReleaseSystemNamedEvent(name);
    EXPECT_TRUE(sim::SignalNamedEvent(name));
    open_->Close(event);
    EXPECT_FALSE(sim::SignalNamedEvent(name));
    EXPECT_EQ(platform::OpenEventW(SYNCHRONIZE, FALSE, name), nullptr);
}

TEST_F(KernelTest, WaitForAnyReturnsTheLowestSignalledIndex)
{
    HANDLE events[3] = {NewEvent(false, false), NewEvent(false, false), NewEvent(true, false)};
    EXPECT_EQ(platform::WaitForMultipleObjects(3, events, FALSE, kShortWait), WAIT_TIMEOUT);

    ASSERT_TRUE(platform::SetEvent(events[1]));
    ASSERT_TRUE(platform::SetEvent(events[2]));
    EXPECT_EQ(platform::WaitForMultipleObjects(3, events, FALSE, 0), WAIT_OBJECT_0 + 1);
    // Only the event that satisfied the wait was taken.
    EXPECT_EQ(platform::WaitForMultipleObjects(3, events, FALSE, 0), WAIT_OBJECT_0 + 2);
    EXPECT_EQ(platform::WaitForMultipleObjects(3, events, FALSE, 0), WAIT_OBJECT_0 + 2);
    ASSERT_TRUE(platform::SetEvent(events[0]));
    EXPECT_EQ(platform::WaitForMultipleObjects(3, events, FALSE, INFINITE), WAIT_OBJECT_0);
}

TEST_F(KernelTest, WaitForAllTakesAllOrNothing)
{
    HANDLE events[2] = {NewEvent(false, true), NewEvent(false, false)};
    EXPECT_EQ(platform::WaitForMultipleObjects(2, events, TRUE, kShortWait), WAIT_TIMEOUT);
    // The failed wait left the first auto-reset event signalled.
    EXPECT_EQ(platform::WaitForSingleObject(events[0], 0), WAIT_OBJECT_0);

    // Another thread signals both; the wait ends when both are set, and takes both.
    struct Setter {
        HANDLE* events;
        static DWORD WINAPI Run(LPVOID p)
        {
            HANDLE* events = static_cast<Setter*>(p)->events;
            platform::Sleep(kShortWait);
            platform::SetEvent(events[1]);
            platform::Sleep(kShortWait);
            platform::SetEvent(events[0]);
            return 0;
        }
    } setter{events};
    HANDLE thread = open_->Keep(platform::CreateThread(nullptr, 0, &Setter::Run, &setter, 0, nullptr));
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(platform::WaitForMultipleObjects(2, events, TRUE, kLongWait), WAIT_OBJECT_0);
    EXPECT_EQ(platform::WaitForMultipleObjects(2, events, FALSE, 0), WAIT_TIMEOUT);
    EXPECT_EQ(platform::WaitForSingleObject(thread, kLongWait), WAIT_OBJECT_0);
}

TEST_F(KernelTest, WaitRejectsBadArguments)
{
    HANDLE event = NewEvent(true, true);
    std::vector<HANDLE> tooMany(MAXIMUM_WAIT_OBJECTS + 1, event);
    HANDLE twice[2] = {event, event};
    struct Case {
        const char* what;
        DWORD count;
        const HANDLE* handles;
        BOOL waitAll;
        DWORD error;
    };
    const Case cases[] = {
        {"no handles", 0, &event, FALSE, ERROR_INVALID_PARAMETER},
        {"null array", 1, nullptr, FALSE, ERROR_INVALID_PARAMETER},
        {"more than the maximum", DWORD(tooMany.size()), tooMany.data(), FALSE, ERROR_INVALID_PARAMETER},
        {"one object twice, all", 2, twice, TRUE, ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(platform::WaitForMultipleObjects(c.count, c.handles, c.waitAll, 0), WAIT_FAILED);
        EXPECT_EQ(platform::GetLastError(), c.error);
    }
    // Waiting for any of one object listed twice is fine.
    EXPECT_EQ(platform::WaitForMultipleObjects(2, twice, FALSE, 0), WAIT_OBJECT_0);
}

DWORD WINAPI ReportThreadId(LPVOID p)
{
    *static_cast<DWORD*>(p) = platform::GetCurrentThreadId();
    return 0;
}

struct Gate {
    HANDLE release;
    DWORD exitCode;
};

DWORD WINAPI WaitAtGate(LPVOID p)
{
    auto* gate = static_cast<Gate*>(p);
    platform::WaitForSingleObject(gate->release, kLongWait);
    return gate->exitCode;
}

TEST_F(KernelTest, ThreadRunsTheRoutineAndReportsItsExit)
{
    Gate gate{NewEvent(true, false), 0xC0DE};
    DWORD threadId = 0;
    HANDLE thread = open_->Keep(platform::CreateThread(nullptr, 0, &WaitAtGate, &gate, 0, &threadId));
    ASSERT_NE(thread, nullptr) << platform::GetLastError();
    EXPECT_NE(threadId, 0u);
    EXPECT_NE(threadId, platform::GetCurrentThreadId());

    DWORD exitCode = 0;
    ASSERT_TRUE(platform::GetExitCodeThread(thread, &exitCode));
    EXPECT_EQ(exitCode, DWORD(STILL_ACTIVE));
    EXPECT_EQ(platform::WaitForSingleObject(thread, kShortWait), WAIT_TIMEOUT);

    ASSERT_TRUE(platform::SetEvent(gate.release));
    ASSERT_EQ(platform::WaitForSingleObject(thread, kLongWait), WAIT_OBJECT_0);
    ASSERT_TRUE(platform::GetExitCodeThread(thread, &exitCode));
    EXPECT_EQ(exitCode, 0xC0DEu);
    // A thread handle stays signalled; and the ended thread's handle is still open.
    EXPECT_EQ(platform::WaitForSingleObject(thread, 0), WAIT_OBJECT_0);
    EXPECT_EQ(sim::OpenHandleCount(), handlesAtStart_ + 2);

    // The id the creator got is the one the thread sees; the out-parameter is optional.
    DWORD seen[2] = {};
    DWORD reported = 0;
    HANDLE second = open_->Keep(platform::CreateThread(nullptr, 0, &ReportThreadId, &seen[0], 0, &reported));
    HANDLE third = open_->Keep(platform::CreateThread(nullptr, 0, &ReportThreadId, &seen[1], 0, nullptr));
    ASSERT_NE(second, nullptr);
    ASSERT_NE(third, nullptr);
    ASSERT_EQ(platform::WaitForSingleObject(second, kLongWait), WAIT_OBJECT_0);
    ASSERT_EQ(platform::WaitForSingleObject(third, kLongWait), WAIT_OBJECT_0);
    EXPECT_EQ(seen[0], reported);
    EXPECT_NE(reported, threadId);
    EXPECT_NE(seen[1], 0u);
    EXPECT_NE(seen[1], seen[0]);
}

TEST_F(KernelTest, ThreadOutlivesItsClosedHandle)
{
    Gate gate{NewEvent(true, false), 7};
    HANDLE done = NewEvent(true, false);
    struct Work {
        Gate* gate;
        HANDLE done;
        static DWORD WINAPI Run(LPVOID p)
        {
            auto* work = static_cast<Work*>(p);
            platform::WaitForSingleObject(work->gate->release, kLongWait);
            platform::SetEvent(work->done);
            return 0;
        }
    } work{&gate, done};
    HANDLE thread = platform::CreateThread(nullptr, 0, &Work::Run, &work, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    ASSERT_TRUE(platform::CloseHandle(thread));
    ASSERT_TRUE(platform::SetEvent(gate.release));
    EXPECT_EQ(platform::WaitForSingleObject(done, kLongWait), WAIT_OBJECT_0);
    EXPECT_EQ(sim::OpenHandleCount(), handlesAtStart_ + 2);
}

// TerminateThread ends a simulated thread for every observer at once. The host thread under
// it stays in the wait it was stopped in, as a dead thread would: its routine never goes on,
// and the signal that comes later stays for the threads still alive.
TEST_F(KernelTest, TerminatedThreadCountsAsEndedWithTheGivenCode)
{
    // Both outlive the test: the stopped routine keeps its parameter for good.
    static Gate gate{nullptr, 7};
    static std::atomic<bool> wentOn{false};
    struct Work {
        static DWORD WINAPI Run(LPVOID)
        {
            platform::WaitForSingleObject(gate.release, kLongWait);
            wentOn = true;
            return gate.exitCode;
        }
    };
    gate.release = NewEvent(false, false);  // auto-reset: a wait that takes the signal clears it
    HANDLE thread = open_->Keep(platform::CreateThread(nullptr, 0, &Work::Run, nullptr, 0, nullptr));
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(platform::WaitForSingleObject(thread, kShortWait), WAIT_TIMEOUT);
    ASSERT_TRUE(platform::TerminateThread(thread, 0x7E));
    EXPECT_EQ(platform::WaitForSingleObject(thread, 0), WAIT_OBJECT_0);
    DWORD exitCode = 0;
    ASSERT_TRUE(platform::GetExitCodeThread(thread, &exitCode));
    EXPECT_EQ(exitCode, 0x7Eu);

    ASSERT_TRUE(platform::SetEvent(gate.release));
    platform::Sleep(kShortWait);
    EXPECT_FALSE(wentOn.load());
    EXPECT_EQ(platform::WaitForSingleObject(gate.release, 0), WAIT_OBJECT_0);  // the signal was left

    EXPECT_FALSE(platform::TerminateThread(gate.release, 0));
    EXPECT_EQ(platform::GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

TEST_F(KernelTest, LocalTimeIsTheCalendarTimeOfNow)
{
    // The clock GetLocalTime reads: std::time may read a coarser one that lags a tick behind,
    // so that a second that has just begun would not be there yet.
    const std::time_t before = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    SYSTEMTIME now{};
    platform::GetLocalTime(&now);
    const std::time_t after = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm fields{};
    fields.tm_year = now.wYear - 1900;
    fields.tm_mon = now.wMonth - 1;
    fields.tm_mday = now.wDay;
    fields.tm_hour = now.wHour;
    fields.tm_min = now.wMinute;
    fields.tm_sec = now.wSecond;
    fields.tm_isdst = -1;
    const std::time_t seen = std::mktime(&fields);
    EXPECT_GE(seen, before);
    EXPECT_LE(seen, after);
    EXPECT_EQ(now.wDayOfWeek, fields.tm_wday);  // mktime works the weekday out from the date
    EXPECT_LT(now.wMilliseconds, 1000);
}

TEST_F(KernelTest, CreateThreadRejectsWhatItCannotRun)
{
    EXPECT_EQ(platform::CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
    EXPECT_EQ(platform::GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    DWORD ignored = 0;
    EXPECT_EQ(platform::CreateThread(nullptr, 0, &ReportThreadId, &ignored, CREATE_SUSPENDED, nullptr), nullptr);
    EXPECT_EQ(platform::GetLastError(), DWORD(ERROR_NOT_SUPPORTED));
}

TEST_F(KernelTest, BadHandlesAreRejected)
{
    HANDLE closed = platform::CreateEventW(nullptr, TRUE, TRUE, nullptr);
    ASSERT_TRUE(platform::CloseHandle(closed));
    HANDLE event = NewEvent(true, true);
    DWORD ignored = 0;
    HANDLE thread = open_->Keep(platform::CreateThread(nullptr, 0, &ReportThreadId, &ignored, 0, nullptr));
    ASSERT_EQ(platform::WaitForSingleObject(thread, kLongWait), WAIT_OBJECT_0);

    struct Call {
        const char* what;
        std::function<bool(HANDLE)> fails;  // true when the call failed
    };
    const Call calls[] = {
        {"SetEvent", [](HANDLE h) { return !platform::SetEvent(h); }},
        {"ResetEvent", [](HANDLE h) { return !platform::ResetEvent(h); }},
        {"WaitForSingleObject", [](HANDLE h) { return platform::WaitForSingleObject(h, 0) == WAIT_FAILED; }},
        {"WaitForMultipleObjects",
         [event](HANDLE h) {
             HANDLE both[2] = {event, h};
             return platform::WaitForMultipleObjects(2, both, FALSE, 0) == WAIT_FAILED;
         }},
        {"GetExitCodeThread",
         [](HANDLE h) {
             DWORD code = 0;
             return !platform::GetExitCodeThread(h, &code);
         }},
        {"CloseHandle", [](HANDLE h) { return !platform::CloseHandle(h); }},
    };
    const HANDLE bad[] = {nullptr, INVALID_HANDLE_VALUE, closed, reinterpret_cast<HANDLE>(uintptr_t(0x1234))};
    for (const Call& call : calls) {
        for (HANDLE h : bad) {
            SCOPED_TRACE(testing::Message() << call.what << " on " << h);
            platform::SetLastError(0);
            EXPECT_TRUE(call.fails(h));
            EXPECT_EQ(platform::GetLastError(), DWORD(ERROR_INVALID_HANDLE));
        }
    }
    // A handle of the wrong kind is no better.
    EXPECT_FALSE(platform::SetEvent(thread));
    EXPECT_EQ(platform::GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(platform::GetExitCodeThread(event, &ignored));
    EXPECT_EQ(platform::GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    // Nothing was closed by the failures.
    EXPECT_EQ(platform::WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    EXPECT_EQ(sim::OpenHandleCount(), handlesAtStart_ + 2);
}

TEST_F(KernelTest, LastErrorBelongsToEachThread)
{
    platform::SetLastError(ERROR_NOT_READY);
    struct Probe {
        DWORD startedWith;
        static DWORD WINAPI Run(LPVOID p)
        {
            static_cast<Probe*>(p)->startedWith = platform::GetLastError();
            platform::SetLastError(ERROR_GEN_FAILURE);
            return platform::GetLastError();
        }
    } probe{12345};
    HANDLE thread = open_->Keep(platform::CreateThread(nullptr, 0, &Probe::Run, &probe, 0, nullptr));
    ASSERT_NE(thread, nullptr);
    ASSERT_EQ(platform::WaitForSingleObject(thread, kLongWait), WAIT_OBJECT_0);
    DWORD exitCode = 0;
    ASSERT_TRUE(platform::GetExitCodeThread(thread, &exitCode));
    EXPECT_EQ(exitCode, DWORD(ERROR_GEN_FAILURE));
    EXPECT_EQ(probe.startedWith, DWORD(ERROR_SUCCESS));
    EXPECT_EQ(platform::GetLastError(), DWORD(ERROR_NOT_READY));
}

TEST_F(KernelTest, PerformanceCounterCountsTenMillionPerSecond)
{
    LARGE_INTEGER frequency{};
    ASSERT_TRUE(platform::QueryPerformanceFrequency(&frequency));
    EXPECT_EQ(frequency.QuadPart, 10000000);

    LARGE_INTEGER before{}, after{};
    ASSERT_TRUE(platform::QueryPerformanceCounter(&before));
    platform::Sleep(5);
    ASSERT_TRUE(platform::QueryPerformanceCounter(&after));
    // Sleep lasts at least as long as asked: 5 ms are 50,000 counts at least.
    EXPECT_GE(after.QuadPart - before.QuadPart, 50000);

    EXPECT_FALSE(platform::QueryPerformanceCounter(nullptr));
    EXPECT_FALSE(platform::QueryPerformanceFrequency(nullptr));
}

TEST_F(KernelTest, InjectedFaultsFailTheCallAsWindowsWould)
{
    sim::ScopedFaultPlan plan;
    HANDLE event = NewEvent(true, false);

    // A handle-returning function: null, with the code (or access denied) as last error.
    sim::FaultPlan::FailCall("CreateEventW");
    EXPECT_EQ(platform::CreateEventW(nullptr, TRUE, FALSE, nullptr), nullptr);
    EXPECT_EQ(platform::GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    sim::FaultPlan::FailCall("CreateThread", 1, ERROR_NOT_ENOUGH_MEMORY);
    DWORD ignored = 0;
    EXPECT_EQ(platform::CreateThread(nullptr, 0, &ReportThreadId, &ignored, 0, nullptr), nullptr);
    EXPECT_EQ(platform::GetLastError(), DWORD(ERROR_NOT_ENOUGH_MEMORY));
    EXPECT_EQ(sim::OpenHandleCount(), handlesAtStart_ + 1);

    // A BOOL function: FALSE with the code as last error, and no effect.
    sim::FaultPlan::FailCall("SetEvent", 1, ERROR_NOT_READY);
    EXPECT_FALSE(platform::SetEvent(event));
    EXPECT_EQ(platform::GetLastError(), DWORD(ERROR_NOT_READY));
    EXPECT_EQ(platform::WaitForSingleObject(event, 0), WAIT_TIMEOUT);

    // A wait: WAIT_FAILED even though the event is signalled.
    ASSERT_TRUE(platform::SetEvent(event));
    sim::FaultPlan::FailCall("WaitForSingleObject", 1, ERROR_GEN_FAILURE);
    EXPECT_EQ(platform::WaitForSingleObject(event, 0), WAIT_FAILED);
    EXPECT_EQ(platform::GetLastError(), DWORD(ERROR_GEN_FAILURE));

    // Each fault hit one call only.
    EXPECT_EQ(platform::WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    EXPECT_EQ(sim::FaultPlan::LastInjected(), "WaitForSingleObject");
    HANDLE another = open_->Keep(platform::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    EXPECT_NE(another, nullptr);
}

// A fault that starts at the n-th pass goes on for every pass after it; passes before it
// work, and the counting starts when the rule is armed.
TEST_F(KernelTest, AFaultFromTheNthPassOnFailsThatPassAndEveryLaterOne)
{
    sim::ScopedFaultPlan plan;
    HANDLE event = NewEvent(true, false);
    ASSERT_TRUE(platform::SetEvent(event));  // a pass before the rule is armed
    sim::FaultPlan::FailFrom("SetEvent", 3, ERROR_NOT_READY);
    std::vector<bool> results;
    for (int pass = 0; pass < 6; ++pass) results.push_back(platform::SetEvent(event) != FALSE);
    EXPECT_EQ(results, (std::vector<bool>{true, true, false, false, false, false}));
    EXPECT_EQ(platform::GetLastError(), DWORD(ERROR_NOT_READY));
    // Other checkpoints are not touched, and a Reset ends the rule.
    EXPECT_TRUE(platform::ResetEvent(event));
    sim::FaultPlan::Reset();
    EXPECT_TRUE(platform::SetEvent(event));
}

// A held checkpoint stops every thread that passes it until the test lets them go; the
// call then goes on as usual (and a fault armed for it still hits).
TEST_F(KernelTest, AHeldCheckpointStopsItsCallersUntilReleased)
{
    sim::ScopedFaultPlan plan;
    HANDLE event = NewEvent(true, false);
    sim::FaultPlan::HoldCall("SetEvent");
    std::atomic<int> done{0};
    std::atomic<int> failed{0};
    std::vector<std::thread> threads;
    sim::FaultPlan::FailCall("SetEvent", 2);
    for (int i = 0; i < 2; ++i)
        threads.emplace_back([&] {
            if (!platform::SetEvent(event)) ++failed;
            ++done;
        });
    ASSERT_TRUE(sim::FaultPlan::WaitUntilHeld(2, kLongWait));
    EXPECT_EQ(sim::FaultPlan::HeldCount(), 2u);
    EXPECT_EQ(done.load(), 0);
    EXPECT_EQ(platform::WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    EXPECT_FALSE(sim::FaultPlan::WaitUntilHeld(3, kShortWait));
    sim::FaultPlan::ReleaseHeld("ResetEvent");  // another checkpoint: they stay held
    EXPECT_FALSE(sim::FaultPlan::WaitUntilHeld(3, kShortWait));
    EXPECT_EQ(done.load(), 0);
    sim::FaultPlan::ReleaseHeld("SetEvent");
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(done.load(), 2);
    EXPECT_EQ(failed.load(), 1);
    EXPECT_EQ(sim::FaultPlan::HeldCount(), 0u);
    EXPECT_EQ(platform::WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    // Released for good: a later pass is not held.
    EXPECT_TRUE(platform::SetEvent(event));
}

}  // namespace
