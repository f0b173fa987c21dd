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
#include "host/device_settings.h"
#include "verb_reference.h"

namespace kovractl {
namespace {

using kovra::host::CompareProfile;
using kovra::host::DeviceSettings;
using kovra::host::ListedDevice;
using kovra::host::Profile;
using kovra::host::ProfileDevice;
using kovra::host::ProfileDifference;
using kovra::host::SettingKey;
using kovra::host::SettingKeyText;
using Kind = SettingKey::Kind;

// A device of the lists whose calls go into the verb's results.
kovra::host::Device Open(KovraLibrary& kovra, const ListedDevice& device)
{
    return RecordedDevice(kovra, kovra::host::Identifier(device));
}

// Starts the library with fresh lists (a script may have changed the machine since they
// were built).
bool StartWithLists(KovraLibrary& kovra)
{
    // After true the caller owes an EndLibrary. When the rebuild fails the library has already
    // been ended here, so callers just return the status.
    if (!StartLibrary(kovra)) return false;
    if (CurrentSession().script && RebuildLists(kovra) != KOVRA_OK) {
        EndLibrary(kovra);
        return false;
    }
    return true;
}

bool ReadProfileFile(const std::string& file, Profile* profile)
{
    // Binary, so the parser gets the file's bytes with no line-end translation.
    std::ifstream in(FilePath(file), std::ios::binary);
    std::stringstream text;
    if (in) text << in.rdbuf();
    // Some systems let a directory be opened like a file, so that is checked separately. An empty
    // file passes: copying nothing marks `text` as failed, not `in`, and ParseProfile then judges
    // the empty text.
    if (!in || std::filesystem::is_directory(FilePath(file))) {
        Out().Error("cannot read the profile " + file, "check the path; kovractl profile save " + file + " writes one");
        return false;
    }
    std::string error;
    if (!kovra::host::ParseProfile(text.str(), file, profile, &error)) {
        Out().Error("the profile is refused: " + error, "fix that key, or save a new profile with kovractl profile save");
        return false;
    }
    return true;
}

// A null means the device gave no value for the setting. Other values are shown as JSON, so texts
// keep their quotes.
std::string ValueText(const Json& value) { return value.is_null() ? "(not answered)" : value.dump(); }

int SaveProfile(KovraLibrary& kovra, const std::string& file, const std::vector<std::string>& names)
{
    if (!StartWithLists(kovra)) return Out().Status();
    std::vector<ListedDevice> devices = ReadRecordedLists(kovra);
    // With names given, the profile holds the devices in the order they were named; without names
    // it takes the lists as they come.
    if (!names.empty()) {
        std::vector<ListedDevice> chosen;
        for (const std::string& name : names) {
            tDeviceIdentifier id{};
            // The library is running by now, so this way out has to end it too.
            if (!ResolveDevice(kovra, name, &id)) return EndLibrary(kovra), Out().Status();
            // Flow and id are compared together, because a render and a capture device can have
            // the same number.
            for (const ListedDevice& d : devices)
                if (d.flow == id.DataFlow && d.id == id.Id) chosen.push_back(d);
        }
        devices = chosen;
    }
    Profile profile;
    profile.savedBy = std::string("kovractl ") + kToolVersion;
    Json saved = Json::array();
    size_t total = 0;
    for (const ListedDevice& d : devices) {
        if (d.endpointId.empty()) continue;  // a device no profile could find again
        ProfileDevice p;
        p.endpointId = d.endpointId;
        p.friendlyName = d.friendlyName;
        p.flow = FlowName(d.flow);
        const kovra::host::Device device = Open(kovra, d);
        p.settings = DeviceSettings(device).ReadAll();
        total += p.settings.size();
        // The report carries only the number of settings; the values themselves go into the file.
        Json j = DeviceJson(kovra, kovra::host::Identifier(d));
        j["settings"] = p.settings.size();
        saved.push_back(j);
        Out().Line("%-12s %3zu settings  %s", kovra::host::DeviceWord(d.flow, d.id).c_str(), p.settings.size(), d.friendlyName.c_str());
        profile.devices.push_back(std::move(p));
    }
    EndLibrary(kovra);
    // Opened only after the devices have been read: truncating empties an existing profile at
    // once, and an unknown device name or a failed start must leave the old file as it was.
    std::ofstream out(FilePath(file), std::ios::binary | std::ios::trunc);
    out << kovra::host::ProfileText(profile);
    // Writes are buffered, so a full disk may show only when they are pushed out. Without the
    // flush that would happen in the destructor, after the check below had already passed.
    out.flush();
    if (!out) return Out().Error("cannot write " + file, "give profile save a path in a folder you can write");
    Out().Set("file", file);
    Out().Set("devices", saved);
    Out().Set("settings", total);
    Out().Line("saved %zu settings of %zu devices to %s", total, profile.devices.size(), file.c_str());
    return Out().Status();
}

// The profile compared with the lists, each device's reads in the verb's results.
std::vector<ProfileDifference> Compare(KovraLibrary& kovra, const Profile& profile, const std::vector<ListedDevice>& devices,
                                       std::vector<const ProfileDevice*>* missing)
{
    // The differences and `missing` hold pointers to devices rather than copies, so callers keep
    // the profile and the device list alive and unchanged for as long as they use the results.
    return CompareProfile(profile, devices, [&](const ListedDevice& d) { return Open(kovra, d); }, missing);
}

Json MissingJson(const std::vector<const ProfileDevice*>& missing)
{
    // Prints a line per device as well as building the list, so calling it twice would report the
    // devices twice.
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
    // The file is read and parsed before the library starts, so a refused profile costs no call to
    // the devices.
    if (!ReadProfileFile(file, &profile)) return Out().Status();
    if (!StartWithLists(kovra)) return Out().Status();
    const std::vector<ListedDevice> devices = ReadRecordedLists(kovra);
    std::vector<const ProfileDevice*> missing;
    const std::vector<ProfileDifference> differences = Compare(kovra, profile, devices, &missing);
    // Each difference already carries the machine's value and the profile's, so no setting is read
    // after this point.
    EndLibrary(kovra);
    Json list = Json::array();
    for (const ProfileDifference& d : differences) {
        Json j = DeviceJson(kovra, kovra::host::Identifier(*d.device));
        j["key"] = SettingKeyText(d.key);
        j["machine"] = d.machine;
        j["profile"] = d.profile;
        list.push_back(j);
        Out().Line("%-12s %-34s machine %s, profile %s", kovra::host::DeviceWord(d.device->flow, d.device->id).c_str(), SettingKeyText(d.key).c_str(),
                   ValueText(d.machine).c_str(), ValueText(d.profile).c_str());
    }
    Out().Set("file", file);
    Out().Set("differences", list);
    Out().Set("missing", MissingJson(missing));
    // Differences and absent devices are findings here and raise no error; ApplyProfile does make
    // absent devices an error.
    if (differences.empty() && missing.empty()) Out().Line("no differences from %s", file.c_str());
    else Out().Line("%zu differences, %zu devices not on this machine", differences.size(), missing.size());
    return Out().Status();
}

int ApplyProfile(KovraLibrary& kovra, const std::string& file, bool dryRun)
{
    Profile profile;
    if (!ReadProfileFile(file, &profile)) return Out().Status();
    if (!StartWithLists(kovra)) return Out().Status();
    const std::vector<ListedDevice> devices = ReadRecordedLists(kovra);
    std::vector<const ProfileDevice*> missing;
    std::vector<ProfileDifference> differences = Compare(kovra, profile, devices, &missing);
    // Some settings have to be written ahead of others, and WriteOrder gives the rank. The stable
    // sort keeps differences of equal rank in the order the comparison found them.
    std::stable_sort(differences.begin(), differences.end(),
                     [](const ProfileDifference& a, const ProfileDifference& b) { return kovra::host::WriteOrder(a) < kovra::host::WriteOrder(b); });
    size_t settings = 0, failed = 0;
    for (const ProfileDevice& p : profile.devices) settings += p.settings.size();
    // A device stops being a role's default when another becomes it: a "false" follows from
    // the device of the same flow that the profile makes the default.
    auto claimant = [&](const ProfileDifference& d) -> const ProfileDevice* {
        // A claimant must be another device of the profile, present on this machine, of the same
        // flow, and saved with true for the same role. A device that is not plugged in cannot take
        // the role over, and a setting absent from the profile counts as false.
        for (const ProfileDevice& p : profile.devices) {
            const ListedDevice* m = kovra::host::FindByEndpoint(devices, p.endpointId);
            if (&p != d.saved && m && m->flow == d.device->flow &&
                p.settings.value(SettingKeyText(d.key), Json(false)) == Json(true))
                return &p;
        }
        return nullptr;
    };
    Json writes = Json::array(), follows = Json::array();
    for (const ProfileDifference& d : differences) {
        Json j = DeviceJson(kovra, kovra::host::Identifier(*d.device));
        const std::string key = SettingKeyText(d.key);
        j["key"] = key;
        j["from"] = d.machine;
        j["to"] = d.profile;
        const std::string head = kovra::host::DeviceWord(d.device->flow, d.device->id) + " " + key + ": " + ValueText(d.machine) + " -> " + ValueText(d.profile);
        // Say A is the default now and the profile has A false and B true. B's true is written,
        // and A's false is only listed under "follows", with B's id. With no claimant the false is
        // written like any other setting. The kind is tested first because only then is the value
        // sure to be read as a boolean.
        const ProfileDevice* other = d.key.kind == Kind::Default && !d.profile.get<bool>() ? claimant(d) : nullptr;
        if (other) {
            j["followsFrom"] = other->endpointId;
            Out().Line("%s: follows from %s becoming the default", head.c_str(), other->friendlyName.c_str());
        } else if (dryRun) {
            Out().Line("would write %s", head.c_str());
        } else {
            uint32_t rc = 0;
            std::string why;
            const kovra::host::Device device = Open(kovra, *d.device);
            // True means the call was made and rc holds its result, which may still be an error;
            // false means there is no result and `why` says the reason. Both failures are counted,
            // and the loop goes on, so one bad setting does not hold back the rest.
            if (DeviceSettings(device).Write(d.key, d.profile, &rc, &why)) {
                j["result"] = ResultJson("PropertyControl", rc, "");
                // The comparison adds 1 for a failed call and 0 for a good one.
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
    // Checked after the writes, so the devices that are present have been handled even though the
    // verb ends in an error. A dry run reports it too.
    if (!missing.empty())
        return Out().Error(std::to_string(missing.size()) + " devices of " + file + " are not on this machine",
                           "plug them in, or save a profile of this machine");
    // Raised only when no error status is set yet, so that an earlier, more exact one is not
    // replaced.
    if (failed && Out().Status() == 0)
        return Out().Error("some settings of " + file + " were not written", "see each write's line");
    return Out().Status();
}

}  // namespace

int RunProfile(KovraLibrary& kovra, const Options& options)
{
    const auto& a = options.arguments;
    const std::string usage = "profile save FILE [DEVICE...], profile apply FILE [--dry-run], profile diff FILE";
    // The arguments are checked before any file is opened or the library started, so a mistyped
    // command changes nothing.
    if (a.empty()) return Out().Usage("profile needs save, apply or diff", usage);
    const std::string& action = a[0];
    if (action != "save" && action != "apply" && action != "diff")
        return Out().Usage("profile does save, apply or diff, not \"" + action + "\"", usage);
    // Catches a forgotten FILE: in "profile apply --dry-run" the option would otherwise be taken
    // as the file's name. A file that really starts with two hyphens can be given as ./--name.
    if (a.size() < 2 || a[1].rfind("--", 0) == 0) return Out().Usage("profile " + action + " needs a FILE", usage);
    Out().Set("action", action);
    const std::string& file = a[1];
    // Every word after FILE is a device name here, so save returns before the option loop. An
    // empty list stands for all devices.
    if (action == "save") return SaveProfile(kovra, file, {a.begin() + 2, a.end()});
    bool dryRun = false;
    for (size_t i = 2; i < a.size(); ++i) {
        // Only apply knows an option; for diff, any word after FILE is refused. Giving --dry-run
        // twice is the same as giving it once.
        if (action == "apply" && a[i] == "--dry-run") dryRun = true;
        else return Out().Usage("profile " + action + " takes no \"" + a[i] + "\"", usage);
    }
    return action == "diff" ? DiffProfile(kovra, file) : ApplyProfile(kovra, file, dryRun);
}

}  // namespace kovractl
