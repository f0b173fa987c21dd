/*
 * Records the audio device interfaces SetupAPI lists, and the devices behind them, in the machine
 * description. CaptureSetup walks the interface classes, stores each path it can read and derives
 * the instance id from it, so that a device met through several interfaces is described once, with
 * its hardware ids and driver values. Refused list and detail calls go to the notes, while an
 * absent property or registry value just leaves its field unset. The current user's hook switches
 * are read last.
 */
#include "capture/setup_capture.h"

#include <cctype>
#include <set>
#include <vector>

#include "capture/topology_capture.h"
#include "machine_format/vocabulary.h"
#include "platform/owners.h"
#include "platform/wide.h"

namespace kovra::capture {
namespace {

// The audio classes SetupAPI lists, with the names notes give them.
using machine_format::vocabulary::kInterfaceClasses;

constexpr const WCHAR* kClassKeyPrefix = WIDE("SYSTEM\\CurrentControlSet\\Control\\Class\\");
constexpr const WCHAR* kHookKey = WIDE("SOFTWARE\\Norvane\\Hook");
const char* const kHookValues[] = {"EnableEX", "EnableGFS"};

// The instance id of the device an interface path belongs to:
// \\?\hdaudio#func_01&...#4&2f1a6a5a&0&0001#{class}\name -> HDAUDIO\FUNC_01&...\4&2F1A6A5A&0&0001.
std::string InstanceOf(const std::string& path)
{
    std::string text = path.rfind("\\\\?\\", 0) == 0 ? path.substr(4) : path;
    size_t end = text.find("#{");
    // The cut has to come before '#' is turned into '\', as it looks for "#{". Upper case then
    // gives one spelling per device, which the duplicate check in CaptureSetup needs.
    if (end != std::string::npos) text.resize(end);
    for (char& c : text) c = c == '#' ? '\\' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// A registry property of a device as its strings (one for REG_SZ, each for REG_MULTI_SZ);
// false when the device lacks it.
bool DeviceStrings(HDEVINFO set, SP_DEVINFO_DATA* info, DWORD property, std::vector<std::string>* out)
{
    DWORD size = 0;
    // Asks for the size alone. The call is expected to fail for want of a buffer, so its result is
    // ignored and a size of zero means there is nothing to read.
    platform::SetupDiGetDeviceRegistryPropertyW(set, info, property, nullptr, nullptr, 0, &size);
    if (size == 0) return false;
    // The two spare zero units end both the last string and the list, even where the stored data
    // lacks terminators, so a REG_SZ reads as a list of one. Ten bytes give 5 + 2 = 7 units.
    std::vector<WCHAR> units(size / sizeof(WCHAR) + 2, 0);
    if (!platform::SetupDiGetDeviceRegistryPropertyW(set, info, property, nullptr, reinterpret_cast<PBYTE>(units.data()),
                                                     size, nullptr))
        return false;
    for (const WCHAR* p = units.data(); *p; p += platform::WString(p).size() + 1) out->push_back(platform::ToUtf8(p));
    return true;
}

bool ClassValue(const std::string& driver, const WCHAR* name, platform::WString* out)
{
    platform::WString path = platform::WString(kClassKeyPrefix) + platform::FromUtf8(driver);
    platform::ScopedRegKey key;
    if (platform::RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, key.Receive()) !=
        ERROR_SUCCESS)
        return false;
    WCHAR text[512] = {};
    // One unit is held back so that the zeroed array keeps a terminator: 1022 of 1024 bytes, 511
    // units at most. A longer value fails the query and leaves out untouched.
    DWORD size = sizeof text - sizeof(WCHAR), type = 0;
    if (platform::RegQueryValueExW(key.Get(), name, nullptr, &type, reinterpret_cast<LPBYTE>(text), &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return false;
    *out = text;
    return true;
}

void CaptureHook(sim::MachineDescription* machine)
{
    platform::ScopedRegKey key;
    if (platform::RegOpenKeyExW(HKEY_CURRENT_USER, kHookKey, 0, KEY_QUERY_VALUE, key.Receive()) != ERROR_SUCCESS) return;
    for (const char* name : kHookValues) {
        DWORD value = 0, size = sizeof value, type = 0;
        platform::WString wide = platform::FromUtf8(name);
        // A stored zero is kept and an absent value adds no entry, so the two stay distinct in the
        // description.
        if (platform::RegQueryValueExW(key.Get(), wide.c_str(), nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size) ==
                ERROR_SUCCESS &&
            type == REG_DWORD)
            machine->hookSwitches.emplace_back(wide, value);
    }
}

}  // namespace

void CaptureSetup(Notes& notes, sim::MachineDescription* machine)
{
    // Shared by all classes, since one device can offer interfaces in several.
    std::set<std::string> seen;
    for (const auto& c : kInterfaceClasses) {
        platform::ScopedDeviceInfoSet set(
            platform::SetupDiGetClassDevsW(&c.value, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE));
        if (!set.IsValid()) {
            notes.Refused("device interfaces", c.name, HRESULT_FROM_WIN32(platform::GetLastError()));
            continue;
        }
        for (DWORD index = 0;; ++index) {
            SP_DEVICE_INTERFACE_DATA data{};
            data.cbSize = sizeof data;
            if (!platform::SetupDiEnumDeviceInterfaces(set.Get(), nullptr, &c.value, index, &data)) break;
            // Holds the fixed structure and the path behind it; a path that does not fit fails the
            // call, is noted, and the loop goes on with the next index. SetupAPI wants the
            // structure's size in cbSize, not the buffer's.
            alignas(8) BYTE buffer[2048] = {};
            auto* detail = reinterpret_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_W>(buffer);
            detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
            SP_DEVINFO_DATA info{};
            info.cbSize = sizeof info;
            if (!platform::SetupDiGetDeviceInterfaceDetailW(set.Get(), &data, detail, sizeof buffer - sizeof(WCHAR), nullptr,
                                                            &info)) {
                notes.Refused("device interface " + std::to_string(index), c.name,
                              HRESULT_FROM_WIN32(platform::GetLastError()));
                continue;
            }
            std::string path = platform::ToUtf8(detail->DevicePath);
            sim::DeviceInterfaceDescription device;
            device.classGuid = c.value;
            device.devicePath = detail->DevicePath;
            // Stored ahead of the duplicate check: two interfaces of one device give two entries
            // here and one in devices.
            machine->deviceInterfaces.push_back(std::move(device));
            std::string instance = InstanceOf(path);
            if (!seen.insert(instance).second) continue;
            sim::SetupDeviceDescription setup;
            setup.instanceId = platform::FromUtf8(instance);
            std::vector<std::string> hardwareIds, driver;
            if (DeviceStrings(set.Get(), &info, SPDRP_HARDWAREID, &hardwareIds))
                for (const std::string& hardwareId : hardwareIds) setup.hardwareIds.push_back(platform::FromUtf8(hardwareId));
            if (DeviceStrings(set.Get(), &info, SPDRP_DRIVER, &driver) && !driver.empty()) {
                setup.driver = platform::FromUtf8(driver.front());
                platform::WString value;
                // ClassValue writes value on success alone, and each field is set under its own
                // test, so a missing description does not pick up the version.
                if (ClassValue(driver.front(), WIDE("DriverVersion"), &value)) setup.driverVersion = value;
                if (ClassValue(driver.front(), WIDE("DriverDesc"), &value)) setup.driverDesc = value;
            }
            machine->devices.push_back(std::move(setup));
        }
    }
    CaptureHook(machine);
}

}  // namespace kovra::capture
