// The profile document: its keys, its values, and a reader that names the line of what it
// refuses. See profile_format.h and docs/profile-format.md.
#include "host/profile_format.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "host/device_lists.h"
#include "reference/command_reference.h"

namespace kovra::host {

namespace {

namespace ref = kovra::reference;

// Commands of the reference that are no setting of their own for a profile: the format's
// parts (kept as "format"), the mute (kept as "mute"), a meter, a switch of the library's
// event delivery, a command whose set reads nothing, and the hook switches, which belong to
// no device.
const char* const kNotFeatures[] = {
    "MuteControl",        "AAMuteControl",       "DevFormatControl", "DevChannelNumControl", "DevSampleRateControl",
    "DevBitDepthControl", "DevChanMaskControl",  "SpectrumControl",  "EnableDriverEventCallback",
    "ADCSelectorControl", "EXControl",           "GFSControl",
};
// Feature commands read and written with the selector word 0 (their value; words 1 and up
// are their limits).
const char* const kWordFeatures[] = {"BoostControl", "HPAmplifierControl", "DeviceSpecificControl",
                                     "OutputTerminalTypeControl"};

bool InTable(const char* const* table, size_t count, const std::string& name)
{
    return std::any_of(table, table + count, [&](const char* n) { return name == n; });
}

bool KeyNumber(const std::string& text, uint32_t* out)
{
    // Ten digits are enough for 4294967295 and too few to overflow the 64-bit std::stoull.
    // 9999999999 gets past this line and is refused by the range test below; a sign, a space or an
    // empty text is refused here.
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    const unsigned long long v = std::stoull(text);
    if (v > 0xFFFFFFFFull) return false;
    *out = static_cast<uint32_t>(v);
    return true;
}

bool KeyStarts(const std::string& text, const char* head, std::string* rest)
{
    // A text shorter than the head compares unequal, so "lev" does not match "level.". The rest is
    // written only on a match and may then be empty, as for "level." itself, which is left for the
    // caller to judge.
    const size_t n = std::strlen(head);
    if (text.compare(0, n, head) != 0) return false;
    *rest = text.substr(n);
    return true;
}

bool IsFeature(const std::string& name)
{
    for (const FeatureSetting& f : FeatureSettings())
        if (name == f.command) return true;
    return false;
}

bool IsPersistedEffect(const std::string& name)
{
    const ref::EffectParameterReference* row = ref::FindEffectParameterReference(name);
    return row && row->persisted;
}

bool U32Value(const Json& v) { return v.is_number_unsigned() || (v.is_number_integer() && v.get<int64_t>() >= 0 && v.get<int64_t>() <= 0xFFFFFFFFll); }

// Where each key of a JSON text begins: the line of every object member and array element,
// by its path. nlohmann/json gives no positions, so the text is walked once more, only for
// its structure (strings, brackets, colons and commas).
class KeyLines {
public:
    // The walk keeps one Frame for each open bracket. It runs before the text is known to be JSON,
    // so it has to get through malformed input: the stack is tested for being empty before each
    // use, and an unclosed string ends with the text.
    explicit KeyLines(const std::string& text)
    {
        struct Frame {
            bool object;
            std::string key;
            size_t index = 0;
            bool expectKey = true;
            bool started = false;  // an array's element has begun
        };
        std::vector<Frame> stack;
        std::string pending;
        size_t pendingLine = 1, line = 1;
        // Notes the line where an array's element begins. The started flag is set at its first
        // character, so the later digits of a number such as 125 do not record it again. Inside an
        // object this does nothing.
        auto element = [&]() {
            if (!stack.empty() && !stack.back().object && !stack.back().started) {
                stack.back().started = true;
                lines_[Path(stack, std::to_string(stack.back().index))] = line;
            }
        };
        for (size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            if (c == '\n') {
                ++line;
            } else if (c == '"') {
                std::string s;
                // A backslash takes the next character with it, so the escaped quote in "a\"b"
                // does not end the string. That character is kept without its backslash; no escape
                // is decoded.
                for (++i; i < text.size() && text[i] != '"'; ++i) {
                    if (text[i] == '\\' && i + 1 < text.size()) s += text[++i];
                    else s += text[i];
                }
                // A string is a key only in an object that waits for one; after the colon
                // expectKey is false and the next string is a value. The key's line is held with
                // it, since the colon may stand on a later line.
                if (!stack.empty() && stack.back().object && stack.back().expectKey) {
                    pending = s;
                    pendingLine = line;
                } else {
                    element();
                }
            } else if (c == ':') {
                if (!stack.empty() && stack.back().object) {
                    stack.back().expectKey = false;
                    const std::string path = Path(stack, pending);
                    // Only the first repeated key is kept. In {"a": {"x": 1}, "a": {"x": 2}} the
                    // second "a" is met before its "x" repeats a path, so the message names the
                    // outer key, with the line of its second occurrence.
                    if (lines_.count(path) && duplicate_.empty()) {
                        duplicate_ = PathParts(stack, pending);
                        duplicateLine_ = pendingLine;
                    }
                    lines_[path] = pendingLine;
                    stack.back().key = pending;
                }
            } else if (c == '{' || c == '[') {
                // The bracket may itself be an element of an enclosing array, so this must come
                // before the push; afterwards the new frame would be on top and the outer element
                // would go unrecorded.
                element();
                stack.push_back({c == '{', "", 0, true, false});
            } else if (c == '}' || c == ']') {
                if (!stack.empty()) stack.pop_back();
            } else if (c == ',') {
                // After a comma the next string of an object is a key again; an array moves on to
                // the next index, whose element has not begun.
                if (!stack.empty() && stack.back().object) stack.back().expectKey = true;
                if (!stack.empty() && !stack.back().object) {
                    ++stack.back().index;
                    stack.back().started = false;
                }
            } else if (c != ' ' && c != '\t' && c != '\r') {
                element();
            }
        }
    }

    // The line of `path`, or of the nearest enclosing key that has one; 1 for the top.
    size_t Line(std::vector<std::string> path) const
    {
        for (; !path.empty(); path.pop_back()) {
            const auto at = lines_.find(Join(path));
            if (at != lines_.end()) return at->second;
        }
        return 1;
    }

    // The first key that an object holds twice (JSON readers keep one of the two values
    // silently), and its line; an empty path when there is none.
    const std::vector<std::string>& Duplicate() const { return duplicate_; }
    size_t DuplicateLine() const { return duplicateLine_; }

private:
    // Frame is local to the constructor and cannot be named here, so the stack's type is left to a
    // template.
    template <class Stack>
    static std::vector<std::string> PathParts(const Stack& stack, const std::string& last)
    {
        std::vector<std::string> parts;
        // Each frame but the innermost adds the key or index it is currently in, and the last part
        // is the place in the innermost. With the document, "devices", an id and "settings" open,
        // "level.0" gives devices, id, settings, level.0.
        for (size_t i = 0; i + 1 < stack.size(); ++i)
            parts.push_back(stack[i].object ? stack[i].key : std::to_string(stack[i].index));
        parts.push_back(last);
        return parts;
    }
    template <class Stack>
    static std::string Path(const Stack& stack, const std::string& last)
    {
        return Join(PathParts(stack, last));
    }
    static std::string Join(const std::vector<std::string>& parts)
    {
        // The separator is a control character that JSON does not allow raw in a string, so keys
        // containing "/", "." or ":" do not run together into the path of another key.
        std::string text;
        for (const std::string& p : parts) text += '\x1f' + p;
        return text;
    }
    std::map<std::string, size_t> lines_;
    std::vector<std::string> duplicate_;
    size_t duplicateLine_ = 0;
};

// "devices/{id}/settings/level.0", the key as the message names it.
std::string KeyText(const std::vector<std::string>& path)
{
    std::string text;
    for (const std::string& p : path) text += (text.empty() ? "" : "/") + p;
    return text.empty() ? "(the document)" : text;
}

}  // namespace

std::vector<FeatureSetting> FeatureSettings()
{
    std::vector<FeatureSetting> settings;
    for (const ref::CommandReference& c : ref::Commands()) {
        if (c.access != ref::Access::GetSet || InTable(kNotFeatures, std::size(kNotFeatures), c.name)) continue;
        const bool word = InTable(kWordFeatures, std::size(kWordFeatures), c.name);
        const bool value = c.setValue == ref::SetValue::U32 || c.setValue == ref::SetValue::U16 ||
                           c.setValue == ref::SetValue::Float || c.setValue == ref::SetValue::Text;
        // The argument must be one that needs no choice: none at all, or the selector word 0 for
        // the names in kWordFeatures. The flag goes into the result to tell the caller which of
        // the two to pass.
        if (value && (c.argument == ref::Argument::None || word)) settings.push_back({c.name, word});
    }
    return settings;
}

bool ParseSettingKey(const std::string& text, SettingKey* key)
{
    using K = SettingKey::Kind;
    // Filled as a local so that the caller's key keeps its old value when the text is refused.
    SettingKey k;
    std::string rest;
    if (text == "level") k.kind = K::Level;
    else if (text == "mute") k.kind = K::Mute;
    else if (text == "format") k.kind = K::Format;
    else if (text == "enabled") k.kind = K::Enabled;
    else if (KeyStarts(text, "level.", &rest)) {
        k.kind = K::ChannelLevel;
        if (!KeyNumber(rest, &k.number)) return false;
    } else if (KeyStarts(text, "default.", &rest)) {
        k.kind = K::Default;
        const auto at = std::find_if(std::begin(kRoleNames), std::end(kRoleNames), [&](const char* r) { return rest == r; });
        if (at == std::end(kRoleNames)) return false;
        k.number = static_cast<uint32_t>(at - std::begin(kRoleNames));
    } else if (KeyStarts(text, "analogPath.", &rest)) {
        // Split at the last dot: "analogPath.1:2.level" leaves the route "1:2" and the word
        // "level", so input 1, output 2 and routed set. "analogPath.level" has no dot left and
        // stays unrouted.
        const size_t dot = rest.rfind('.');
        const std::string what = dot == std::string::npos ? rest : rest.substr(dot + 1);
        if (what != "level" && what != "muted") return false;
        k.kind = what == "level" ? K::PathLevel : K::PathMute;
        if (dot != std::string::npos) {
            const std::string route = rest.substr(0, dot);
            const size_t colon = route.find(':');
            if (colon == std::string::npos || !KeyNumber(route.substr(0, colon), &k.input) ||
                !KeyNumber(route.substr(colon + 1), &k.output))
                return false;
            k.routed = true;
        }
    } else if (KeyStarts(text, "feature.", &rest)) {
        k.kind = K::Feature;
        k.name = rest;
        if (!IsFeature(rest)) return false;
    } else if (KeyStarts(text, "effect.", &rest)) {
        k.kind = K::Effect;
        k.name = rest;
        if (!IsPersistedEffect(rest)) return false;
    } else {
        return false;
    }
    *key = k;
    return true;
}

std::string SettingKeyText(const SettingKey& key)
{
    using K = SettingKey::Kind;
    const std::string route = key.routed ? std::to_string(key.input) + ":" + std::to_string(key.output) + "." : "";
    switch (key.kind) {
    case K::Level: return "level";
    case K::ChannelLevel: return "level." + std::to_string(key.number);
    case K::Mute: return "mute";
    case K::Format: return "format";
    // The modulo keeps the index within 0 to 2 for a key that was filled by hand; ParseSettingKey
    // stores the index of a role it has found.
    case K::Default: return std::string("default.") + kRoleNames[key.number % 3];
    case K::Enabled: return "enabled";
    case K::PathLevel: return "analogPath." + route + "level";
    case K::PathMute: return "analogPath." + route + "muted";
    case K::Feature: return "feature." + key.name;
    case K::Effect: return "effect." + key.name;
    }
    return "";
}

bool CheckSettingValue(const SettingKey& key, const Json& value, std::string* why)
{
    using K = SettingKey::Kind;
    // The cases write the expected form before they test the value, so it is filled after a
    // success too and has a meaning only when the result is false.
    switch (key.kind) {
    case K::Level:
    case K::ChannelLevel:
    case K::PathLevel:
        *why = "a level in dB, a number such as -20.25";
        return value.is_number();
    case K::Mute:
    case K::Default:
    case K::Enabled:
    case K::PathMute:
        *why = "true or false";
        return value.is_boolean();
    case K::Format:
        *why = "{\"sampleRate\": 48000, \"validBits\": 24, \"channels\": 2}";
        if (!value.is_object() || value.size() != 3) return false;
        for (const char* field : {"sampleRate", "validBits", "channels"})
            if (!value.contains(field) || !U32Value(value[field])) return false;
        return true;
    case K::Feature: {
        const ref::CommandReference* row = ref::FindCommandReference(key.name);
        if (row && row->setValue == ref::SetValue::Text) {
            *why = "text";
            return value.is_string();
        }
        *why = row && row->setValue == ref::SetValue::Float ? "a number" : "a whole number from 0 to 4294967295";
        return row && row->setValue == ref::SetValue::Float ? value.is_number() : U32Value(value);
    }
    case K::Effect:
        *why = "a whole number from 0 to 4294967295";
        return U32Value(value);
    }
    return false;
}

bool SameSetting(const Json& a, const Json& b)
{
    // -20.25 and -20.2504 differ by 0.0004 and count as the same, -20.25 and -20.26 do not. Other
    // values, a format object included, go by plain JSON equality.
    if (a.is_number() && b.is_number()) return std::fabs(a.get<double>() - b.get<double>()) < 1e-3;
    return a == b;
}

std::string ProfileText(const Profile& profile)
{
    Json devices = Json::object();
    for (const ProfileDevice& d : profile.devices) {
        Json device = {{"friendlyName", d.friendlyName}};
        // An empty flow is left out, because ParseProfile accepts no flow but "render" and
        // "capture" and would refuse the empty text.
        if (!d.flow.empty()) device["flow"] = d.flow;
        device["settings"] = d.settings;
        devices[d.endpointId] = device;
    }
    Json doc = {{"format", "kovra-profile"}, {"version", profile.version}};
    if (!profile.savedBy.empty()) doc["savedBy"] = profile.savedBy;
    doc["devices"] = devices;
    return doc.dump(2) + "\n";
}

bool ParseProfile(const std::string& text, const std::string& file, Profile* profile, std::string* error)
{
    const KeyLines lines(text);
    auto refuse = [&](const std::vector<std::string>& path, const std::string& what) {
        *error = file + ":" + std::to_string(lines.Line(path)) + ": " + KeyText(path) + ": " + what;
        return false;
    };
    Json doc;
    try {
        doc = Json::parse(text);
    } catch (const Json::parse_error& e) {
        // The byte the parser stopped at, as a line.
        const size_t at = std::min<size_t>(e.byte ? e.byte - 1 : 0, text.size());
        const size_t line = 1 + static_cast<size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
        const std::string what = e.what();
        const size_t colon = what.find("syntax error");
        *error = file + ":" + std::to_string(line) + ": not JSON: " + (colon == std::string::npos ? what : what.substr(colon));
        return false;
    }
    // Asked only once the text has parsed, because KeyLines walks malformed text too. The parsed
    // document cannot tell, since it holds one value for each key.
    if (!lines.Duplicate().empty()) {
        *error = file + ":" + std::to_string(lines.DuplicateLine()) + ": " + KeyText(lines.Duplicate()) +
                 ": the key appears twice in its object; keep one";
        return false;
    }
    // Has to come before the lookups below: value() throws on anything but an object.
    if (!doc.is_object()) return refuse({}, "a profile is a JSON object with \"format\": \"kovra-profile\"");
    if (doc.value("format", Json()) != "kovra-profile")
        return refuse({"format"}, "not a kovra profile: \"format\" must be \"kovra-profile\"");
    if (!doc.contains("version") || !doc["version"].is_number_integer())
        return refuse({"version"}, "a profile needs \"version\": " + std::to_string(kProfileVersion));
    if (doc["version"].get<int64_t>() != kProfileVersion)
        return refuse({"version"}, "this kovractl reads profiles of version " + std::to_string(kProfileVersion) + ", not " +
                                       doc["version"].dump());
    // Unknown keys are refused instead of passed over, so that a misspelled key is reported and
    // does not just lose its effect.
    for (const auto& [name, value] : doc.items())
        if (name != "format" && name != "version" && name != "savedBy" && name != "devices")
            return refuse({name}, "no such key of a profile (format, version, savedBy, devices)");
    if (!doc.contains("devices") || !doc["devices"].is_object())
        return refuse({"devices"}, "\"devices\" is an object keyed by endpoint id");
    // The devices are gathered here and handed over at the very end, so a refusal halfway leaves
    // the caller's profile as it was.
    Profile result;
    result.version = kProfileVersion;
    for (const auto& [id, device] : doc["devices"].items()) {
        const std::vector<std::string> at = {"devices", id};
        if (id.empty()) return refuse(at, "an endpoint id cannot be empty");
        if (!device.is_object()) return refuse(at, "a device is an object with \"settings\"");
        ProfileDevice d;
        d.endpointId = id;
        for (const auto& [name, value] : device.items()) {
            std::vector<std::string> here = at;
            here.push_back(name);
            if (name == "friendlyName") {
                if (!value.is_string()) return refuse(here, "the friendly name is text");
                d.friendlyName = value.get<std::string>();
            } else if (name == "flow") {
                // The comparison is the type test as well: a number or null is unequal to both
                // texts, so the get below meets a string.
                if (value != "render" && value != "capture") return refuse(here, "the flow is \"render\" or \"capture\"");
                d.flow = value.get<std::string>();
            } else if (name != "settings") {
                return refuse(here, "no such key of a device (friendlyName, flow, settings)");
            }
        }
        // Tested after the loop, so a misspelled "settings" is reported under its own name first.
        // The path is the device's, since the key itself may not exist.
        if (!device.contains("settings") || !device["settings"].is_object())
            return refuse(at, "a device needs \"settings\", an object of setting keys");
        for (const auto& [name, value] : device["settings"].items()) {
            const std::vector<std::string> here = {"devices", id, "settings", name};
            SettingKey key;
            std::string why;
            if (!ParseSettingKey(name, &key))
                return refuse(here, "no such setting (level, level.N, mute, format, default.ROLE, enabled, analogPath..., "
                                    "feature.NAME, effect.NAME of a persisted effect parameter)");
            if (!CheckSettingValue(key, value, &why)) return refuse(here, "takes " + why + ", not " + value.dump());
            d.settings[name] = value;
        }
        result.devices.push_back(std::move(d));
    }
    *profile = std::move(result);
    return true;
}

}  // namespace kovra::host
