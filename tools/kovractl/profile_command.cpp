// kovractl profile save FILE [DEVICE...] | apply FILE [--dry-run] | diff FILE: the settings
// of the machine's devices kept in a file (profile_format.h) and written back.
//
// Every setting is read and written through PropertyControl as a control panel does; a
// setting a device does not answer is left out of its profile. A device is found again by
// its endpoint id, whatever its place in the lists.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "commands.h"
#include "device_access.h"
#include "profile_format.h"
#include "reference/command_reference.h"
#include "verb_reference.h"

namespace kovractl {
namespace {

namespace ref = kovra::reference;
using Kind = SettingKey::Kind;

constexpr uint32_t kWholeDevice = 0xFFFFFFFF;  // the master level, the loudest path channel
constexpr uint32_t kDisabledState = 2;         // a device's State: hidden (disabled)

// One device's settings, read and written through PropertyControl.
class DeviceSettings {
public:
    DeviceSettings(KovraLibrary& kovra, const tDeviceIdentifier& device) : kovra_(kovra), device_(device) {}

    // Every setting the device answers, in the order they are written back.
    Json ReadAll() const
    {
        Json settings = Json::object();
        auto keep = [&](const SettingKey& key) {
            Json value = Read(key);
            if (!value.is_null()) settings[SettingKeyText(key)] = std::move(value);
        };
        keep(Key(Kind::Enabled));
        keep(Key(Kind::Format));
        Reply count = Get("GetVolumeChannelCount", 0);
        const uint32_t channels = count.Ok() ? static_cast<uint32_t>(count.Number()) : 0;
        // The master level follows the channels' levels; a device without channels keeps it.
        if (channels == 0) keep(Key(Kind::Level));
        for (uint32_t c = 0; c < channels && c < 64; ++c) keep(Key(Kind::ChannelLevel, c));
        keep(Key(Kind::Mute));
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
            if (!e.persisted) continue;
            SettingKey key = Key(Kind::Effect);
            key.name = e.name;
            keep(key);
        }
        for (uint32_t role = 0; role < 3; ++role) keep(Key(Kind::Default, role));
        return settings;
    }

    // The setting's value now; null when the device does not answer it.
    Json Read(const SettingKey& key) const
    {
        switch (key.kind) {
        case Kind::Level:
        case Kind::ChannelLevel: {
            Indirect<uint32_t> channel(key.kind == Kind::Level ? kWholeDevice : key.number);
            return NumberOf(Get("VolumeControl", channel.Argument()));
        }
        case Kind::Mute: return BooleanOf(Get("MuteControl", 0));
        case Kind::Format: {
            // A set takes the valid bits, a get answers the container's: the valid bits are
            // kept, so that the format is written back as it was read.
            Reply a = Get("DevFormatControl", 0);
            if (!a.Ok()) return nullptr;
            Reply valid = Get("DevBitDepthControl", 0);
            const uint32_t bits = valid.Ok() ? static_cast<uint32_t>(valid.Number()) : a.Word(1);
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
            return device_.State == kDisabledState ? Json(false) : Json(nullptr);
        }
        case Kind::PathLevel: {
            if (key.routed) {
                Indirect<KovraAAPathSelector> selector({key.input, key.output, kWholeDevice});
                return NumberOf(Get("AAVolumeControlEx", selector.Argument()));
            }
            Indirect<uint32_t> channel(kWholeDevice);
            return NumberOf(Get("AAVolumeControl", channel.Argument()));
        }
        case Kind::PathMute: {
            if (key.routed) {
                Indirect<KovraAAPathSelector> selector({key.input, key.output, kWholeDevice});
                return BooleanOf(Get("AAMuteControlEx", selector.Argument()));
            }
            return BooleanOf(Get("AAMuteControl", 0));
        }
        case Kind::Feature: {
            const ref::CommandReference* row = ref::FindCommandReference(key.name);
            Indirect<uint32_t> word(0);
            Reply a = Get(key.name.c_str(), WordArgument(key.name) ? word.Argument() : 0);
            if (!a.Ok() || !row) return nullptr;
            if (row->setValue == ref::SetValue::Text) return a.Text();
            if (row->setValue == ref::SetValue::Float) return a.Number();
            return WholeOf(a);
        }
        case Kind::Effect: return WholeOf(Get(key.name.c_str(), 0));
        }
        return nullptr;
    }

    // Writes one setting (its value checked by the profile's reader); the call's result, or
    // false with why in `why` when the setting cannot be written as such.
    bool Write(const SettingKey& key, const Json& value, uint32_t* rc, std::string* why) const
    {
        switch (key.kind) {
        case Kind::Level:
        case Kind::ChannelLevel: {
            Indirect<uint32_t> channel(key.kind == Kind::Level ? kWholeDevice : key.number);
            *rc = SetFloat("VolumeControl", value.get<double>(), channel.Argument());
            return true;
        }
        case Kind::Mute: *rc = SetWord("MuteControl", value.get<bool>() ? 1 : 0, 0); return true;
        case Kind::Format: {
            const uint32_t words[3] = {value["sampleRate"].get<uint32_t>(), value["validBits"].get<uint32_t>(),
                                       value["channels"].get<uint32_t>()};
            *rc = Set("DevFormatControl", words, sizeof words, 0);
            return true;
        }
        case Kind::Default: {
            if (!value.get<bool>()) {
                *why = "a device stops being a role's default when another one becomes it: save that device too";
                return false;
            }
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
                Indirect<KovraAAPathSelector> selector({key.input, key.output, kWholeDevice});
                *rc = level ? SetFloat("AAVolumeControlEx", value.get<double>(), selector.Argument())
                            : SetWord("AAMuteControlEx", value.get<bool>() ? 1 : 0, selector.Argument());
                return true;
            }
            Indirect<uint32_t> channel(kWholeDevice);
            *rc = level ? SetFloat("AAVolumeControl", value.get<double>(), channel.Argument())
                        : SetWord("AAMuteControl", value.get<bool>() ? 1 : 0, 0);
            return true;
        }
        case Kind::Feature: {
            const ref::CommandReference* row = ref::FindCommandReference(key.name);
            Indirect<uint32_t> word(0);
            const uint64_t argument = WordArgument(key.name) ? word.Argument() : 0;
            const char* name = key.name.c_str();
            if (row->setValue == ref::SetValue::Text) {
                const KovraString text = KovraText(value.get<std::string>());
                *rc = Set(name, text.c_str(), (text.size() + 1) * sizeof(KovraChar), argument);
            } else if (row->setValue == ref::SetValue::Float) {
                *rc = SetFloat(name, value.get<double>(), argument);
            } else if (row->setValue == ref::SetValue::U16) {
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

private:
    static SettingKey Key(Kind kind, uint32_t number = 0)
    {
        SettingKey key;
        key.kind = kind;
        key.number = number;
        return key;
    }

    static bool WordArgument(const std::string& name)
    {
        for (const FeatureSetting& f : FeatureSettings())
            if (name == f.command) return f.wordArgument;
        return false;
    }

    // The analog paths: a render device's by input and output type, a capture device's own.
    std::vector<SettingKey> Paths() const
    {
        std::vector<SettingKey> paths;
        if (device_.DataFlow != 0) {
            Indirect<uint32_t> channel(kWholeDevice);
            if (Get("AAVolumeControl", channel.Argument()).Ok()) paths.push_back(Key(Kind::PathLevel));
            return paths;
        }
        Reply count = Get("GetAANum", 0);
        if (!count.Ok()) return paths;
        Reply info = Get("GetAAInfo", 0);
        if (!info.Ok()) return paths;
        const uint32_t n = static_cast<uint32_t>(count.Number());
        for (uint32_t i = 0; i < n && i < 1024 / 12; ++i) {
            SettingKey key = Key(Kind::PathLevel);
            key.routed = true;
            key.input = info.Word(3 * i);
            key.output = info.Word(3 * i + 1);
            paths.push_back(key);
        }
        return paths;
    }

    static Json NumberOf(const Reply& a) { return a.Ok() ? Json(a.Number()) : Json(nullptr); }
    static Json BooleanOf(const Reply& a) { return a.Ok() ? Json(a.Text() != "0") : Json(nullptr); }
    static Json WholeOf(const Reply& a)
    {
        if (!a.Ok()) return nullptr;
        const Json typed = TypedText(a.Text());
        return typed.is_number_integer() && typed.get<int64_t>() >= 0 ? typed : Json(nullptr);
    }

    // A read that a device may not answer: a probe (listed in the results, no failure).
    Reply Get(const char* name, uint64_t argument) const
    {
        Reply a;
        KovraChar* pointer = a.buffer;
        const KovraString wide = KovraText(name);
        a.rc = Out().Call("PropertyControl", kovra_.PropertyControl(&device_, wide.c_str(), &pointer, argument, 0), name, true);
        return a;
    }
    uint32_t Set(const char* name, const void* value, size_t size, uint64_t argument) const
    {
        alignas(8) KovraChar buffer[512] = {};
        if (value) std::memcpy(buffer, value, std::min(size, sizeof buffer - sizeof(KovraChar)));
        KovraChar* pointer = buffer;
        const KovraString wide = KovraText(name);
        return Out().Call("PropertyControl", kovra_.PropertyControl(&device_, wide.c_str(), &pointer, argument, 1), name);
    }
    uint32_t SetFloat(const char* name, double value, uint64_t argument) const
    {
        const float f = static_cast<float>(value);
        return Set(name, &f, sizeof f, argument);
    }
    uint32_t SetWord(const char* name, uint32_t value, uint64_t argument) const { return Set(name, &value, sizeof value, argument); }

    KovraLibrary& kovra_;
    tDeviceIdentifier device_;
};

bool SameId(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

const DeviceRow* FindByEndpoint(const std::vector<DeviceRow>& devices, const std::string& endpointId)
{
    for (const DeviceRow& d : devices)
        if (d.endpointId == endpointId) return &d;
    for (const DeviceRow& d : devices)
        if (SameId(d.endpointId, endpointId)) return &d;
    return nullptr;
}

// Starts the library with fresh lists (a script may have changed the machine since they
// were built).
bool StartWithLists(KovraLibrary& kovra)
{
    if (!StartLibrary(kovra)) return false;
    if (CurrentSession().script && Out().Call("CreateDeviceList", kovra.CreateDeviceList()) != KOVRA_OK) {
        EndLibrary(kovra);
        return false;
    }
    return true;
}

bool ReadProfileFile(const std::string& file, Profile* profile)
{
    std::ifstream in(FilePath(file), std::ios::binary);
    std::stringstream text;
    if (in) text << in.rdbuf();
    if (!in || std::filesystem::is_directory(FilePath(file))) {
        Out().Error("cannot read the profile " + file, "check the path; kovractl profile save " + file + " writes one");
        return false;
    }
    std::string error;
    if (!ParseProfile(text.str(), file, profile, &error)) {
        Out().Error("the profile is refused: " + error, "fix that key, or save a new profile with kovractl profile save");
        return false;
    }
    return true;
}

std::string ValueText(const Json& value) { return value.is_null() ? "(not answered)" : value.dump(); }

int SaveProfile(KovraLibrary& kovra, const std::string& file, const std::vector<std::string>& names)
{
    if (!StartWithLists(kovra)) return Out().Status();
    std::vector<DeviceRow> devices = ReadDeviceRows(kovra);
    if (!names.empty()) {
        std::vector<DeviceRow> chosen;
        for (const std::string& name : names) {
            tDeviceIdentifier id{};
            if (!ResolveDevice(kovra, name, &id)) return EndLibrary(kovra), Out().Status();
            for (const DeviceRow& d : devices)
                if (d.device.DataFlow == id.DataFlow && d.device.Id == id.Id) chosen.push_back(d);
        }
        devices = chosen;
    }
    Profile profile;
    profile.savedBy = std::string("kovractl ") + kToolVersion;
    Json saved = Json::array();
    size_t total = 0;
    for (const DeviceRow& d : devices) {
        if (d.endpointId.empty()) continue;  // a device no profile could find again
        ProfileDevice p;
        p.endpointId = d.endpointId;
        p.friendlyName = d.friendlyName;
        p.flow = FlowName(d.device.DataFlow);
        p.settings = DeviceSettings(kovra, d.device).ReadAll();
        total += p.settings.size();
        Json j = DeviceJson(kovra, d.device);
        j["settings"] = p.settings.size();
        saved.push_back(j);
        Out().Line("%-12s %3zu settings  %s", DeviceWord(d.device).c_str(), p.settings.size(), d.friendlyName.c_str());
        profile.devices.push_back(std::move(p));
    }
    EndLibrary(kovra);
    std::ofstream out(FilePath(file), std::ios::binary | std::ios::trunc);
    out << ProfileText(profile);
    out.flush();
    if (!out) return Out().Error("cannot write " + file, "give profile save a path in a folder you can write");
    Out().Set("file", file);
    Out().Set("devices", saved);
    Out().Set("settings", total);
    Out().Line("saved %zu settings of %zu devices to %s", total, profile.devices.size(), file.c_str());
    return Out().Status();
}

struct Difference {
    const DeviceRow* device;
    const ProfileDevice* saved;
    SettingKey key;
    Json machine, profile;
};

// What differs between the profile and the machine; the devices of the profile the
// machine does not have go to `missing`.
std::vector<Difference> CompareProfile(KovraLibrary& kovra, const Profile& profile, const std::vector<DeviceRow>& devices,
                                std::vector<const ProfileDevice*>* missing)
{
    std::vector<Difference> differences;
    for (const ProfileDevice& p : profile.devices) {
        const DeviceRow* d = FindByEndpoint(devices, p.endpointId);
        if (!d) {
            missing->push_back(&p);
            continue;
        }
        DeviceSettings settings(kovra, d->device);
        for (const auto& [name, value] : p.settings.items()) {
            SettingKey key;
            ParseSettingKey(name, &key);
            Json now = settings.Read(key);
            if (!SameSetting(now, value)) differences.push_back({d, &p, key, now, value});
        }
    }
    return differences;
}

Json MissingJson(const std::vector<const ProfileDevice*>& missing)
{
    Json list = Json::array();
    for (const ProfileDevice* p : missing) {
        list.push_back({{"endpointId", p->endpointId}, {"friendlyName", p->friendlyName}});
        Out().Line("%s (%s): not on this machine", p->endpointId.c_str(), p->friendlyName.c_str());
    }
    return list;
}

int DiffProfile(KovraLibrary& kovra, const std::string& file)
{
    Profile profile;
    if (!ReadProfileFile(file, &profile)) return Out().Status();
    if (!StartWithLists(kovra)) return Out().Status();
    const std::vector<DeviceRow> devices = ReadDeviceRows(kovra);
    std::vector<const ProfileDevice*> missing;
    const std::vector<Difference> differences = CompareProfile(kovra, profile, devices, &missing);
    EndLibrary(kovra);
    Json list = Json::array();
    for (const Difference& d : differences) {
        Json j = DeviceJson(kovra, d.device->device);
        j["key"] = SettingKeyText(d.key);
        j["machine"] = d.machine;
        j["profile"] = d.profile;
        list.push_back(j);
        Out().Line("%-12s %-34s machine %s, profile %s", DeviceWord(d.device->device).c_str(), SettingKeyText(d.key).c_str(),
                   ValueText(d.machine).c_str(), ValueText(d.profile).c_str());
    }
    Out().Set("file", file);
    Out().Set("differences", list);
    Out().Set("missing", MissingJson(missing));
    if (differences.empty() && missing.empty()) Out().Line("no differences from %s", file.c_str());
    else Out().Line("%zu differences, %zu devices not on this machine", differences.size(), missing.size());
    return Out().Status();
}

// The order of writes: an endpoint is shown first and hidden last, and the defaults come
// after the device's other settings.
int WriteOrder(const Difference& d)
{
    if (d.key.kind == Kind::Enabled) return d.profile.get<bool>() ? 0 : 3;
    return d.key.kind == Kind::Default ? 2 : 1;
}

int ApplyProfile(KovraLibrary& kovra, const std::string& file, bool dryRun)
{
    Profile profile;
    if (!ReadProfileFile(file, &profile)) return Out().Status();
    if (!StartWithLists(kovra)) return Out().Status();
    const std::vector<DeviceRow> devices = ReadDeviceRows(kovra);
    std::vector<const ProfileDevice*> missing;
    std::vector<Difference> differences = CompareProfile(kovra, profile, devices, &missing);
    std::stable_sort(differences.begin(), differences.end(),
                     [](const Difference& a, const Difference& b) { return WriteOrder(a) < WriteOrder(b); });
    size_t settings = 0, failed = 0;
    for (const ProfileDevice& p : profile.devices) settings += p.settings.size();
    // A device stops being a role's default when another becomes it: a "false" follows from
    // the device of the same flow that the profile makes the default.
    auto claimant = [&](const Difference& d) -> const ProfileDevice* {
        for (const ProfileDevice& p : profile.devices) {
            const DeviceRow* m = FindByEndpoint(devices, p.endpointId);
            if (&p != d.saved && m && m->device.DataFlow == d.device->device.DataFlow &&
                p.settings.value(SettingKeyText(d.key), Json(false)) == Json(true))
                return &p;
        }
        return nullptr;
    };
    Json writes = Json::array(), follows = Json::array();
    for (const Difference& d : differences) {
        Json j = DeviceJson(kovra, d.device->device);
        const std::string key = SettingKeyText(d.key);
        j["key"] = key;
        j["from"] = d.machine;
        j["to"] = d.profile;
        const std::string head = DeviceWord(d.device->device) + " " + key + ": " + ValueText(d.machine) + " -> " + ValueText(d.profile);
        const ProfileDevice* other = d.key.kind == Kind::Default && !d.profile.get<bool>() ? claimant(d) : nullptr;
        if (other) {
            j["followsFrom"] = other->endpointId;
            Out().Line("%s: follows from %s becoming the default", head.c_str(), other->friendlyName.c_str());
        } else if (dryRun) {
            Out().Line("would write %s", head.c_str());
        } else {
            uint32_t rc = 0;
            std::string why;
            if (DeviceSettings(kovra, d.device->device).Write(d.key, d.profile, &rc, &why)) {
                j["result"] = ResultJson("PropertyControl", rc, "");
                failed += rc != KOVRA_OK;
                Out().Line("%s: result 0x%08x (%s)", head.c_str(), rc, ResultMeaning(rc));
            } else {
                j["result"] = nullptr;
                j["notWritten"] = why;
                ++failed;
                Out().Line("%s: not written: %s", head.c_str(), why.c_str());
            }
        }
        if (!other) writes.push_back(j);
        else follows.push_back(j);
    }
    EndLibrary(kovra);
    Out().Set("file", file);
    Out().Set("dryRun", dryRun);
    Out().Set("writes", writes);
    Out().Set("follows", follows);
    Out().Set("unchanged", settings - differences.size());
    Out().Set("missing", MissingJson(missing));
    Out().Line("%s%zu writes (%zu failed), %zu settings already as in %s", dryRun ? "would make " : "", writes.size(),
               failed, settings - differences.size(), file.c_str());
    if (!missing.empty())
        return Out().Error(std::to_string(missing.size()) + " devices of " + file + " are not on this machine",
                           "plug them in, or save a profile of this machine");
    if (failed && Out().Status() == 0)
        return Out().Error("some settings of " + file + " were not written", "see each write's line");
    return Out().Status();
}

}  // namespace

int RunProfile(KovraLibrary& kovra, const Options& options)
{
    const auto& a = options.arguments;
    const std::string usage = "profile save FILE [DEVICE...], profile apply FILE [--dry-run], profile diff FILE";
    if (a.empty()) return Out().Usage("profile needs save, apply or diff", usage);
    const std::string& action = a[0];
    if (action != "save" && action != "apply" && action != "diff")
        return Out().Usage("profile does save, apply or diff, not \"" + action + "\"", usage);
    if (a.size() < 2 || a[1].rfind("--", 0) == 0) return Out().Usage("profile " + action + " needs a FILE", usage);
    Out().Set("action", action);
    const std::string& file = a[1];
    if (action == "save") return SaveProfile(kovra, file, {a.begin() + 2, a.end()});
    bool dryRun = false;
    for (size_t i = 2; i < a.size(); ++i) {
        if (action == "apply" && a[i] == "--dry-run") dryRun = true;
        else return Out().Usage("profile " + action + " takes no \"" + a[i] + "\"", usage);
    }
    return action == "diff" ? DiffProfile(kovra, file) : ApplyProfile(kovra, file, dryRun);
}

}  // namespace kovractl
