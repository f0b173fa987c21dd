// The device lists as a host sees them, and what moved between two looks: a device whose
// state changed, one that came or went, the default device of a role. The library's
// notifications of the system name no device of the lists; comparing the lists does.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "kovra.h"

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

// The device the host hands the library (GetDeviceById's record).
tDeviceIdentifier Identifier(const ListedDevice& device);

// DEVICE in every form a host takes: render:N or capture:N (a number out of the list's
// range is no device), an endpoint id (any case), a friendly name or the unique start of one
// (case folded), default or default:ROLE (the render default of a role, console when none
// is named), default-capture or default-capture:ROLE (the capture default). When no device
// is found, `message` says why and `hint` names the candidates.
struct Selection {
    bool found = false;
    ListedDevice device;
    std::string message, hint;
};
Selection SelectDevice(const std::vector<ListedDevice>& lists, const std::string& word);
// Whether SelectDevice needs the lists' default roles to find `word` (a default form).
bool NamesADefault(const std::string& word);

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
