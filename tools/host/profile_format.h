// A profile (kovractl profile save / apply / diff, the panel later): the settings of some devices,
// keyed by endpoint id, as a versioned JSON document (docs/profile-format.md).
//
//   {"format": "kovra-profile", "version": 1, "savedBy": "kovractl 1.2.0",
//    "devices": {"{0.0.0.00000000}.{...}": {"friendlyName": "Speakers (...)", "flow": "render",
//                                           "settings": {"level.0": -20.25, "mute": false, ...}}}}
//
// A setting's key names what it is (level.N, mute, format, default.ROLE, enabled,
// analogPath[.IN:OUT].level / .muted, feature.NAME, effect.NAME); the reader checks every key
// and value and names the file, line and key of the first it refuses.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/words.h"

namespace kovra::host {

constexpr int kProfileVersion = 1;

struct SettingKey {
    enum class Kind { Level, ChannelLevel, Mute, Format, Default, Enabled, PathLevel, PathMute, Feature, Effect };
    Kind kind = Kind::Level;
    uint32_t number = 0;            // the channel of ChannelLevel, the role of Default
    bool routed = false;            // a render device's path, named by its input and output types
    uint32_t input = 0, output = 0;  // of a routed path
    std::string name;               // the PropertyControl name of Feature and Effect
};

// "level.1" -> ChannelLevel 1; false for a key no setting has.
bool ParseSettingKey(const std::string& text, SettingKey* key);
std::string SettingKeyText(const SettingKey& key);
// Whether `value` has the type the key's setting takes; false with what it takes in `why`.
bool CheckSettingValue(const SettingKey& key, const Json& value, std::string* why);
// Two values of one setting alike: numbers within the library's text precision.
bool SameSetting(const Json& a, const Json& b);

// The feature commands a profile keeps: read and written with no argument or with the
// selector word 0, a number or text, per device (from the compiled-in command reference).
struct FeatureSetting {
    const char* command;
    bool wordArgument;  // the argument is the address of a pointer to 0
};
std::vector<FeatureSetting> FeatureSettings();

struct ProfileDevice {
    std::string endpointId;
    std::string friendlyName;
    std::string flow;             // "render", "capture" or "" when the file leaves it out
    Json settings = Json::object();  // key -> value, in the order they are written back
};

struct Profile {
    int version = kProfileVersion;
    std::string savedBy;  // "kovractl 1.2.0": what wrote it, for people
    std::vector<ProfileDevice> devices;
};

// The document, as profile save writes it (two-space indentation, a final newline).
std::string ProfileText(const Profile& profile);
// Reads a profile; false with "FILE:LINE: KEY: what is wrong" in `error`.
bool ParseProfile(const std::string& text, const std::string& file, Profile* profile, std::string* error);

}  // namespace kovra::host
