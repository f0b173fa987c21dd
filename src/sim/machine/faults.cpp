#include "sim/machine/faults.h"

#include <map>
#include <mutex>

namespace sim {
namespace {

struct Rule {
    uint32_t nth = 0;  // 0: every pass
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
};

Plan& ThePlan()
{
    static Plan* plan = new Plan;
    return *plan;
}

}  // namespace

std::optional<int32_t> Checkpoint(const char* name, int32_t defaultCode)
{
    Plan& plan = ThePlan();
    std::lock_guard<std::mutex> hold(plan.lock);
    uint64_t pass = ++plan.passes;
    uint32_t passOfName = ++plan.passesByName[name];
    if (plan.recording) plan.recorded.emplace_back(name);

    std::optional<int32_t> fault;
    if (plan.sweepTarget != 0 && pass == plan.sweepTarget) fault = plan.sweepCode.value_or(defaultCode);
    auto range = plan.rules.equal_range(name);
    for (auto it = range.first; it != range.second && !fault; ++it) {
        if (it->second.nth == 0 || it->second.nth == passOfName) fault = it->second.code.value_or(defaultCode);
    }
    if (fault) plan.lastInjected = name;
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
}

void FaultPlan::FailCall(const std::string& name, uint32_t nth, std::optional<int32_t> code)
{
    Plan& plan = ThePlan();
    std::lock_guard<std::mutex> hold(plan.lock);
    plan.rules.emplace(name, Rule{plan.passesByName[name] + (nth == 0 ? 1 : nth), code});
}

void FaultPlan::FailAlways(const std::string& name, std::optional<int32_t> code)
{
    Plan& plan = ThePlan();
    std::lock_guard<std::mutex> hold(plan.lock);
    plan.rules.emplace(name, Rule{0, code});
}

void FaultPlan::FailNthCheckpoint(uint32_t nth, std::optional<int32_t> code)
{
    Plan& plan = ThePlan();
    std::lock_guard<std::mutex> hold(plan.lock);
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

}  // namespace sim
