// The simulated machine's own actions and the event log.
#include "panel_routes.h"

#include <cstdlib>

namespace kovractl::panel {

using namespace routes;

// ---- the simulated machine ----
Json Handlers::SimState(Context& c, uint32_t state, const char* what)
{
    // Unplug and plug differ only in the state they pass; `what` is the verb that completes the
    // refusal, as in "could not unplug" and the id.
    OnlyFields(c.body, {"endpointId"});
    const std::string id = Endpoint(c);
    uint32_t rc = 0;
    c.api.thread_->Run([&] { rc = c.api.kovra_.KovraSimSetEndpointState(id.c_str(), state); });
    // Sim receives the result before a nonzero one is refused with 422, so failures pass through
    // it as well. The other actions below keep this order.
    Sim(c, "KovraSimSetEndpointState", rc);
    if (rc != 0) Usage(std::string("the machine could not ") + what + " " + id, "pick another endpoint", 422);
    return Answer(c, {{"endpointId", id}, {"state", state}, {"stateName", DeviceStateName(state)}});
}

Json Handlers::SimUnplug(Context& c) { return SimState(c, KOVRA_STATE_UNPLUGGED, "unplug"); }

Json Handlers::SimPlug(Context& c) { return SimState(c, KOVRA_STATE_ACTIVE, "plug in"); }

Json Handlers::SimDefault(Context& c)
{
    OnlyFields(c.body, {"endpointId", "role"});
    const std::string id = Endpoint(c);
    const uint32_t role = Role(c.body);
    // The endpoint's own data flow: render ids begin {0.0.0., capture ids {0.0.1.
    const uint32_t flow = id.rfind("{0.0.1.", 0) == 0 ? 1 : 0;
    uint32_t rc = 0;
    // An id without the capture prefix is sent as flow 0, render, whatever else it holds; an id
    // that fits neither flow is left for the machine to refuse.
    c.api.thread_->Run([&] { rc = c.api.kovra_.KovraSimSetDefaultEndpoint(flow, role, id.c_str()); });
    Sim(c, "KovraSimSetDefaultEndpoint", rc);
    if (rc != 0) Usage("the machine could not make " + id + " the default", "pick an active endpoint", 422);
    return Answer(c, {{"endpointId", id}, {"role", kRoleNames[role]}});
}

Json Handlers::SimPeak(Context& c)
{
    OnlyFields(c.body, {"endpointId", "peak"});
    const std::string id = Endpoint(c);
    // The range is checked on the wider value and then narrowed, so the answer repeats the nearest
    // float to what was asked, the same value the machine was given.
    const float peak = float(Real(c.body, "peak", 0.0, 1.0));
    uint32_t rc = 0;
    c.api.thread_->Run([&] { rc = c.api.kovra_.KovraSimSetPeak(id.c_str(), peak); });
    Sim(c, "KovraSimSetPeak", rc);
    if (rc != 0) Usage("the endpoint " + id + " has no meter", "pick another endpoint", 422);
    return Answer(c, {{"endpointId", id}, {"peak", peak}});
}

Json Handlers::SimTakeover(Context& c)
{
    OnlyFields(c.body, {"endpointId"});
    const std::string id = Endpoint(c);
    uint32_t rc = 0;
    // The flush runs in the same job, straight after the takeover and even when that failed; rc
    // keeps the takeover's own result.
    c.api.thread_->Run([&] {
        rc = c.api.kovra_.KovraSimTakeOverExclusively(id.c_str());
        c.api.kovra_.KovraSimFlush();
    });
    Sim(c, "KovraSimTakeOverExclusively", rc);
    if (rc != 0) Usage("the machine could not take " + id + " over", "pick another endpoint", 422);
    return Answer(c, {{"endpointId", id}});
}

Json Handlers::Log(Context& c)
{
    // Without "after" in the query the reading starts from 0.
    uint64_t after = 0;
    if (auto it = c.query.find("after"); it != c.query.end()) {
        char* end = nullptr;
        const unsigned long long v = std::strtoull(it->second.c_str(), &end, 10);
        // strtoull reports none of these by itself: an empty text gives 0 with nothing left over,
        // "12x" gives 12 and stops at the x, and "-1" wraps to 18446744073709551615. Hence a check
        // for each.
        if (it->second.empty() || *end || it->second[0] == '-') Usage("\"after\" must be a whole number", "e.g. after=0");
        after = v;
    }
    Json entries = Json::array();
    for (const LogEntry& e : c.api.bus_.After(after))
        entries.push_back({{"sequence", e.sequence}, {"kind", e.kind}, {"time", e.at}, {"entry", e.document}});
    return {{"entries", entries}, {"last", c.api.bus_.Last()}};
}

}  // namespace kovractl::panel
