// kovractl info / volume / mute / format / default / enable / disable: one device's endpoint
// controls, each read and written through PropertyControl as a control panel would.
//
//   info DEVICE [--json]                          everything the library tells of the device
//   volume DEVICE [LEVEL | --scalar X] [--channel N] [--clamp]
//                                                 show or set the level (master by default);
//                                                 LEVEL as host/level_forms.h reads it
//   mute DEVICE [on|off|toggle]                   show or set the mute state
//   meter DEVICE [PEAK]                           show the peak meter; with PEAK (0 to 1) the
//                                                 simulated endpoint shows it on every channel
//   format DEVICE [RATE BITS CHANNELS]            show or set the device format
//   default DEVICE [ROLE]                         make it the default (ROLE: console, multimedia,
//                                                 communications; all three when omitted)
//   enable DEVICE, disable DEVICE                 show or hide the endpoint
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "commands.h"
#include "host/device_info.h"
#include "host/level_forms.h"

namespace kovractl {
namespace {

// The device model is the host's (host/device.h); its calls are recorded in the verb's output.
using kovra::host::AnalogPaths;
using kovra::host::Boolean;
using kovra::host::ChannelLevels;
using kovra::host::DefaultRoles;
using kovra::host::Failure;
using kovra::host::Format;
using kovra::host::Hex;
using kovra::host::Indirect;
using kovra::host::kMaster;
using kovra::host::kRoleNames;
using kovra::host::Level;
using kovra::host::LevelForm;
using kovra::host::ParseLevelForm;
using kovra::host::ResolveLevelForm;
using kovra::host::Range;
using kovra::host::ReadFormat;
using kovra::host::Reply;
using kovra::host::RolesText;
using kovra::host::TextOr;
using kovra::host::ValueOr;

// A device of the started library whose calls go into the verb's results.
class Device : public kovra::host::Device {
public:
    // RecordedDevice supplies the host device that does the recording; this class adds no state,
    // only a constructor that takes the library and the identifier.
    Device(KovraLibrary& kovra, const tDeviceIdentifier& device) : kovra::host::Device(RecordedDevice(kovra, device)) {}
};

// Starts the library and finds DEVICE; false after reporting (the exit status is set).
bool OpenDevice(KovraLibrary& kovra, const std::string& text, tDeviceIdentifier* device)
{
    if (!StartLibrary(kovra)) return false;
    // A device that is not found ends the library here, since the callers return at once on false.
    // On true the library stays started, and each caller must reach EndLibrary itself.
    if (!ResolveDevice(kovra, text, device)) {
        EndLibrary(kovra);
        return false;
    }
    Out().Set("device", DeviceJson(kovra, *device));
    return true;
}

}  // namespace

int RunInfo(KovraLibrary& kovra, const Options& options)
{
    // The second word is read only when the list is neither empty nor of size one, so arguments[1]
    // exists.
    if (options.arguments.size() != 1)
        return Out().Usage(options.arguments.empty() ? "info needs a DEVICE" : "\"" + options.arguments[1] + "\" is one word too many",
                           "info render:0");
    tDeviceIdentifier identifier{};
    if (!OpenDevice(kovra, options.arguments[0], &identifier)) return Out().Status();
    Device device(kovra, identifier);

    // Every field is a probe: a device that does not have a control shows that, and info
    // fails only when the device itself cannot be read.
    std::vector<std::pair<std::string, std::string>> lines = {{"device", DeviceWord(identifier)}};
    Json info = Json::object();
    for (const kovra::host::InfoField& f : kovra::host::kInfoFields) {
        Reply r = device.Probe(f.command);
        info[f.key] = r.Ok() ? Json(r.Text()) : Json(nullptr);
        lines.push_back({f.label, TextOr(r)});
    }
    info["type"] = identifier.Type;
    info["typeName"] = DeviceTypeName(identifier.Type);
    info["state"] = identifier.State;
    info["stateName"] = DeviceStateName(identifier.State);
    // Puts type and state after the device line and the first two fields of kInfoFields. The
    // positions are fixed, so that table must keep at least two entries, and reordering it changes
    // what stands above the type. The type goes in first, which makes index 4 the place just after
    // it.
    lines.insert(lines.begin() + 3, {"type", std::to_string(identifier.Type) + " " + DeviceTypeName(identifier.Type)});
    lines.insert(lines.begin() + 4, {"state", DeviceStateName(identifier.State)});
    const Format format = ReadFormat(device, true);
    info["format"] = format.json;
    lines.push_back({"format", format.text});
    std::string text;
    info["volumeRange"] = Range(device, true, &text);
    lines.push_back({"volume range", text});
    info["masterLevel"] = Level(device, kMaster, true, &text);
    lines.push_back({"master level", text});
    info["channelLevels"] = ChannelLevels(device, true, &text);
    lines.push_back({"channel levels", text});
    Reply muted = device.Probe("MuteControl");
    info["muted"] = Boolean(muted);
    // A reply of "0" is not muted and any other text counts as muted; a failed read shows its
    // failure instead of a guess.
    lines.push_back({"muted", muted.Ok() ? (muted.Text() == "0" ? "no" : "yes") : Failure(muted.rc)});
    Reply peak = device.Probe("GetPeakMeter"), channels = device.Probe("GetMeterChannelCount");
    info["peak"] = {{"value", ValueOr(peak)}, {"channels", ValueOr(channels)}};
    lines.push_back({"peak meter", TextOr(peak) + " over " + TextOr(channels) + " channels"});
    info["defaultFor"] = DefaultRoles(device, true);
    lines.push_back({"default for", RolesText(info["defaultFor"])});
    info["analogPaths"] = AnalogPaths(device, &lines);
    // All values have been copied into info and lines by now, so the library can end before
    // anything is printed.
    EndLibrary(kovra);
    for (auto& [key, value] : info.items()) Out().Set(key, value);
    for (const auto& [label, value] : lines) Out().Line("%-18s %s", (label + ":").c_str(), value.c_str());
    return Out().Status();
}

// Works in three stages: sort the words into options and positionals, check them all, then start
// the library, write if a level was given, and read back. Bad input is refused before the device
// is touched. For "render:0 --channel 1 -12.5" the positionals are render:0 and -12.5, and channel
// is 1.
int RunVolume(KovraLibrary& kovra, const Options& options)
{
    std::vector<std::string> positional;
    uint32_t channel = kMaster;
    bool scalar = false, clamp = false;
    const auto& a = options.arguments;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] == "--channel") {
            // The size test comes first, so a[i + 1] is read only when there is such a word. The
            // message makes the same test before it quotes the word.
            if (i + 1 >= a.size() || !ParseU32(a[i + 1], &channel))
                return Out().Usage("--channel needs a channel number" + (i + 1 < a.size() ? ", not \"" + a[i + 1] + "\"" : ""),
                                   "--channel 0 (the first channel)");
            // Skips the channel number, which would otherwise be taken as a positional word.
            ++i;
        } else if (a[i] == "--scalar") {
            scalar = true;
        } else if (a[i] == "--clamp") {
            clamp = true;
        } else if (a[i].rfind("--", 0) == 0) {
            return Out().Usage("no option \"" + a[i] + "\"", "--scalar, --channel N or --clamp");
        } else {
            // Only words that begin with two dashes are options, so a negative level such as -12.5
            // arrives here as a positional.
            positional.push_back(a[i]);
        }
    }
    if (positional.empty()) return Out().Usage("volume needs a DEVICE", "volume render:0");
    if (positional.size() > 2) return Out().Usage("\"" + positional[2] + "\" is one word too many", "volume render:0 -12.5");
    // The number after --scalar is simply the second positional, so it may also stand before the
    // option.
    if (scalar && positional.size() != 2) return Out().Usage("--scalar needs a value X (0 to 1)", "volume render:0 --scalar 0.5");
    float value = 0;
    LevelForm form;
    std::string why;
    if (positional.size() == 2 && scalar && !ParseFloat(positional[1], &value))
        return Out().Usage("not a number: \"" + positional[1] + "\"", "a scalar from 0 to 1, such as 0.5");
    // The level is only parsed at this point. What it comes to in dB may depend on the device, so
    // ResolveLevelForm finishes the work once the device is open.
    if (positional.size() == 2 && !scalar && !ParseLevelForm(positional[1], &form, &why))
        return Out().Usage(why, "volume render:0 -12.5 (dB), 50%, +3, 3dB- or +5% (steps); kovractl help volume");
    tDeviceIdentifier identifier{};
    if (!OpenDevice(kovra, positional[0], &identifier)) return Out().Status();
    Device device(kovra, identifier);
    // Holds its own copy of the channel and hands out the address of a pointer to it, so it must
    // live until the Set below has returned.
    Indirect<uint32_t> selector(channel);
    Out().Set("channel", channel == kMaster ? Json("master") : Json(channel));
    if (positional.size() == 2) {
        // With --clamp a scalar of 1.5 becomes 1 and one of -0.2 becomes 0; without it the value
        // goes to the device as typed. A level in another form gets the clamp flag through
        // ResolveLevelForm instead.
        if (scalar && clamp) value = std::clamp(value, 0.0f, 1.0f);
        // A scalar needs no resolving, and the short circuit skips ResolveLevelForm. If that
        // function returns false nothing is written, but the current level is still shown below.
        if (scalar || ResolveLevelForm(device, channel, form, clamp, &value)) {
            const uint32_t rc =
                device.Set(scalar ? "VolumeScalarControl" : "VolumeControl", &value, sizeof value, selector.Argument());
            // Records the value that was sent, after any clamping, while the printed line also
            // shows the word as the user typed it.
            Out().Set("written", scalar ? Json({{"scalar", value}}) : Json({{"db", value}}));
            Out().Line("set %s %s (%g%s): result %s (%s)", scalar ? "scalar" : "level", positional[1].c_str(), value,
                       scalar ? "" : " dB", Hex(rc).c_str(), ResultMeaning(rc));
        }
    }
    const std::string which = channel == kMaster ? "master" : "channel " + std::to_string(channel);
    // One buffer serves all three reads: each fills it, and it must be printed before the next one
    // overwrites it.
    std::string text;
    // Read from the device after the write, so the output shows the level it reports and not
    // merely the one requested. With a DEVICE alone this is the whole of the verb.
    Out().Set("level", Level(device, channel, false, &text));
    Out().Line("%s: %s", which.c_str(), text.c_str());
    Out().Set("channels", ChannelLevels(device, false, &text));
    Out().Line("channels: %s", text.c_str());
    Out().Set("range", Range(device, false, &text));
    Out().Line("range: %s", text.c_str());
    EndLibrary(kovra);
    return Out().Status();
}

int RunMute(KovraLibrary& kovra, const Options& options)
{
    const auto& a = options.arguments;
    if (a.empty()) return Out().Usage("mute needs a DEVICE", "mute render:0 on");
    if (a.size() > 2) return Out().Usage("\"" + a[2] + "\" is one word too many", "mute render:0 on");
    // The word is checked here in full, so the code below can treat what is neither on nor toggle
    // as off.
    if (a.size() == 2 && a[1] != "on" && a[1] != "off" && a[1] != "toggle")
        return Out().Usage("mute is on, off or toggle, not \"" + a[1] + "\"", "mute render:0 toggle");
    tDeviceIdentifier identifier{};
    if (!OpenDevice(kovra, a[0], &identifier)) return Out().Status();
    Device device(kovra, identifier);
    if (a.size() == 2) {
        // For toggle this 0 is a placeholder; the block below replaces it.
        uint32_t state = a[1] == "on" ? 1 : 0;
        if (a[1] == "toggle") {
            Reply now = device.Get("MuteControl");
            // Without the present state there is nothing to invert, so toggle stops without
            // writing. The comma expression ends the library first and then yields the status that
            // is returned.
            if (!now.Ok()) return EndLibrary(kovra), Out().Status();
            // The opposite of the reply: "0" gives 1, and any other text gives 0.
            state = now.Text() == "0" ? 1 : 0;
        }
        const uint32_t rc = device.Set("MuteControl", &state, sizeof state);
        Out().Line("mute %s: result %s (%s)", a[1].c_str(), Hex(rc).c_str(), ResultMeaning(rc));
    }
    // Read again after a write, and also after one that was refused, so the line shows the
    // device's own state.
    Reply r = device.Get("MuteControl");
    Out().Set("muted", Boolean(r));
    // The temporary string from Failure lives until the end of the whole statement, so its c_str()
    // is still valid while Line prints it.
    Out().Line("muted: %s", r.Ok() ? (r.Text() == "0" ? "off" : "on") : Failure(r.rc).c_str());
    EndLibrary(kovra);
    return Out().Status();
}

int RunMeter(KovraLibrary& kovra, const Options& options)
{
    const auto& a = options.arguments;
    float peak = 0;
    if (a.empty()) return Out().Usage("meter needs a DEVICE", "meter render:0 0.5");
    if (a.size() > 2) return Out().Usage("\"" + a[2] + "\" is one word too many", "meter render:0 0.5");
    // ParseFloat fills peak before the comparisons use it; 0 and 1 themselves are accepted.
    if (a.size() == 2 && (!ParseFloat(a[1], &peak) || peak < 0 || peak > 1))
        return Out().Usage("PEAK is a number from 0 to 1, not \"" + a[1] + "\"", "meter render:0 0.5");
    tDeviceIdentifier identifier{};
    if (!OpenDevice(kovra, a[0], &identifier)) return Out().Status();
    Device device(kovra, identifier);
    if (a.size() == 2) {
        char endpoint[512] = {}, name[1024] = {};
        kovra.KovraSimDeviceEndpoint(identifier.DataFlow, identifier.Id, endpoint, sizeof endpoint, name, sizeof name);
        if (Out().Call("KovraSimSetPeak", kovra.KovraSimSetPeak(endpoint, peak)) != 0)
            Out().Line("the endpoint of %s cannot show the peak %s", a[0].c_str(), a[1].c_str());
    }
    // Read after the optional setting of the peak. A peak that could not be set has been reported
    // by then, and the meter is shown all the same.
    Reply value = device.Get("GetPeakMeter"), channels = device.Get("GetMeterChannelCount");
    Out().Set("peak", ValueOr(value));
    Out().Set("channels", ValueOr(channels));
    Out().Line("peak: %s over %s channels", TextOr(value).c_str(), TextOr(channels).c_str());
    EndLibrary(kovra);
    return Out().Status();
}

int RunFormat(KovraLibrary& kovra, const Options& options)
{
    const auto& a = options.arguments;
    uint32_t values[3] = {};
    if (a.empty()) return Out().Usage("format needs a DEVICE", "format render:0 48000 24 2");
    // One word shows the format and four set it; a part of a format is refused because the three
    // values are written together.
    if (a.size() != 1 && a.size() != 4)
        return Out().Usage("format takes DEVICE, or DEVICE RATE BITS CHANNELS (" + std::to_string(a.size()) + " words given)",
                           "format render:0 48000 24 2");
    // Word i goes to values[i - 1], since word 0 is the DEVICE: 48000 24 2 becomes {48000, 24, 2}.
    // The size test above keeps the index at 2 or less. With one word the loop does not run.
    for (size_t i = 1; i < a.size(); ++i)
        if (!ParseU32(a[i], &values[i - 1]))
            return Out().Usage("\"" + a[i] + "\" is not a number", "format render:0 48000 24 2");
    tDeviceIdentifier identifier{};
    if (!OpenDevice(kovra, a[0], &identifier)) return Out().Status();
    Device device(kovra, identifier);
    if (a.size() == 4) {
        // Passes the whole array of three 32-bit words, 12 bytes, in the order rate, bits,
        // channels. ParseU32 has checked only that they are numbers; whether the format is
        // possible is left to the call's result.
        const uint32_t rc = device.Set("DevFormatControl", values, sizeof values);
        Out().Set("written", {{"sampleRate", values[0]}, {"bits", values[1]}, {"channels", values[2]}});
        Out().Line("set %u Hz, %u bits, %u channels: result %s (%s)", values[0], values[1], values[2], Hex(rc).c_str(),
                   ResultMeaning(rc));
    }
    // The format shown is read back, so after a refused change it is what the device reports and
    // not the requested one.
    const Format format = ReadFormat(device, false);
    Out().Set("format", format.json);
    Out().Line("format: %s", format.text.c_str());
    EndLibrary(kovra);
    return Out().Status();
}

int RunDefault(KovraLibrary& kovra, const Options& options)
{
    const auto& a = options.arguments;
    std::vector<uint32_t> roles;
    if (a.empty()) return Out().Usage("default needs a DEVICE", "default render:1 multimedia");
    if (a.size() > 2) return Out().Usage("\"" + a[2] + "\" is one word too many", "default render:1 multimedia");
    if (a.size() == 2) {
        // A role may be given by name or by number: multimedia and 1 both give role 1. The loop
        // runs over three roles, so kRoleNames needs at least three entries in the order of their
        // numbers.
        for (uint32_t role = 0; role < 3; ++role)
            if (a[1] == kRoleNames[role] || a[1] == std::to_string(role)) roles.push_back(role);
        if (roles.empty()) return Out().Usage("no role \"" + a[1] + "\"", "console, multimedia or communications");
    } else {
        roles = {0, 1, 2};
    }
    tDeviceIdentifier identifier{};
    if (!OpenDevice(kovra, a[0], &identifier)) return Out().Status();
    Device device(kovra, identifier);
    // One call for each role, each with its own result line; a refusal for one role does not keep
    // the others from being tried.
    for (uint32_t role : roles) {
        Indirect<uint32_t> selector(role);
        // There is no value to write: the pointer is null and the size 0, and the role travels in
        // the selector argument.
        const uint32_t rc = device.Set("DefaultDeviceControl", nullptr, 0, selector.Argument());
        Out().Line("default for %s: result %s (%s)", kRoleNames[role], Hex(rc).c_str(), ResultMeaning(rc));
    }
    // Asks the device for its roles afresh, so the last line can differ from the requested ones
    // when a call was refused.
    const Json now = DefaultRoles(device, false);
    Out().Set("defaultFor", now);
    Out().Line("now the default for: %s", RolesText(now).c_str());
    EndLibrary(kovra);
    return Out().Status();
}

namespace {

// The shared body of enable and disable; the flag picks the verb's name for the messages and the
// value that is sent.
int RunVisibility(KovraLibrary& kovra, const Options& options, bool visible)
{
    const char* verb = visible ? "enable" : "disable";
    if (options.arguments.size() != 1)
        return Out().Usage(options.arguments.empty() ? std::string(verb) + " needs a DEVICE"
                                                     : "\"" + options.arguments[1] + "\" is one word too many",
                           std::string(verb) + " render:1");
    tDeviceIdentifier identifier{};
    if (!OpenDevice(kovra, options.arguments[0], &identifier)) return Out().Status();
    Device device(kovra, identifier);
    // The wanted state, 1 or 0, travels as the selector argument and not as a value. Both the Set
    // and the Get below use its address, so it has to outlive them.
    Indirect<uint32_t> value(visible ? 1 : 0);
    const uint32_t rc = device.Set("EndpointEnableControl", nullptr, 0, value.Argument());
    Out().Line("%s: result %s (%s)", verb, Hex(rc).c_str(), ResultMeaning(rc));
    Reply r = device.Get("EndpointEnableControl", value.Argument());
    // Null when the state could not be read, so a failed read is not mistaken for a disabled
    // endpoint. Only the reply "1" counts as active.
    Out().Set("active", r.Ok() ? Json(r.Text() == "1") : Json(nullptr));
    Out().Line("active: %s", r.Ok() ? (r.Text() == "1" ? "yes" : "no") : Failure(r.rc).c_str());
    EndLibrary(kovra);
    return Out().Status();
}

}  // namespace

int RunEnable(KovraLibrary& kovra, const Options& options) { return RunVisibility(kovra, options, true); }
int RunDisable(KovraLibrary& kovra, const Options& options) { return RunVisibility(kovra, options, false); }

}  // namespace kovractl
