// The device lists as a host sees them, and what moved between two looks: a device whose
// state changed, one that came or went, the default device of a role. The library's
// notifications of the system name no device of the lists; comparing the lists does.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kovra::host {

// The roles of a default device, in the library's order (DefaultDeviceControl's argument).
inline constexpr const char* kRoleNames[] = {"console", "multimedia", "communications"};
inline constexpr uint32_t kRoleCount = 3;

struct ListedDevice {
    uint32_t flow = 0, id = 0, type = 0, state = 0;
    std::string endpointId, friendlyName;
    uint32_t defaultRoles = 0;  // bit r: the default of role r
};

// "render:1".
std::string DeviceWord(uint32_t flow, uint32_t id);

struct ListChange {
    enum class Kind { State, Added, Removed, Default } kind = Kind::State;
    // State, Added, Removed: the device (after; before for Removed).
    ListedDevice device;
    uint32_t fromState = 0, toState = 0;
    // Default: the flow and role, and the device word before and after ("" for none).
    uint32_t flow = 0, role = 0;
    std::string from, to;
};

// What differs from `before` to `after`, devices matched by endpoint id: first state
// changes, arrivals and departures in list order, then defaults by flow and role.
std::vector<ListChange> CompareLists(const std::vector<ListedDevice>& before, const std::vector<ListedDevice>& after);

// A change in words: "render:1 Headphones: active → unplugged", "default console: render:0 → render:1"
// ("default-capture ..." for the capture list). `stateName` names a state.
std::string DescribeChange(const ListChange& change, const char* (*stateName)(uint32_t));

}  // namespace kovra::host
