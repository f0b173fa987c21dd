// A device's settings and a profile compared with the lists: see device_settings.h.
#include "host/device_settings.h"

#include <algorithm>

#include "host/text.h"
#include "reference/command_reference.h"

namespace kovra::host {
namespace {

namespace ref = kovra::reference;
using Kind = SettingKey::Kind;

constexpr uint32_t kDisabledState = 2;  // a device's State: hidden (disabled)

// Fills in the kind and number only; callers set the name or the path fields afterwards where the
// kind needs them.
SettingKey Key(Kind kind, uint32_t number = 0)
{
    SettingKey key;
    key.kind = kind;
    key.number = number;
    return key;
}

// Whether the feature's command takes a pointer-like word argument instead of 0. Read and Write
// both ask here, so the two address a feature in the same way. A name not in the table gives
// false.
bool WordArgument(const std::string& name)
{
    for (const FeatureSetting& f : FeatureSettings())
        if (name == f.command) return f.wordArgument;
    return false;
}

// The three converters turn a failed or unusable reply into JSON null, which ReadAll takes as
// "leave this setting out".
Json NumberOf(const Reply& a)
{
    const auto v = a.Number();
    return v ? Json(*v) : Json(nullptr);
}
// Every successful text except "0" counts as true.
Json BooleanOf(const Reply& a) { return a.Ok() ? Json(a.Text() != "0") : Json(nullptr); }
// Accepts non-negative integers only: "3" becomes 3, while "-1", "2.5" and plain words become
// null.
Json WholeOf(const Reply& a)
{
    if (!a.Ok()) return nullptr;
    const Json typed = TypedText(a.Text());
    return typed.is_number_integer() && typed.get<int64_t>() >= 0 ? typed : Json(nullptr);
}

}  // namespace

// Collects whatever Read answers. A null is dropped, so the object holds no entry for a setting
// the device does not support, and one failed read does not stop the rest.
Json DeviceSettings::ReadAll() const
{
    Json settings = Json::object();
    auto keep = [&](const SettingKey& key) {
        Json value = Read(key);
        if (!value.is_null()) settings[SettingKeyText(key)] = std::move(value);
    };
    keep(Key(Kind::Enabled));
    keep(Key(Kind::Format));
    Reply count = Get("GetVolumeChannelCount", 0);
    // A failed count is treated as zero channels, which falls back to the master level. With a
    // count of 2, channels 0 and 1 are kept and the master is not.
    const uint32_t channels = count.Ok() ? static_cast<uint32_t>(count.Number().value_or(0)) : 0;
    // The master level follows the channels' levels; a device without channels keeps it.
    if (channels == 0) keep(Key(Kind::Level));
    // The limit of 64 bounds the number of calls whatever count the device reports.
    for (uint32_t c = 0; c < channels && c < 64; ++c) keep(Key(Kind::ChannelLevel, c));
    keep(Key(Kind::Mute));
    // `path` is a copy, so its kind can be changed to read the level and then the mute of the same
    // route.
    for (SettingKey path : Paths()) {
        path.kind = Kind::PathLevel;
        keep(path);
        path.kind = Kind::PathMute;
        keep(path);
    }
    for (const FeatureSetting& f : FeatureSettings()) {
        SettingKey key = Key(Kind::Feature);
        key.name = f.command;
        keep(key);
    }
    for (const ref::EffectParameterReference& e : ref::EffectParameters()) {
        // Parameters the library does not persist are left out of the saved settings.
        if (!e.persisted) continue;
        SettingKey key = Key(Kind::Effect);
        key.name = e.name;
        keep(key);
    }
    for (uint32_t role = 0; role < 3; ++role) keep(Key(Kind::Default, role));
    return settings;
}

// Each Indirect is a named local so that it is still alive during the call that receives its
// Argument(). A reply that fails gives null, whatever the kind.
Json DeviceSettings::Read(const SettingKey& key) const
{
    switch (key.kind) {
    case Kind::Level:
    case Kind::ChannelLevel: {
        Indirect<uint32_t> channel(key.kind == Kind::Level ? kMaster : key.number);
        return NumberOf(Get("VolumeControl", channel.Argument()));
    }
    case Kind::Mute: return BooleanOf(Get("MuteControl", 0));
    case Kind::Format: {
        // A set takes the valid bits, a get answers the container's: the valid bits are
        // kept, so that the format is written back as it was read.
        Reply a = Get("DevFormatControl", 0);
        if (!a.Ok()) return nullptr;
        Reply valid = Get("DevBitDepthControl", 0);
        // If the valid bits cannot be read, the format's own second word is used. For 24 valid
        // bits in a 32-bit container the result is 24, and 32 only when the second call fails.
        const uint32_t bits = valid.Ok() ? static_cast<uint32_t>(valid.Number().value_or(0)) : a.Word(1);
        return {{"sampleRate", a.Word(0)}, {"validBits", bits}, {"channels", a.Word(2)}};
    }
    case Kind::Default: {
        Indirect<uint32_t> role(key.number);
        return BooleanOf(Get("DefaultDeviceControl", role.Argument()));
    }
    case Kind::Enabled: {
        // Active is enabled; of an inactive endpoint only a disabled one was hidden on
        // purpose (an unplugged one is no setting).
        Indirect<uint32_t> visibility(1);
        Reply a = Get("EndpointEnableControl", visibility.Argument());
        if (!a.Ok()) return nullptr;
        if (a.Text() == "1") return true;
        // Reached when the endpoint is not active. Only the disabled state gives false; another
        // inactive state gives null, so ReadAll does not save it as a wish to hide the device.
        return device_.Identifier().State == kDisabledState ? Json(false) : Json(nullptr);
    }
    case Kind::PathLevel: {
        // A routed key names an input and an output and needs the Ex command with a selector; an
        // unrouted key uses the plain command. Paths decides which sort a device has, and Write
        // makes the same choice.
        if (key.routed) {
            Indirect<AAPathSelector> selector({key.input, key.output, kMaster});
            return NumberOf(Get("AAVolumeControlEx", selector.Argument()));
        }
        Indirect<uint32_t> channel(kMaster);
        return NumberOf(Get("AAVolumeControl", channel.Argument()));
    }
    case Kind::PathMute: {
        if (key.routed) {
            Indirect<AAPathSelector> selector({key.input, key.output, kMaster});
            return BooleanOf(Get("AAMuteControlEx", selector.Argument()));
        }
        return BooleanOf(Get("AAMuteControl", 0));
    }
    case Kind::Feature: {
        const ref::CommandReference* row = ref::FindCommandReference(key.name);
        Indirect<uint32_t> word(0);
        Reply a = Get(key.name.c_str(), WordArgument(key.name) ? word.Argument() : 0);
        if (!a.Ok() || !row) return nullptr;
        // The command's declared value type picks the JSON type: text stays a string even if it
        // looks like a number, a float becomes a number, and the rest must be whole and
        // non-negative.
        if (row->setValue == ref::SetValue::Text) return a.Text();
        if (row->setValue == ref::SetValue::Float) return NumberOf(a);
        return WholeOf(a);
    }
    case Kind::Effect: return WholeOf(Get(key.name.c_str(), 0));
    }
    return nullptr;
}

// True means the call was made, not that it succeeded: the outcome is in `rc`. False means no call
// was made, and then `why` is set and `rc` is left untouched. The JSON value must already have the
// type its kind expects, since it is read with typed getters.
bool DeviceSettings::Write(const SettingKey& key, const Json& value, uint32_t* rc, std::string* why) const
{
    switch (key.kind) {
    case Kind::Level:
    case Kind::ChannelLevel: {
        Indirect<uint32_t> channel(key.kind == Kind::Level ? kMaster : key.number);
        *rc = SetFloat("VolumeControl", value.get<double>(), channel.Argument());
        return true;
    }
    case Kind::Mute: *rc = SetWord("MuteControl", value.get<bool>() ? 1 : 0, 0); return true;
    case Kind::Format: {
        // The same order as the words Read takes from the format reply: rate, bits, channels. The
        // bits here are the valid bits.
        const uint32_t words[3] = {value["sampleRate"].get<uint32_t>(), value["validBits"].get<uint32_t>(),
                                   value["channels"].get<uint32_t>()};
        *rc = Set("DevFormatControl", words, sizeof words, 0);
        return true;
    }
    case Kind::Default: {
        // The role can only be given, not taken away, so a false value is refused before any call.
        if (!value.get<bool>()) {
            *why = "a device stops being a role's default when another one becomes it: save that device too";
            return false;
        }
        // The role travels in the argument and the call has no value, hence the null pointer and
        // zero size. The Enabled case below passes its visibility in the same way.
        Indirect<uint32_t> role(key.number);
        *rc = Set("DefaultDeviceControl", nullptr, 0, role.Argument());
        return true;
    }
    case Kind::Enabled: {
        Indirect<uint32_t> visibility(value.get<bool>() ? 1 : 0);
        *rc = Set("EndpointEnableControl", nullptr, 0, visibility.Argument());
        return true;
    }
    case Kind::PathLevel:
    case Kind::PathMute: {
        const bool level = key.kind == Kind::PathLevel;
        if (key.routed) {
            Indirect<AAPathSelector> selector({key.input, key.output, kMaster});
            *rc = level ? SetFloat("AAVolumeControlEx", value.get<double>(), selector.Argument())
                        : SetWord("AAMuteControlEx", value.get<bool>() ? 1 : 0, selector.Argument());
            return true;
        }
        // Only the level uses this channel; the unrouted mute is written with argument 0, just as
        // Read asks for it.
        Indirect<uint32_t> channel(kMaster);
        *rc = level ? SetFloat("AAVolumeControl", value.get<double>(), channel.Argument())
                    : SetWord("AAMuteControl", value.get<bool>() ? 1 : 0, 0);
        return true;
    }
    case Kind::Feature: {
        const ref::CommandReference* row = ref::FindCommandReference(key.name);
        Indirect<uint32_t> word(0);
        // `word` is declared outside the conditional so that it lives until the Set calls below.
        const uint64_t argument = WordArgument(key.name) ? word.Argument() : 0;
        const char* name = key.name.c_str();
        if (row->setValue == ref::SetValue::Text) {
            // The size is in bytes and includes the terminator: a text of 5 units is sent as 6
            // times sizeof(KovraChar).
            const KovraString text = KovraText(value.get<std::string>());
            *rc = Set(name, text.c_str(), (text.size() + 1) * sizeof(KovraChar), argument);
        } else if (row->setValue == ref::SetValue::Float) {
            *rc = SetFloat(name, value.get<double>(), argument);
        } else if (row->setValue == ref::SetValue::U16) {
            // Copied into a 16-bit variable so that the size passed is 2 bytes, where SetWord
            // would send 4.
            const uint16_t v = static_cast<uint16_t>(value.get<uint32_t>());
            *rc = Set(name, &v, sizeof v, argument);
        } else {
            *rc = SetWord(name, value.get<uint32_t>(), argument);
        }
        return true;
    }
    case Kind::Effect: *rc = SetWord(key.name.c_str(), value.get<uint32_t>(), 0); return true;
    }
    *why = "no such setting";
    return false;
}

// Lists the analog paths with kind PathLevel; ReadAll switches the kind for the mute. An empty
// result means the device has none or did not answer.
std::vector<SettingKey> DeviceSettings::Paths() const
{
    std::vector<SettingKey> paths;
    // A device that does not render has at most one path, without a route, and it is found by
    // trying to read its level.
    if (!device_.Render()) {
        Indirect<uint32_t> channel(kMaster);
        if (Get("AAVolumeControl", channel.Argument()).Ok()) paths.push_back(Key(Kind::PathLevel));
        return paths;
    }
    Reply count = Get("GetAANum", 0);
    if (!count.Ok()) return paths;
    Reply info = Get("GetAAInfo", 0);
    if (!info.Ok()) return paths;
    const uint32_t n = static_cast<uint32_t>(count.Number().value_or(0));
    // The integer division gives 85, so a larger count reads no further than record 84. Each
    // record is three words: for i = 2 the input is word 6 and the output word 7, and the third
    // word is not used.
    for (uint32_t i = 0; i < n && i < 1024 / 12; ++i) {
        SettingKey key = Key(Kind::PathLevel);
        key.routed = true;
        key.input = info.Word(3 * i);
        key.output = info.Word(3 * i + 1);
        paths.push_back(key);
    }
    return paths;
}

// Narrows to a 4-byte float before sending, because passing the double itself would send 8 bytes.
uint32_t DeviceSettings::SetFloat(const char* name, double value, uint64_t argument) const
{
    const float f = static_cast<float>(value);
    return Set(name, &f, sizeof f, argument);
}

// Two passes, so that an exact match later in the list wins over an earlier one that differs only
// in case.
const ListedDevice* FindByEndpoint(const std::vector<ListedDevice>& devices, const std::string& endpointId)
{
    for (const ListedDevice& d : devices)
        if (d.endpointId == endpointId) return &d;
    for (const ListedDevice& d : devices)
        if (EqualsFolded(d.endpointId, endpointId)) return &d;
    return nullptr;
}

// The results point into `profile` and `devices`, so both must outlive them and stay unchanged.
// `missing` must not be null; it is appended to, not cleared.
std::vector<ProfileDifference> CompareProfile(const Profile& profile, const std::vector<ListedDevice>& devices,
                                              const DeviceOpener& open, std::vector<const ProfileDevice*>* missing)
{
    std::vector<ProfileDifference> differences;
    for (const ProfileDevice& p : profile.devices) {
        const ListedDevice* d = FindByEndpoint(devices, p.endpointId);
        if (!d) {
            missing->push_back(&p);
            continue;
        }
        const Device device = open(*d);
        // DeviceSettings keeps a reference to `device`, so the device is a named local that
        // outlives it.
        const DeviceSettings settings(device);
        for (const auto& [name, value] : p.settings.items()) {
            SettingKey key;
            ParseSettingKey(name, &key);
            // Only settings the profile holds are read; others on the machine are not reported. A
            // setting the device does not answer is compared as null.
            Json now = settings.Read(key);
            if (!SameSetting(now, value)) differences.push_back({d, &p, key, now, value});
        }
    }
    return differences;
}

// Uses the profile's value, the one to be written, not the machine's. Showing gives 0, ordinary
// settings 1, defaults 2 and hiding 3. Settings with equal numbers keep their relative order only
// under a stable sort.
int WriteOrder(const ProfileDifference& d)
{
    if (d.key.kind == Kind::Enabled) return d.profile.get<bool>() ? 0 : 3;
    return d.key.kind == Kind::Default ? 2 : 1;
}

}  // namespace kovra::host
