// kovractl info / volume / mute / format / default / enable / disable: one device's endpoint
// controls, each read and written through PropertyControl as a control panel would.
//
//   info DEVICE [--json]                          everything the library tells of the device
//   volume DEVICE [LEVEL | --scalar X] [--channel N] [--clamp]
//                                                 show or set the level (master by default);
//                                                 LEVEL as level_forms.h reads it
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
#include "device_access.h"
#include "level_forms.h"

namespace kovractl {
namespace {

constexpr uint32_t kMaster = 0xFFFFFFFF;

// A started library and one device of its lists.
class Device {
public:
    Device(KovraLibrary& kovra, const tDeviceIdentifier& device) : kovra_(kovra), device_(device) {}

    // A read; `probe` when a device that does not answer it is no failure (info's fields).
    Reply Get(const char* name, uint64_t argument = 0, bool probe = false) const
    {
        Reply r;
        KovraChar* pointer = r.buffer;
        KovraString wide = KovraText(name);
        r.rc = Out().Call("PropertyControl", kovra_.PropertyControl(&device_, wide.c_str(), &pointer, argument, 0), name,
                          probe);
        return r;
    }
    Reply Probe(const char* name, uint64_t argument = 0) const { return Get(name, argument, true); }
    uint32_t Set(const char* name, const void* value, size_t size, uint64_t argument = 0) const
    {
        alignas(8) KovraChar buffer[512] = {};
        if (value) std::memcpy(buffer, value, size < sizeof buffer ? size : sizeof buffer);
        KovraChar* pointer = buffer;
        KovraString wide = KovraText(name);
        return Out().Call("PropertyControl", kovra_.PropertyControl(&device_, wide.c_str(), &pointer, argument, 1), name);
    }
    const tDeviceIdentifier& Identifier() const { return device_; }
    bool Render() const { return device_.DataFlow == 0; }

private:
    KovraLibrary& kovra_;
    tDeviceIdentifier device_;
};

std::string Hex(uint32_t rc)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", rc);
    return text;
}

// "(result 0x00010004: reading the value failed)" for a failed reply.
std::string Failure(uint32_t rc) { return "(result " + Hex(rc) + ": " + ResultMeaning(rc) + ")"; }

std::string TextOr(const Reply& r) { return r.Ok() ? r.Text() : Failure(r.rc); }

// The answer as a typed JSON value, null when the device did not answer.
Json ValueOr(const Reply& r) { return r.Ok() ? TypedText(r.Text()) : Json(nullptr); }

// Starts the library and finds DEVICE; false after reporting (the exit status is set).
bool OpenDevice(KovraLibrary& kovra, const std::string& text, tDeviceIdentifier* device)
{
    if (!StartLibrary(kovra)) return false;
    if (!ResolveDevice(kovra, text, device)) {
        EndLibrary(kovra);
        return false;
    }
    Out().Set("device", DeviceJson(kovra, *device));
    return true;
}

const char* const kRoleNames[] = {"console", "multimedia", "communications"};

// The roles the device is the default for; nullptr after a failed read.
Json DefaultRoles(const Device& device, bool probe)
{
    Json roles = Json::array();
    for (uint32_t role = 0; role < 3; ++role) {
        Indirect<uint32_t> selector(role);
        Reply r = device.Get("DefaultDeviceControl", selector.Argument(), probe);
        if (!r.Ok()) return nullptr;
        if (r.Text() == "1") roles.push_back(kRoleNames[role]);
    }
    return roles;
}

std::string RolesText(const Json& roles)
{
    if (roles.is_null()) return "(not known)";
    std::string text;
    for (const auto& r : roles) text += (text.empty() ? "" : ", ") + r.get<std::string>();
    return text.empty() ? "none" : text;
}

struct Format {
    Json json;
    std::string text;
};

Format ReadFormat(const Device& device, bool probe)
{
    Reply format = device.Get("DevFormatControl", 0, probe);
    if (!format.Ok()) return {nullptr, Failure(format.rc)};
    Reply valid = device.Probe("DevBitDepthControl");
    Reply mask = device.Probe("DevChanMaskControl");
    Format f;
    f.json = {{"sampleRate", format.Word(0)}, {"bits", format.Word(1)}, {"channels", format.Word(2)}};
    f.text = std::to_string(format.Word(0)) + " Hz, " + std::to_string(format.Word(1)) + "-bit container";
    if (valid.Ok()) {
        f.json["validBits"] = TypedText(valid.Text());
        f.text += " (" + valid.Text() + " valid)";
    }
    f.text += ", " + std::to_string(format.Word(2)) + " channels";
    if (mask.Ok()) {
        const unsigned long m = std::strtoul(mask.Text().c_str(), nullptr, 10);
        f.json["channelMask"] = m;
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%lx", m);
        f.text += std::string(", mask ") + hex;
    }
    return f;
}

// {"db", "scalar"} of a channel (kMaster: the master level); text "-20.25 dB (scalar 0.42)".
Json Level(const Device& device, uint32_t channel, bool probe, std::string* text)
{
    Indirect<uint32_t> selector(channel);
    Reply db = device.Get("VolumeControl", selector.Argument(), probe);
    Reply scalar = device.Get("VolumeScalarControl", selector.Argument(), true);
    Json level = Json::object();
    if (db.Ok()) level["db"] = TypedText(db.Text());
    if (scalar.Ok()) level["scalar"] = TypedText(scalar.Text());
    *text = db.Ok() ? db.Text() + " dB" : Failure(db.rc);
    if (scalar.Ok()) *text += " (scalar " + scalar.Text() + ")";
    return level;
}

Json ChannelLevels(const Device& device, bool probe, std::string* text)
{
    Reply count = device.Get("GetVolumeChannelCount", 0, probe);
    Json levels = Json::array();
    text->clear();
    if (!count.Ok()) {
        *text = Failure(count.rc);
        return nullptr;
    }
    const unsigned long n = std::strtoul(count.Text().c_str(), nullptr, 10);
    for (uint32_t channel = 0; channel < n && channel < 64; ++channel) {
        std::string one;
        levels.push_back(Level(device, channel, probe, &one));
        *text += (text->empty() ? "" : ", ") + one;
    }
    if (text->empty()) *text = "no channels";
    return levels;
}

Json Range(const Device& device, bool probe, std::string* text)
{
    Reply min = device.Get("GetMinVol", 0, probe), max = device.Get("GetMaxVol", 0, probe),
          step = device.Get("GetVolStep", 0, probe);
    *text = TextOr(min) + " .. " + TextOr(max) + " dB, step " + TextOr(step);
    return {{"minDb", ValueOr(min)}, {"maxDb", ValueOr(max)}, {"stepDb", ValueOr(step)}};
}

struct AAPathSelector {
    uint32_t inputType, outputType, channel;
};

// The analog inputs mixed into a render device, or the capture device's own path.
Json AnalogPaths(const Device& device, std::vector<std::pair<std::string, std::string>>* lines)
{
    Json paths = Json::array();
    if (!device.Render()) {
        Indirect<uint32_t> master(kMaster);
        Reply level = device.Probe("AAVolumeControl", master.Argument());
        Reply mute = device.Probe("AAMuteControl");
        if (level.rc == KOVRA_UNSUPPORTED && mute.rc == KOVRA_UNSUPPORTED) return paths;
        paths.push_back({{"level", {{"db", ValueOr(level)}}}, {"muted", mute.Ok() ? Json(mute.Text() != "0") : Json(nullptr)}});
        lines->push_back({"analog path", TextOr(level) + " dB, muted " + TextOr(mute)});
        return paths;
    }
    Reply count = device.Probe("GetAANum");
    if (!count.Ok() || count.Text() == "0") return paths;
    Reply info = device.Probe("GetAAInfo");
    if (!info.Ok()) return paths;
    const unsigned long n = std::strtoul(count.Text().c_str(), nullptr, 10);
    for (unsigned long i = 0; i < n && i < 1024 / 12; ++i) {
        const uint32_t input = info.Word(3 * i), output = info.Word(3 * i + 1);
        Indirect<AAPathSelector> selector({input, output, kMaster});
        Reply level = device.Probe("AAVolumeControlEx", selector.Argument());
        Reply mute = device.Probe("AAMuteControlEx", selector.Argument());
        paths.push_back({{"input", input},
                         {"inputName", DeviceTypeName(input)},
                         {"output", output},
                         {"outputName", DeviceTypeName(output)},
                         {"level", {{"db", ValueOr(level)}}},
                         {"muted", mute.Ok() ? Json(mute.Text() != "0") : Json(nullptr)}});
        lines->push_back({std::string("analog path ") + DeviceTypeName(input) + " -> " + DeviceTypeName(output),
                          TextOr(level) + " dB, muted " + TextOr(mute)});
    }
    return paths;
}

Json Boolean(const Reply& r) { return r.Ok() ? Json(r.Text() != "0") : Json(nullptr); }

}  // namespace

int RunInfo(KovraLibrary& kovra, const Options& options)
{
    if (options.arguments.size() != 1)
        return Out().Usage(options.arguments.empty() ? "info needs a DEVICE" : "\"" + options.arguments[1] + "\" is one word too many",
                           "info render:0");
    tDeviceIdentifier identifier{};
    if (!OpenDevice(kovra, options.arguments[0], &identifier)) return Out().Status();
    Device device(kovra, identifier);

    // Every field is a probe: a device that does not have a control shows that, and info
    // fails only when the device itself cannot be read.
    struct TextField {
        const char* label;
        const char* key;
        const char* command;
    };
    static const TextField kTextFields[] = {
        {"name", "friendlyName", "GetDeviceFriendlyName"}, {"description", "description", "GetDeviceDesc"},
        {"endpoint id", "endpointId", "GetExtraInfo"},      {"instance id", "instanceId", "GetDeviceID"},
        {"symbolic link", "symbolicLink", "GetSymbolicLink"}, {"codec", "codec", "GetAudioCodecName"},
        {"driver version", "driverVersion", "GetDriverVer"}, {"hardware revision", "hardwareRevision", "GetFirmwareVer"},
        {"DirectX", "directX", "GetDirectXVer"},
    };
    std::vector<std::pair<std::string, std::string>> lines = {{"device", DeviceWord(identifier)}};
    Json info = Json::object();
    for (const TextField& f : kTextFields) {
        Reply r = device.Probe(f.command);
        info[f.key] = r.Ok() ? Json(r.Text()) : Json(nullptr);
        lines.push_back({f.label, TextOr(r)});
    }
    info["type"] = identifier.Type;
    info["typeName"] = DeviceTypeName(identifier.Type);
    info["state"] = identifier.State;
    info["stateName"] = DeviceStateName(identifier.State);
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
    lines.push_back({"muted", muted.Ok() ? (muted.Text() == "0" ? "no" : "yes") : Failure(muted.rc)});
    Reply peak = device.Probe("GetPeakMeter"), channels = device.Probe("GetMeterChannelCount");
    info["peak"] = {{"value", ValueOr(peak)}, {"channels", ValueOr(channels)}};
    lines.push_back({"peak meter", TextOr(peak) + " over " + TextOr(channels) + " channels"});
    info["defaultFor"] = DefaultRoles(device, true);
    lines.push_back({"default for", RolesText(info["defaultFor"])});
    info["analogPaths"] = AnalogPaths(device, &lines);
    EndLibrary(kovra);
    for (auto& [key, value] : info.items()) Out().Set(key, value);
    for (const auto& [label, value] : lines) Out().Line("%-18s %s", (label + ":").c_str(), value.c_str());
    return Out().Status();
}

namespace {

// The level in dB that `form` asks of a channel: a share or a step reads the range and the
// level now. False after a failed read (recorded in the results).
bool ResolveLevelForm(const Device& device, uint32_t channel, const LevelForm& form, bool clamp, float* level)
{
    double min = 0, max = 0, now = 0;
    if (form.kind != LevelForm::Kind::Db || clamp) {
        Reply lo = device.Get("GetMinVol"), hi = device.Get("GetMaxVol");
        if (!lo.Ok() || !hi.Ok()) return false;
        min = std::strtod(lo.Text().c_str(), nullptr);
        max = std::strtod(hi.Text().c_str(), nullptr);
    }
    if (form.Step()) {
        Indirect<uint32_t> selector(channel);
        Reply current = device.Get("VolumeControl", selector.Argument());
        if (!current.Ok()) return false;
        now = std::strtod(current.Text().c_str(), nullptr);
    }
    *level = static_cast<float>(TargetLevel(form, min, max, now, clamp));
    return true;
}

}  // namespace

int RunVolume(KovraLibrary& kovra, const Options& options)
{
    std::vector<std::string> positional;
    uint32_t channel = kMaster;
    bool scalar = false, clamp = false;
    const auto& a = options.arguments;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] == "--channel") {
            if (i + 1 >= a.size() || !ParseU32(a[i + 1], &channel))
                return Out().Usage("--channel needs a channel number" + (i + 1 < a.size() ? ", not \"" + a[i + 1] + "\"" : ""),
                                   "--channel 0 (the first channel)");
            ++i;
        } else if (a[i] == "--scalar") {
            scalar = true;
        } else if (a[i] == "--clamp") {
            clamp = true;
        } else if (a[i].rfind("--", 0) == 0) {
            return Out().Usage("no option \"" + a[i] + "\"", "--scalar, --channel N or --clamp");
        } else {
            positional.push_back(a[i]);
        }
    }
    if (positional.empty()) return Out().Usage("volume needs a DEVICE", "volume render:0");
    if (positional.size() > 2) return Out().Usage("\"" + positional[2] + "\" is one word too many", "volume render:0 -12.5");
    if (scalar && positional.size() != 2) return Out().Usage("--scalar needs a value X (0 to 1)", "volume render:0 --scalar 0.5");
    float value = 0;
    LevelForm form;
    std::string why;
    if (positional.size() == 2 && scalar && !ParseFloat(positional[1], &value))
        return Out().Usage("not a number: \"" + positional[1] + "\"", "a scalar from 0 to 1, such as 0.5");
    if (positional.size() == 2 && !scalar && !ParseLevelForm(positional[1], &form, &why))
        return Out().Usage(why, "volume render:0 -12.5 (dB), 50%, 3+ or 3dB- (steps); kovractl help volume");
    tDeviceIdentifier identifier{};
    if (!OpenDevice(kovra, positional[0], &identifier)) return Out().Status();
    Device device(kovra, identifier);
    Indirect<uint32_t> selector(channel);
    Out().Set("channel", channel == kMaster ? Json("master") : Json(channel));
    if (positional.size() == 2) {
        if (scalar && clamp) value = std::clamp(value, 0.0f, 1.0f);
        if (scalar || ResolveLevelForm(device, channel, form, clamp, &value)) {
            const uint32_t rc =
                device.Set(scalar ? "VolumeScalarControl" : "VolumeControl", &value, sizeof value, selector.Argument());
            Out().Set("written", scalar ? Json({{"scalar", value}}) : Json({{"db", value}}));
            Out().Line("set %s %s (%g%s): result %s (%s)", scalar ? "scalar" : "level", positional[1].c_str(), value,
                       scalar ? "" : " dB", Hex(rc).c_str(), ResultMeaning(rc));
        }
    }
    const std::string which = channel == kMaster ? "master" : "channel " + std::to_string(channel);
    std::string text;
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
    if (a.size() == 2 && a[1] != "on" && a[1] != "off" && a[1] != "toggle")
        return Out().Usage("mute is on, off or toggle, not \"" + a[1] + "\"", "mute render:0 toggle");
    tDeviceIdentifier identifier{};
    if (!OpenDevice(kovra, a[0], &identifier)) return Out().Status();
    Device device(kovra, identifier);
    if (a.size() == 2) {
        uint32_t state = a[1] == "on" ? 1 : 0;
        if (a[1] == "toggle") {
            Reply now = device.Get("MuteControl");
            if (!now.Ok()) return EndLibrary(kovra), Out().Status();
            state = now.Text() == "0" ? 1 : 0;
        }
        const uint32_t rc = device.Set("MuteControl", &state, sizeof state);
        Out().Line("mute %s: result %s (%s)", a[1].c_str(), Hex(rc).c_str(), ResultMeaning(rc));
    }
    Reply r = device.Get("MuteControl");
    Out().Set("muted", Boolean(r));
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
    if (a.size() != 1 && a.size() != 4)
        return Out().Usage("format takes DEVICE, or DEVICE RATE BITS CHANNELS (" + std::to_string(a.size()) + " words given)",
                           "format render:0 48000 24 2");
    for (size_t i = 1; i < a.size(); ++i)
        if (!ParseU32(a[i], &values[i - 1]))
            return Out().Usage("\"" + a[i] + "\" is not a number", "format render:0 48000 24 2");
    tDeviceIdentifier identifier{};
    if (!OpenDevice(kovra, a[0], &identifier)) return Out().Status();
    Device device(kovra, identifier);
    if (a.size() == 4) {
        const uint32_t rc = device.Set("DevFormatControl", values, sizeof values);
        Out().Set("written", {{"sampleRate", values[0]}, {"bits", values[1]}, {"channels", values[2]}});
        Out().Line("set %u Hz, %u bits, %u channels: result %s (%s)", values[0], values[1], values[2], Hex(rc).c_str(),
                   ResultMeaning(rc));
    }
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
        for (uint32_t role = 0; role < 3; ++role)
            if (a[1] == kRoleNames[role] || a[1] == std::to_string(role)) roles.push_back(role);
        if (roles.empty()) return Out().Usage("no role \"" + a[1] + "\"", "console, multimedia or communications");
    } else {
        roles = {0, 1, 2};
    }
    tDeviceIdentifier identifier{};
    if (!OpenDevice(kovra, a[0], &identifier)) return Out().Status();
    Device device(kovra, identifier);
    for (uint32_t role : roles) {
        Indirect<uint32_t> selector(role);
        const uint32_t rc = device.Set("DefaultDeviceControl", nullptr, 0, selector.Argument());
        Out().Line("default for %s: result %s (%s)", kRoleNames[role], Hex(rc).c_str(), ResultMeaning(rc));
    }
    const Json now = DefaultRoles(device, false);
    Out().Set("defaultFor", now);
    Out().Line("now the default for: %s", RolesText(now).c_str());
    EndLibrary(kovra);
    return Out().Status();
}

namespace {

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
    Indirect<uint32_t> value(visible ? 1 : 0);
    const uint32_t rc = device.Set("EndpointEnableControl", nullptr, 0, value.Argument());
    Out().Line("%s: result %s (%s)", verb, Hex(rc).c_str(), ResultMeaning(rc));
    Reply r = device.Get("EndpointEnableControl", value.Argument());
    Out().Set("active", r.Ok() ? Json(r.Text() == "1") : Json(nullptr));
    Out().Line("active: %s", r.Ok() ? (r.Text() == "1" ? "yes" : "no") : Failure(r.rc).c_str());
    EndLibrary(kovra);
    return Out().Status();
}

}  // namespace

int RunEnable(KovraLibrary& kovra, const Options& options) { return RunVisibility(kovra, options, true); }
int RunDisable(KovraLibrary& kovra, const Options& options) { return RunVisibility(kovra, options, false); }

}  // namespace kovractl
