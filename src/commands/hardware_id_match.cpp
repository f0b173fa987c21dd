#include "commands/hardware_id_match.h"

#include "platform/scan.h"

namespace kovra {
namespace {

bool Contains(const WCHAR* text, const WCHAR* part)
{
    return platform::WStringView(text).find(platform::WStringView(part)) != platform::WStringView::npos;
}

// One bus: the text both ids contain, the scan of each, and which scanned fields must agree
// (`same`: field indices in the instance id and the hardware id) and which is the revision.
struct BusRule {
    const WCHAR* bus;
    bool usbInterfaces;  // the hardware id must also carry an interface marker
    const WCHAR* instancePattern;
    int instanceFields;
    const WCHAR* hardwarePattern;
    int hardwareFields;
    int same[2][2];  // {instance field, hardware field} twice
    int revision;    // hardware field
};

const BusRule kBusRules[] = {
    {WIDE("usb"), true, WIDE("usb\\vid_%x&pid_%x"), 2, WIDE("usb\\vid_%x&pid_%x&rev_%x"), 3, {{0, 0}, {1, 1}}, 2},
    {WIDE("hdaudio"), false, WIDE("hdaudio\\func_%x&ven_%x&dev_%x"), 3,
     WIDE("hdaudio\\func_%x&ven_%x&dev_%x&subsys_%x&rev_%x"), 5, {{1, 1}, {2, 2}}, 4},
    {WIDE("pci"), false, WIDE("pci\\ven_%x&dev_%x"), 2, WIDE("pci\\ven_%x&dev_%x&subsys_%x&rev_%x"), 4,
     {{0, 0}, {1, 1}}, 3},
};

// The interface markers of each purpose, in the order of MatchPurpose; `exclusive`: a USB
// device whose hardware id has none of them is not tried against the other rules.
struct InterfaceMarkers {
    const WCHAR* markers[3];
    bool exclusive;
};

const InterfaceMarkers kInterfaceMarkers[] = {
    {{WIDE("mi_00"), WIDE("mi_01"), WIDE("mi_04")}, true},  // Firmware
    {{WIDE("mi_"), nullptr, nullptr}, false},                // Driver
};

bool HasMarker(const WCHAR* hardwareId, const InterfaceMarkers& m)
{
    for (const WCHAR* marker : m.markers)
        if (marker && Contains(hardwareId, marker)) return true;
    return false;
}

}  // namespace

std::optional<uint32_t> MatchHardwareId(const WCHAR* hardwareId, const WCHAR* instanceId, MatchPurpose purpose)
{
    if (!hardwareId || !instanceId) return std::nullopt;
    const InterfaceMarkers& markers = kInterfaceMarkers[static_cast<int>(purpose)];
    for (const BusRule& rule : kBusRules) {
        if (!Contains(hardwareId, rule.bus) || !Contains(instanceId, rule.bus)) continue;
        if (rule.usbInterfaces && !HasMarker(hardwareId, markers)) {
            if (markers.exclusive) return std::nullopt;
            continue;
        }
        uint32_t in[5] = {}, hw[5] = {};
        const int inCount = platform::ScanWide(instanceId, rule.instancePattern, &in[0], &in[1], &in[2], &in[3], &in[4]);
        const int hwCount = platform::ScanWide(hardwareId, rule.hardwarePattern, &hw[0], &hw[1], &hw[2], &hw[3], &hw[4]);
        if (inCount != rule.instanceFields || hwCount != rule.hardwareFields) return std::nullopt;
        for (const auto& pair : rule.same)
            if (in[pair[0]] != hw[pair[1]]) return std::nullopt;
        return hw[rule.revision];
    }
    return std::nullopt;
}

}  // namespace kovra
