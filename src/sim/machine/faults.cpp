/*
 * Decides at a named checkpoint whether the call fails, and with which code. The test's plan
 * (holds, sweep, rules) is asked first, then the failures listed in the machine's description; the
 * first code found is noted for the trace and returned. Both sources are process-wide, each behind
 * its own mutex, and the plan's running counts are what turn "the nth from now" into a fixed pass
 * number. A separate clock, one for each thread, sums the time spent in outermost timed entries
 * and shares nothing with the plan.
 */
#include "sim/machine/faults.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

#include "platform/failed_call.h"

namespace sim {
namespace {

// `nth` is absolute: it is compared with the passes of the name since Reset, so whoever adds a
// rule "from now" first adds the present count.
struct Rule {
    uint32_t nth = 0;  // 0: every pass
    bool onward = false;  // every pass from the nth on
    // Empty means the default code that the checkpoint itself passes in.
    std::optional<int32_t> code;
};

struct Plan {
    std::mutex lock;
    std::multimap<std::string, Rule> rules;
    std::map<std::string, uint32_t> passesByName;
    uint64_t passes = 0;
    uint64_t sweepTarget = 0;  // absolute pass number to fail; 0 for none
    std::optional<int32_t> sweepCode;
    bool recording = false;
    std::vector<std::string> recorded;
    std::string lastInjected;
    // A name stays in the map until it is released. A value of 0 lets newcomers pass, while
    // threads already held there go on waiting.
    std::map<std::string, uint32_t> held;  // checkpoints that hold their threads: how many more
    uint32_t heldNow = 0;
    std::condition_variable heldChanged;
};

Plan& ThePlan()
{
    // Never deleted, so a thread that passes a checkpoint while the process exits still finds a
    // live plan.
    static Plan* plan = new Plan;
    return *plan;
}

// The machine's own failures, each with the key of its object (FailureTargetKeyOf; empty
// for every object). `any` lets a checkpoint of a machine without failures pass with one
// relaxed read.
struct DescribedFailures {
    struct Entry {
        std::string call;
        std::string target;
        int32_t code = 0;
    };
    std::atomic<bool> any{false};
    std::mutex lock;
    std::vector<Entry> list;
};

DescribedFailures& TheFailures()
{
    static DescribedFailures* failures = new DescribedFailures;
    return *failures;
}

bool SameIgnoringCase(const std::string& a, const std::string& b)
{
    // std::tolower is undefined for negative values, hence the casts for characters above 127.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The machine's failure of `name` on every object, or on the first of `targets` that has one.
std::optional<int32_t> DescribedFailure(const char* name, const std::string* targets, size_t count)
{
    DescribedFailures& failures = TheFailures();
    if (!failures.any.load(std::memory_order_relaxed)) return std::nullopt;
    std::lock_guard<std::mutex> hold(failures.lock);
    // A failure meant for every object wins over one for a named target, wherever the two stand in
    // the list.
    for (const DescribedFailures::Entry& failure : failures.list)
        if (failure.call == name && failure.target.empty()) return failure.code;
    // The targets form the outer loop, so their order decides and not the list's: a match on
    // targets[0] beats an earlier entry that matches targets[1].
    for (size_t i = 0; i < count; ++i)
        for (const DescribedFailures::Entry& failure : failures.list)
            if (failure.call == name && SameIgnoringCase(failure.target, targets[i])) return failure.code;
    return std::nullopt;
}

// What the library's trace names as the call that failed: the code as an HRESULT (Win32
// errors as HRESULT_FROM_WIN32; a failed handle, 0, as E_FAIL).
void NoteInjected(const char* name, int32_t fault)
{
    // Positive codes are Win32 errors: 5 becomes 0x80070005. Negative ones already are HRESULTs.
    // Only the trace sees the converted value; the caller gets the code unchanged.
    platform::NoteFailedCall(name, fault > 0 ? platform::HResultOfWin32(uint32_t(fault))
                                   : fault == 0 ? int32_t(0x80004005) : fault);
}

// A failure the machine describes is noted as an injected one is.
std::optional<int32_t> Noted(const char* name, std::optional<int32_t> fault)
{
    if (fault) NoteInjected(name, *fault);
    return fault;
}

}  // namespace

void SetMachineFailures(std::vector<MachineFailure> list)
{
    // The keys are made before the lock is taken, so a checkpoint waits for no more than the swap
    // of the list.
    std::vector<DescribedFailures::Entry> entries;
    for (const MachineFailure& failure : list) entries.push_back({failure.call, FailureTargetKeyOf(failure), failure.code});
    DescribedFailures& failures = TheFailures();
    std::lock_guard<std::mutex> hold(failures.lock);
    failures.list = std::move(entries);
    failures.any.store(!failures.list.empty(), std::memory_order_relaxed);
}

bool HasMachineFailures() { return TheFailures().any.load(std::memory_order_relaxed); }

std::optional<int32_t> MachineFailureOn(const char* name, const std::string& target)
{
    return DescribedFailure(name, &target, 1);
}

std::optional<int32_t> CheckpointOn(const char* name, int32_t defaultCode, const std::string& target)
{
    if (auto fault = Checkpoint(name, defaultCode)) return fault;
    return Noted(name, DescribedFailure(name, &target, 1));
}

std::optional<int32_t> Checkpoint(const char* name, int32_t defaultCode)
{
    // No targets are passed on, so a failure tied to one object cannot answer here; CheckpointOn
    // is needed for that.
    if (auto fault = detail::PlannedFault(name, defaultCode)) return fault;
    return Noted(name, DescribedFailure(name, nullptr, 0));
}

std::optional<int32_t> detail::NotedMachineFailure(const char* name, const std::vector<std::string>& targets)
{
    return Noted(name, DescribedFailure(name, targets.data(), targets.size()));
}

// The order is hold, count, record, decide. A held thread is counted only once it is let go, so
// rules added while it waits still apply to it.
std::optional<int32_t> detail::PlannedFault(const char* name, int32_t defaultCode)
{
    Plan& plan = ThePlan();
    std::unique_lock<std::mutex> hold(plan.lock);
    auto holding = plan.held.find(name);
    if (holding != plan.held.end() && holding->second > 0) {
        --holding->second;
        ++plan.heldNow;
        plan.heldChanged.notify_all();
        // The wait ends when the name leaves the map, not when its number reaches 0. It gives up
        // the lock meanwhile, so other threads can pass checkpoints and release this one.
        plan.heldChanged.wait(hold, [&] { return plan.held.count(name) == 0; });
        --plan.heldNow;
        plan.heldChanged.notify_all();
    }
    uint64_t pass = ++plan.passes;
    uint32_t passOfName = ++plan.passesByName[name];
    if (plan.recording) plan.recorded.emplace_back(name);

    std::optional<int32_t> fault;
    // The sweep comes before the rules, so its code wins when both hit the same pass.
    if (plan.sweepTarget != 0 && pass == plan.sweepTarget) fault = plan.sweepCode.value_or(defaultCode);
    auto range = plan.rules.equal_range(name);
    // Rules of one name are tried in the order they were added, and the first match ends the loop.
    for (auto it = range.first; it != range.second && !fault; ++it) {
        const Rule& rule = it->second;
        // With nth 3, only pass 3 fails; with `onward` as well, passes 3, 4, 5 and so on do.
        if (rule.nth == 0 || rule.nth == passOfName || (rule.onward && passOfName > rule.nth))
            fault = rule.code.value_or(defaultCode);
    }
    if (fault) {
        plan.lastInjected = name;
        // The trace is told with the lock released, so nothing it runs can block on the plan.
        hold.unlock();
        NoteInjected(name, *fault);
    }
    return fault;
}

void FaultPlan::Reset()
{
    Plan& plan = ThePlan();
    std::lock_guard<std::mutex> hold(plan.lock);
    plan.rules.clear();
    plan.passesByName.clear();
    plan.passes = 0;
    plan.sweepTarget = 0;
    plan.sweepCode.reset();
    plan.recording = false;
    plan.recorded.clear();
    plan.lastInjected.clear();
    // This lets the held threads go. heldNow is not zeroed, because each of them still lowers it
    // on waking.
    plan.held.clear();
    plan.heldChanged.notify_all();
}

void FaultPlan::FailCall(const std::string& name, uint32_t nth, std::optional<int32_t> code)
{
    Plan& plan = ThePlan();
    std::lock_guard<std::mutex> hold(plan.lock);
    // After 4 passes of the name, nth 2 is stored as 6. An nth of 0 is taken as 1, since a stored
    // 0 would mean every pass.
    plan.rules.emplace(name, Rule{plan.passesByName[name] + (nth == 0 ? 1 : nth), false, code});
}

void FaultPlan::FailAlways(const std::string& name, std::optional<int32_t> code)
{
    Plan& plan = ThePlan();
    std::lock_guard<std::mutex> hold(plan.lock);
    plan.rules.emplace(name, Rule{0, false, code});
}

void FaultPlan::FailFrom(const std::string& name, uint32_t nth, std::optional<int32_t> code)
{
    Plan& plan = ThePlan();
    std::lock_guard<std::mutex> hold(plan.lock);
    plan.rules.emplace(name, Rule{plan.passesByName[name] + (nth == 0 ? 1 : nth), true, code});
}

void FaultPlan::HoldCall(const std::string& name, uint32_t most)
{
    Plan& plan = ThePlan();
    std::lock_guard<std::mutex> hold(plan.lock);
    // Calling this again for the same name sets a new limit instead of adding to the old one.
    plan.held[name] = most;
}

void FaultPlan::ReleaseHeld(const std::string& name)
{
    Plan& plan = ThePlan();
    std::lock_guard<std::mutex> hold(plan.lock);
    if (name.empty())
        plan.held.clear();
    else
        plan.held.erase(name);
    // Every waiting thread wakes and looks for its own name; those held at names still in the map
    // wait again.
    plan.heldChanged.notify_all();
}

uint32_t FaultPlan::HeldCount()
{
    Plan& plan = ThePlan();
    std::lock_guard<std::mutex> hold(plan.lock);
    return plan.heldNow;
}

bool FaultPlan::WaitUntilHeld(uint32_t count, uint32_t milliseconds)
{
    Plan& plan = ThePlan();
    std::unique_lock<std::mutex> hold(plan.lock);
    return plan.heldChanged.wait_for(hold, std::chrono::milliseconds(milliseconds),
                                     [&] { return plan.heldNow >= count; });
}

void FaultPlan::FailNthCheckpoint(uint32_t nth, std::optional<int32_t> code)
{
    Plan& plan = ThePlan();
    std::lock_guard<std::mutex> hold(plan.lock);
    // After 10 passes, nth 3 fails pass 13. With nth 0 the target is a pass already gone by, so
    // nothing fails.
    plan.sweepTarget = plan.passes + nth;
    plan.sweepCode = code;
}

void FaultPlan::StartRecording()
{
    Plan& plan = ThePlan();
    std::lock_guard<std::mutex> hold(plan.lock);
    plan.recording = true;
    plan.recorded.clear();
}

std::vector<std::string> FaultPlan::Recorded()
{
    Plan& plan = ThePlan();
    std::lock_guard<std::mutex> hold(plan.lock);
    return plan.recorded;
}

uint64_t FaultPlan::Passes()
{
    Plan& plan = ThePlan();
    std::lock_guard<std::mutex> hold(plan.lock);
    return plan.passes;
}

std::string FaultPlan::LastInjected()
{
    Plan& plan = ThePlan();
    std::lock_guard<std::mutex> hold(plan.lock);
    return plan.lastInjected;
}

namespace {

struct EntryClock {
    bool measuring = false;
    int depth = 0;
    uint64_t nanoseconds = 0;
    uint64_t entries = 0;
};

thread_local EntryClock t_entryClock;

int64_t NowNanoseconds()
{
    // The steady clock does not jump when the system time is set, so a difference of two readings
    // is never negative.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

EntryTimer::EntryTimer()
{
    EntryClock& clock = t_entryClock;
    if (!clock.measuring) return;
    // The outermost timer finds depth 0 and takes the time; one nested in it finds 1 and only
    // raises the depth.
    if (clock.depth++ == 0) {
        outermost_ = true;
        started_ = NowNanoseconds();
    }
}

EntryTimer::~EntryTimer()
{
    EntryClock& clock = t_entryClock;
    if (!clock.measuring || clock.depth == 0) return;  // measuring started or stopped inside
    --clock.depth;
    if (outermost_) {
        clock.nanoseconds += uint64_t(NowNanoseconds() - started_);
        ++clock.entries;
    }
}

void EntryTimer::Start() { t_entryClock = EntryClock{true, 0, 0, 0}; }
// The totals stay readable after this, until the next Start clears them.
void EntryTimer::Stop() { t_entryClock.measuring = false; }
uint64_t EntryTimer::Nanoseconds() { return t_entryClock.nanoseconds; }
uint64_t EntryTimer::Entries() { return t_entryClock.entries; }

}  // namespace sim
