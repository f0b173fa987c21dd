/*
 * Resolves a word to one listed device and turns two snapshots of the lists into printable
 * changes. SelectDevice tries the forms of a word in a fixed order, and each way out of it builds
 * its answer through Found or Refused, so a refusal carries its reason and the candidates.
 * CompareLists matches devices by endpoint id, because ids can shift between snapshots, and
 * DescribeChange words one of its results at a time. Nothing is kept between calls. The helpers
 * pass pointers into the caller's vectors, while the results handed back are copies.
 */
#include "host/device_lists.h"

#include <algorithm>

#include "host/arguments.h"
#include "host/text.h"

namespace kovra::host {
namespace {

// Flow 0 is render; every other value reads as capture.
const char* FlowWord(uint32_t flow) { return flow == 0 ? "render" : "capture"; }

// Exact comparison, unlike the case-folded one in SelectDevice: both sides here come from the
// lists, not from typed text. The pointer lives as long as the vector is left unchanged.
const ListedDevice* FindById(const std::vector<ListedDevice>& devices, const std::string& endpointId)
{
    for (const ListedDevice& d : devices)
        if (d.endpointId == endpointId) return &d;
    return nullptr;
}

// The device word of the role's default, or an empty string when no device of that flow has the
// role's bit set. Role 2 tests mask 4, so defaultRoles 5 means the default for roles 0 and 2.
std::string DefaultOf(const std::vector<ListedDevice>& devices, uint32_t flow, uint32_t role)
{
    for (const ListedDevice& d : devices)
        if (d.flow == flow && (d.defaultRoles & (1u << role))) return DeviceWord(d.flow, d.id);
    return {};
}

// `"render:0 "Speakers", ..."`, or "none".
std::string Candidates(const std::vector<const ListedDevice*>& devices)
{
    std::string text;
    for (const ListedDevice* d : devices)
        text += (text.empty() ? "" : ", ") + DeviceWord(d->flow, d->id) + " \"" + d->friendlyName + "\"";
    return text.empty() ? "none" : text;
}

// A negative flow takes both lists; 0 or 1 keeps one of them, in list order. The pointers refer to
// `lists`, which must outlive them.
std::vector<const ListedDevice*> All(const std::vector<ListedDevice>& lists, int flow = -1)
{
    std::vector<const ListedDevice*> all;
    for (const ListedDevice& d : lists)
        if (flow < 0 || d.flow == static_cast<uint32_t>(flow)) all.push_back(&d);
    return all;
}

// Copies the device, so the selection stays valid after the lists are rebuilt.
Selection Found(const ListedDevice& device)
{
    Selection s;
    s.found = true;
    s.device = device;
    return s;
}

// Leaves `found` false and `device` at its defaults; callers must test `found` before using the
// device.
Selection Refused(std::string message, std::string hint)
{
    Selection s;
    s.message = std::move(message);
    s.hint = std::move(hint);
    return s;
}

}  // namespace

tDeviceIdentifier Identifier(const ListedDevice& device) { return {device.id, device.type, device.flow, device.state}; }

bool NamesADefault(const std::string& word)
{
    // Without a colon, find gives npos and substr takes the whole word. "default:console" gives
    // the head "default", while "defaults" stays whole and is no default form.
    const std::string head = word.substr(0, word.find(':'));
    return head == "default" || head == "default-capture";
}

// The first form that fits decides. A render: or capture: word that matches nothing is refused at
// once and never tried as a name, and the same holds for the default forms.
Selection SelectDevice(const std::vector<ListedDevice>& lists, const std::string& word)
{
    const size_t colon = word.find(':');
    const std::string head = word.substr(0, colon);
    if (colon != std::string::npos && (head == "render" || head == "capture")) {
        const uint32_t flow = head == "render" ? 0 : 1;
        const std::vector<const ListedDevice*> sameFlow = All(lists, static_cast<int>(flow));
        const size_t count = sameFlow.size();
        uint64_t id = 0;
        if (!ParseNumber(word.substr(colon + 1), &id))
            return Refused("\"" + word + "\" is no device: " + head + ": takes a number",
                           count ? head + ":0 to " + head + ":" + std::to_string(count - 1)
                                 : "the " + head + " list is empty");
        // The number is compared with the device's id, not used as an index into the filtered
        // list.
        for (const ListedDevice* d : sameFlow)
            if (d->id == id) return Found(*d);
        return Refused("no device " + word + " (the " + head + " list has " + std::to_string(count) + ")",
                       "one of: " + Candidates(sameFlow));
    }
    if (NamesADefault(word)) {
        const uint32_t flow = head == "default" ? 0 : 1;
        uint32_t role = 0;
        if (colon != std::string::npos) {
            const std::string name = word.substr(colon + 1);
            // kRoleCount marks "not found yet". "default:communications" ends with role 2;
            // "default:" has an empty role name, matches none and is refused.
            role = kRoleCount;
            for (uint32_t r = 0; r < kRoleCount; ++r)
                if (name == kRoleNames[r]) role = r;
            if (role == kRoleCount)
                return Refused("no role \"" + name + "\" in \"" + word + "\"",
                               head + ", " + head + ":console, " + head + ":multimedia or " + head + ":communications");
        }
        for (const ListedDevice& d : lists)
            if (d.flow == flow && (d.defaultRoles & (1u << role))) return Found(d);
        return Refused("no " + std::string(FlowWord(flow)) + " device is the default for " + kRoleNames[role],
                       "one of: " + Candidates(All(lists)));
    }
    // The check for an empty id keeps an empty word from matching a device without an endpoint id.
    for (const ListedDevice& d : lists)
        if (!d.endpointId.empty() && EqualsFolded(d.endpointId, word)) return Found(d);
    std::vector<const ListedDevice*> matches;
    for (const ListedDevice& d : lists) {
        // A full name wins even after prefixes were collected: with "Speakers (USB)" listed before
        // "Speakers", the word "Speakers" first gathers the former, then returns the latter. The
        // empty word is kept out of the prefix test because every name starts with it.
        if (EqualsFolded(d.friendlyName, word)) return Found(d);
        if (!word.empty() && StartsWithFolded(d.friendlyName, word)) matches.push_back(&d);
    }
    if (matches.size() == 1) return Found(*matches[0]);
    if (matches.size() > 1)
        return Refused("\"" + word + "\" names " + std::to_string(matches.size()) + " devices",
                       "one of: " + Candidates(matches));
    return Refused("no device \"" + word + "\"",
                   "render:N, capture:N, an endpoint id, the start of a name, default or default-capture; one of: " +
                       Candidates(All(lists)));
}

std::string DeviceWord(uint32_t flow, uint32_t id) { return std::string(FlowWord(flow)) + ":" + std::to_string(id); }

// Of a device in both snapshots only the state is compared here, so a changed name or id alone
// adds nothing. Defaults are compared separately, since they can move while every state stays the
// same.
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
    // The second pass finds departures, which the pass over `after` cannot see.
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
            // With a default on both sides the endpoint ids decide. Otherwise the pointers are
            // compared: two nulls are equal and give no change, one null means a default was
            // gained or lost.
            const bool same = from && to ? from->endpointId == to->endpointId : from == to;
            if (!same) changes.push_back(change);
        }
    }
    return changes;
}

// `stateName` is called for State and Added only. A Default change leaves `device` at its
// defaults, so the text built from it first is not used in that case.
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
