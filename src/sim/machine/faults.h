// Fault injection for the simulated system. Every platform function and every method of a
// simulated object passes a checkpoint named after it ("RegOpenKeyExW",
// "IMMDeviceEnumerator::GetDevice") before it does its work. A test can make the n-th pass
// of one checkpoint, or the n-th pass of any checkpoint (a sweep), fail with a code of its
// choice; the checkpoint then returns that code instead of doing the work. A test can also
// hold every thread that passes a checkpoint until it lets them go, to stop a thread at a
// known point while another one acts.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "machine_format/machine_description.h"  // MachineFailure

namespace sim {

// What a failing checkpoint returns when the plan gives no code of its own: checkpoints
// of HRESULT functions pass E_FAIL, those of Win32 functions ERROR_ACCESS_DENIED, those
// of handle-returning functions 0 (they fail by returning null).
std::optional<int32_t> Checkpoint(const char* name, int32_t defaultCode);
// The same for a call on one object (an endpoint's services, a COM class): the plan's
// rules for `name`, then the machine's failures for `name` on every object or on `target`
// (an endpoint id, a class id as "{XXXXXXXX-...}", a FailureTargetKey; compared ignoring
// case).
std::optional<int32_t> CheckpointOn(const char* name, int32_t defaultCode, const std::string& target);
// The same with the object's keys made only when the machine has failures: `targets()`
// gives them (a std::vector<std::string>), the most specific first; the first one that has
// a failure of `name` answers. On a machine without failures this costs the plan's
// answer and one relaxed read.
template <class Targets>
std::optional<int32_t> CheckpointOnTargets(const char* name, int32_t defaultCode, const Targets& targets);

void SetMachineFailures(std::vector<MachineFailure> failures);
// Whether the machine has any failure (one relaxed read), and its failure of `name` on
// `target` (or on every object).
bool HasMachineFailures();
std::optional<int32_t> MachineFailureOn(const char* name, const std::string& target);

namespace detail {
// The fault plan's answer alone (its rules, sweep and holds), and the machine's failure of
// `name` on every object or on one of `targets`, noted for the trace as an injected fault.
std::optional<int32_t> PlannedFault(const char* name, int32_t defaultCode);
std::optional<int32_t> NotedMachineFailure(const char* name, const std::vector<std::string>& targets);
}  // namespace detail

template <class Targets>
std::optional<int32_t> CheckpointOnTargets(const char* name, int32_t defaultCode, const Targets& targets)
{
    if (auto fault = detail::PlannedFault(name, defaultCode)) return fault;
    if (!HasMachineFailures()) return std::nullopt;
    return detail::NotedMachineFailure(name, targets());
}

class FaultPlan {
public:
    // Forget every rule and every count, and stop recording.
    static void Reset();
    // Fail the `nth` (1-based) pass of checkpoint `name`.
    static void FailCall(const std::string& name, uint32_t nth = 1, std::optional<int32_t> code = {});
    // Fail every pass of checkpoint `name` from now on.
    static void FailAlways(const std::string& name, std::optional<int32_t> code = {});
    // Fail the `nth` (1-based) pass of checkpoint `name`, counted from now, and every pass
    // after it: a call that works a few times and then keeps failing.
    static void FailFrom(const std::string& name, uint32_t nth, std::optional<int32_t> code = {});
    // Hold every thread that passes checkpoint `name` from now on, before the checkpoint
    // answers, until ReleaseHeld (or Reset); with `most`, only the first `most` of them (the
    // later ones pass). The held thread keeps whatever locks its caller holds, so hold only
    // checkpoints that are passed without one.
    static void HoldCall(const std::string& name, uint32_t most = UINT32_MAX);
    // Lets go of the threads held at checkpoint `name` and holds no more there; of every
    // held checkpoint when `name` is empty.
    static void ReleaseHeld(const std::string& name = {});
    // Threads held now; WaitUntilHeld waits (at most `milliseconds`) until at least `count`
    // are, and answers whether they are.
    static uint32_t HeldCount();
    static bool WaitUntilHeld(uint32_t count, uint32_t milliseconds);
    // Fail the `nth` (1-based) pass of any checkpoint, counted from now.
    static void FailNthCheckpoint(uint32_t nth, std::optional<int32_t> code = {});
    // Record the name of every checkpoint passed from now on.
    static void StartRecording();
    static std::vector<std::string> Recorded();
    // Passes of all checkpoints since the last Reset.
    static uint64_t Passes();
    // Name of the checkpoint that an injected fault hit last ("" when none).
    static std::string LastInjected();
};

// Resets the plan when it goes out of scope, so a test cannot leak faults into the next.
struct ScopedFaultPlan {
    ScopedFaultPlan() { FaultPlan::Reset(); }
    ~ScopedFaultPlan() { FaultPlan::Reset(); }
};

// Time spent inside the simulated system's objects, for benchmarks that tell the
// library's own share of a call from the simulated system's. While a thread measures, each
// method that passes SIM_CHECKPOINT_HR counts, from the checkpoint to its return, towards
// that thread's total; a method called from inside another counts once, with the outer
// one. Other threads (the notification thread) are not measured.
class EntryTimer {
public:
    EntryTimer();
    ~EntryTimer();
    EntryTimer(const EntryTimer&) = delete;
    EntryTimer& operator=(const EntryTimer&) = delete;

    // Starts measuring on this thread from zero; Stop ends it.
    static void Start();
    static void Stop();
    // This thread's time inside the simulated system since Start, in nanoseconds, and the
    // number of outermost entries it made.
    static uint64_t Nanoseconds();
    static uint64_t Entries();

private:
    bool outermost_ = false;
    int64_t started_ = 0;
};

}  // namespace sim

#define SIM_CONCAT_INNER_(a, b) a##b
#define SIM_CONCAT_(a, b) SIM_CONCAT_INNER_(a, b)

// Inside an HRESULT function (as its first statements): return the injected code, if any;
// the rest of the function is timed as the simulated system's when a benchmark measures.
// The same for a method of the object `target` names (an expression giving a std::string,
// such as a FailureTargetKey), or of the one `targets` name (a std::vector<std::string>,
// the most specific first); evaluated only when the machine has failures.
#define SIM_CHECKPOINT_HR_ON_ANY(name, targets)                                                       \
    ::sim::EntryTimer SIM_CONCAT_(sim_entry_timer_, __LINE__);                                        \
    do {                                                                                              \
        if (auto sim_fault_ = ::sim::CheckpointOnTargets(name, (int32_t)0x80004005, [&] { return targets; })) \
            return (HRESULT)*sim_fault_;                                                              \
    } while (0)
#define SIM_CHECKPOINT_HR_ON(name, target) SIM_CHECKPOINT_HR_ON_ANY(name, std::vector<std::string>{target})

#define SIM_CHECKPOINT_HR(name)                                                      \
    ::sim::EntryTimer SIM_CONCAT_(sim_entry_timer_, __LINE__);                       \
    do {                                                                             \
        if (auto sim_fault_ = ::sim::Checkpoint(name, (int32_t)0x80004005)) return (HRESULT)*sim_fault_; \
    } while (0)
