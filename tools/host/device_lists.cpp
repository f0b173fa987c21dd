#include "host/device_lists.h"

#include <algorithm>

namespace kovra::host {
namespace {

const char* FlowWord(uint32_t flow) { return flow == 0 ? "render" : "capture"; }

const ListedDevice* FindById(const std::vector<ListedDevice>& devices, const std::string& endpointId)
{
    for (const ListedDevice& d : devices)
        if (d.endpointId == endpointId) return &d;
    return nullptr;
}

std::string DefaultOf(const std::vector<ListedDevice>& devices, uint32_t flow, uint32_t role)
{
    for (const ListedDevice& d : devices)
        if (d.flow == flow && (d.defaultRoles & (1u << role))) return DeviceWord(d.flow, d.id);
    return {};
}

}  // namespace

std::string DeviceWord(uint32_t flow, uint32_t id) { return std::string(FlowWord(flow)) + ":" + std::to_string(id); }

std::vector<ListChange> CompareLists(const std::vector<ListedDevice>& before, const std::vector<ListedDevice>& after)
{
    std::vector<ListChange> changes;
    for (const ListedDevice& now : after) {
        const ListedDevice* was = FindById(before, now.endpointId);
        ListChange change;
        change.device = now;
        if (!was) {
            change.kind = ListChange::Kind::Added;
            changes.push_back(change);
        } else if (was->state != now.state) {
            change.kind = ListChange::Kind::State;
            change.fromState = was->state;
            change.toState = now.state;
            changes.push_back(change);
        }
    }
    for (const ListedDevice& was : before) {
        if (FindById(after, was.endpointId)) continue;
        ListChange change;
        change.kind = ListChange::Kind::Removed;
        change.device = was;
        changes.push_back(change);
    }
    for (uint32_t flow : {0u, 1u}) {
        for (uint32_t role = 0; role < kRoleCount; ++role) {
            ListChange change;
            change.kind = ListChange::Kind::Default;
            change.flow = flow;
            change.role = role;
            change.from = DefaultOf(before, flow, role);
            change.to = DefaultOf(after, flow, role);
            // The same device under a new id (a list rebuilt after another device went) is no change of default.
            const ListedDevice* from = nullptr;
            const ListedDevice* to = nullptr;
            for (const ListedDevice& d : before)
                if (d.flow == flow && (d.defaultRoles & (1u << role))) from = &d;
            for (const ListedDevice& d : after)
                if (d.flow == flow && (d.defaultRoles & (1u << role))) to = &d;
            const bool same = from && to ? from->endpointId == to->endpointId : from == to;
            if (!same) changes.push_back(change);
        }
    }
    return changes;
}

std::string DescribeChange(const ListChange& change, const char* (*stateName)(uint32_t))
{
    const std::string device = DeviceWord(change.device.flow, change.device.id) + " " + change.device.friendlyName;
    switch (change.kind) {
    case ListChange::Kind::State:
        return device + ": " + stateName(change.fromState) + " \u2192 " + stateName(change.toState);
    case ListChange::Kind::Added:
        return device + ": listed (" + stateName(change.device.state) + ")";
    case ListChange::Kind::Removed:
        return device + ": no longer listed";
    case ListChange::Kind::Default:
        break;
    }
    return std::string(change.flow == 0 ? "default " : "default-capture ") + kRoleNames[change.role] + ": " +
           (change.from.empty() ? "none" : change.from) + " \u2192 " + (change.to.empty() ? "none" : change.to);
}

}  // namespace kovra::host
