// Fault injection for the simulated system. Every platform function and every method of a
// simulated object passes a checkpoint named after it ("RegOpenKeyExW",
// "IMMDeviceEnumerator::GetDevice") before it does its work. A test can make the n-th pass
// of one checkpoint, or the n-th pass of any checkpoint (a sweep), fail with a code of its
// choice; the checkpoint then returns that code instead of doing the work.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim {

// What a failing checkpoint returns when the plan gives no code of its own: checkpoints
// of HRESULT functions pass E_FAIL, those of Win32 functions ERROR_ACCESS_DENIED, those
// of handle-returning functions 0 (they fail by returning null).
std::optional<int32_t> Checkpoint(const char* name, int32_t defaultCode);

class FaultPlan {
public:
    // Forget every rule and every count, and stop recording.
    static void Reset();
    // Fail the `nth` (1-based) pass of checkpoint `name`.
    static void FailCall(const std::string& name, uint32_t nth = 1, std::optional<int32_t> code = {});
    // Fail every pass of checkpoint `name` from now on.
    static void FailAlways(const std::string& name, std::optional<int32_t> code = {});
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

}  // namespace sim

// Inside an HRESULT function: return the injected code, if any.
#define SIM_CHECKPOINT_HR(name)                                                      \
    do {                                                                             \
        if (auto sim_fault_ = ::sim::Checkpoint(name, (int32_t)0x80004005)) return (HRESULT)*sim_fault_; \
    } while (0)
