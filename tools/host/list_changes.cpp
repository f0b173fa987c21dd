/*
 * Writes one change of the device lists as a JSON object: a default change is returned early with
 * its role and device words, while the other kinds carry a device object, to which a state change
 * adds both state names.
 */
#include "host/list_changes.h"

namespace kovra::host {

Json ChangeJson(const ListChange& c)
{
    // Indexed by the enum's value, so the order must follow ListChange::Kind.
    static const char* const kKinds[] = {"state", "listed", "unlisted", "default"};
    Json change = {{"kind", kKinds[static_cast<int>(c.kind)]}, {"text", DescribeChange(c, DeviceStateName)}};
    if (c.kind == ListChange::Kind::Default) {
        change["flow"] = FlowName(c.flow);
        change["role"] = kRoleNames[c.role];
        change["from"] = c.from.empty() ? Json(nullptr) : Json(c.from);
        change["to"] = c.to.empty() ? Json(nullptr) : Json(c.to);
        return change;
    }
    change["device"] = {{"flow", FlowName(c.device.flow)}, {"id", c.device.id}, {"name", DeviceWord(c.device.flow, c.device.id)},
                        {"endpointId", c.device.endpointId}, {"friendlyName", c.device.friendlyName}};
    if (c.kind == ListChange::Kind::State) {
        change["from"] = DeviceStateName(c.fromState);
        change["to"] = DeviceStateName(c.toState);
    }
    return change;
}

}  // namespace kovra::host
