// SetupAPI over the simulated machine's device interfaces: a device-information set is a
// snapshot of the interfaces of one class (the present ones with DIGCF_PRESENT), taken
// when the set is made, in the description's order. The devices of a set are the devices
// those interfaces belong to, in order of first appearance; their registry properties
// (hardware ids, driver key) come from the machine's device descriptions. Sets are handles
// of the kernel's handle table (they show in OpenHandleCount until
// SetupDiDestroyDeviceInfoList).
#include <cstddef>
#include <cstring>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "sim/machine/faults.h"
#include "sim/machine/machine.h"
#include "sim/windows/kernel.h"

namespace sim {
namespace {

// GUID_DEVCLASS_MEDIA {4D36E96C-E325-11CE-BFC1-08002BE10318}: the setup class of audio devices.
constexpr GUID kMediaClass{0x4d36e96c, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};

// interfaces and devInst run in parallel, so one index serves both, while instances is indexed by
// a device number minus 1. Three interfaces whose first and third share a device give devInst {1,
// 2, 1} and two instances. NumberDevices fills the last two once, and the query functions only
// read them.
struct DeviceInfoSet : KernelObject {
    std::vector<DeviceInterfaceDescription> interfaces;
    std::vector<DWORD> devInst;  // per interface: the number of its device in the set
    std::vector<platform::WString> instances;  // per device (DevInst - 1): its instance id
};

// Null stands both for a handle the table does not know and for a handle to another kind of kernel
// object, where the cast fails. Callers answer both with ERROR_INVALID_HANDLE. The returned
// pointer keeps the set alive for the rest of the call even if the handle is closed meanwhile.
std::shared_ptr<DeviceInfoSet> SetOf(HDEVINFO handle)
{
    std::optional<HandleEntry> entry = LookupHandle(handle);
    if (!entry) return nullptr;
    return std::dynamic_pointer_cast<DeviceInfoSet>(entry->object);
}

// The device instance of an interface path "\\?\x#y#z#{class}\name" is "x\y\z".
platform::WString InstanceOfPath(const platform::WString& path)
{
    platform::WString instance = path.substr(0, path.find(u'{'));
    const platform::WString prefix = WIDE("\\\\?\\");
    if (instance.compare(0, prefix.size(), prefix) == 0) instance.erase(0, prefix.size());
    while (!instance.empty() && instance.back() == u'#') instance.pop_back();
    // Runs after the trailing '#' are dropped, otherwise the instance would end in a backslash and
    // match no device's instance id.
    for (auto& c : instance)
        if (c == u'#') c = u'\\';
    return instance;
}

// Interfaces of one device share a DevInst number (numbered from 1 in order of appearance).
void NumberDevices(DeviceInfoSet& set)
{
    std::unordered_map<platform::WString, DWORD> numbers;
    for (const DeviceInterfaceDescription& d : set.interfaces) {
        platform::WString instance = InstanceOfPath(d.devicePath);
        // The lower-cased key makes paths that differ only in ASCII case count as one device;
        // instances keeps the spelling of the first path seen.
        platform::WString key = instance;
        platform::WideToLowerAscii(key);
        auto found = numbers.find(key);
        if (found == numbers.end()) {
            // The size is read before the insertion, so the first device gets 1. instances grows
            // in the same branch, which keeps device n at instances[n - 1].
            found = numbers.emplace(key, static_cast<DWORD>(numbers.size() + 1)).first;
            set.instances.push_back(instance);
        }
        set.devInst.push_back(found->second);
    }
}

// A registry property as SetupAPI answers it: its type and bytes.
struct DeviceProperty {
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

// The bytes include the terminating NUL, which comes from the zero-filled vector because only the
// text itself is copied. With a two-byte WCHAR, "AB" gives 6 bytes.
std::vector<BYTE> Bytes(const platform::WString& text)
{
    std::vector<BYTE> bytes((text.size() + 1) * sizeof(WCHAR), 0);
    std::memcpy(bytes.data(), text.c_str(), text.size() * sizeof(WCHAR));
    return bytes;
}

// An empty result covers both a property that is not answered here and one the device has no value
// for. The caller turns either into ERROR_INVALID_DATA.
std::optional<DeviceProperty> PropertyOf(const SetupDeviceDescription& device, DWORD property)
{
    switch (property) {
    case SPDRP_HARDWAREID: {
        if (device.hardwareIds.empty()) return std::nullopt;
        DeviceProperty p{REG_MULTI_SZ, {}};
        // Each id brings its own NUL from Bytes, and one more closes the list. The ids "AB" and
        // "C" give 6 + 4 + 2 = 12 bytes with a two-byte WCHAR.
        for (const platform::WString& id : device.hardwareIds) {
            std::vector<BYTE> b = Bytes(id);
            p.data.insert(p.data.end(), b.begin(), b.end());
        }
        p.data.insert(p.data.end(), sizeof(WCHAR), 0);  // the list's closing NUL
        return p;
    }
    case SPDRP_DRIVER:
        if (device.driver.empty()) return std::nullopt;
        return DeviceProperty{REG_SZ, Bytes(device.driver)};
    default:
        return std::nullopt;
    }
}

// The index must be below the number of interfaces; it is not checked here.
DWORD DevInstOf(const DeviceInfoSet& set, size_t index) { return set.devInst[index]; }

}  // namespace
}  // namespace sim

namespace platform {

// Failure is INVALID_HANDLE_VALUE, not null. A set that matches nothing is still a success: the
// caller gets a handle and learns of the emptiness from ERROR_NO_MORE_ITEMS when it enumerates.
// The enumerator string and the window are ignored.
HDEVINFO SetupDiGetClassDevsW(const GUID* classGuid, LPCWSTR, HWND, DWORD flags)
{
    // The filter loop dereferences classGuid whenever DIGCF_ALLCLASSES is clear, and this test is
    // what guarantees it is set then.
    if (!classGuid && !(flags & DIGCF_ALLCLASSES)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    if (auto fault = sim::Checkpoint("SetupDiGetClassDevsW", ERROR_ACCESS_DENIED)) {
        SetLastError(sim::FaultError(*fault));
        return INVALID_HANDLE_VALUE;
    }
    auto set = std::make_shared<sim::DeviceInfoSet>();
    // Without DIGCF_DEVICEINTERFACE the GUID is a setup class and the set lists devices,
    // not interfaces: the simulated machine has none to list that way.
    if (flags & DIGCF_DEVICEINTERFACE) {
        for (const sim::DeviceInterfaceDescription& d : sim::Machine::Current().DeviceInterfaces()) {
            if (!(flags & DIGCF_ALLCLASSES) && !IsEqualGUID(d.classGuid, *classGuid)) continue;
            if ((flags & DIGCF_PRESENT) && !d.present) continue;
            set->interfaces.push_back(d);
        }
    }
    // Must come after the filter loop, since just the kept interfaces are numbered. A device
    // number therefore has a meaning only within its own set: other flags can give the same device
    // another number.
    sim::NumberDevices(*set);
    HANDLE handle = sim::AddHandle(set, 0);
    SetLastError(ERROR_SUCCESS);
    return handle;
}

// memberIndex counts the matching interfaces, not positions in the set. Callers start at 0 and go
// up until ERROR_NO_MORE_ITEMS; each call scans again from the beginning, so no cursor is kept
// between calls.
BOOL SetupDiEnumDeviceInterfaces(HDEVINFO handle, PSP_DEVINFO_DATA deviceInfo, const GUID* interfaceClass,
                                 DWORD memberIndex, PSP_DEVICE_INTERFACE_DATA interfaceData)
{
    if (auto fault = sim::Checkpoint("SetupDiEnumDeviceInterfaces", ERROR_ACCESS_DENIED)) {
        SetLastError(sim::FaultError(*fault));
        return FALSE;
    }
    std::shared_ptr<sim::DeviceInfoSet> set = sim::SetOf(handle);
    if (!set) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!interfaceClass || !interfaceData) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The caller must fill in cbSize before the call. A pointer is tested for null before its
    // cbSize is read.
    if (interfaceData->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA) ||
        (deviceInfo && deviceInfo->cbSize != sizeof(SP_DEVINFO_DATA))) {
        SetLastError(ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    // With a device, only that device's interfaces count.
    DWORD seen = 0;
    for (size_t i = 0; i < set->interfaces.size(); ++i) {
        if (!IsEqualGUID(set->interfaces[i].classGuid, *interfaceClass)) continue;
        if (deviceInfo && sim::DevInstOf(*set, i) != deviceInfo->DevInst) continue;
        // With matches at positions 0 and 3 and memberIndex 1, the first match compares 0 and is
        // passed over, the second compares 1 and is reported with Reserved 4.
        if (seen++ != memberIndex) continue;
        interfaceData->InterfaceClassGuid = set->interfaces[i].classGuid;
        interfaceData->Flags = set->interfaces[i].present ? SPINT_ACTIVE : 0;
        interfaceData->Reserved = static_cast<ULONG_PTR>(i + 1);  // which interface of the set
        SetLastError(ERROR_SUCCESS);
        return TRUE;
    }
    SetLastError(ERROR_NO_MORE_ITEMS);
    return FALSE;
}

// Meant to be called twice: first with no buffer and size 0, which fails with
// ERROR_INSUFFICIENT_BUFFER but delivers the size, then with a buffer of that size.
BOOL SetupDiGetDeviceInterfaceDetailW(HDEVINFO handle, PSP_DEVICE_INTERFACE_DATA interfaceData,
                                      PSP_DEVICE_INTERFACE_DETAIL_DATA_W detail, DWORD detailSize,
                                      PDWORD requiredSize, PSP_DEVINFO_DATA deviceInfo)
{
    if (auto fault = sim::Checkpoint("SetupDiGetDeviceInterfaceDetailW", ERROR_ACCESS_DENIED)) {
        SetLastError(sim::FaultError(*fault));
        return FALSE;
    }
    std::shared_ptr<sim::DeviceInfoSet> set = sim::SetOf(handle);
    if (!set) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Reserved must be a position written by SetupDiEnumDeviceInterfaces, from 1 to the number of
    // interfaces. Zero marks a structure that was never filled in.
    if (!interfaceData || interfaceData->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA) || interfaceData->Reserved == 0 ||
        interfaceData->Reserved > set->interfaces.size()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // cbSize is the size of the declared structure, not of the caller's allocation, which
    // detailSize gives. A null buffer is accepted only with size 0.
    if ((detail && detail->cbSize != sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) || (!detail && detailSize != 0) ||
        (deviceInfo && deviceInfo->cbSize != sizeof(SP_DEVINFO_DATA))) {
        SetLastError(ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    size_t index = static_cast<size_t>(interfaceData->Reserved - 1);
    const WString& path = set->interfaces[index].devicePath;
    // The path follows the fixed part of the structure and counts its NUL. If DevicePath starts at
    // byte 4 and WCHAR has two bytes, a path of 10 characters needs 4 + 22 = 26 bytes.
    const DWORD needed =
        static_cast<DWORD>(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath) + (path.size() + 1) * sizeof(WCHAR));
    // The size and the device are written before the buffer is judged, so a size query that fails
    // with ERROR_INSUFFICIENT_BUFFER still delivers both.
    if (requiredSize) *requiredSize = needed;
    if (deviceInfo) {
        deviceInfo->ClassGuid = sim::kMediaClass;
        deviceInfo->DevInst = sim::DevInstOf(*set, index);
    }
    if (!detail || detailSize < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(detail->DevicePath, path.c_str(), (path.size() + 1) * sizeof(WCHAR));
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL SetupDiDestroyDeviceInfoList(HDEVINFO handle)
{
    if (auto fault = sim::Checkpoint("SetupDiDestroyDeviceInfoList", ERROR_ACCESS_DENIED)) {
        SetLastError(sim::FaultError(*fault));
        return FALSE;
    }
    // Checks the kind of object first, so that a handle to something other than a device set is
    // refused instead of being closed.
    if (!sim::SetOf(handle)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    CloseHandle(handle);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

// Lists devices rather than interfaces: two interfaces of one device give one entry here, and a
// device whose interfaces were all filtered out does not appear.
BOOL SetupDiEnumDeviceInfo(HDEVINFO handle, DWORD memberIndex, PSP_DEVINFO_DATA deviceInfo)
{
    if (auto fault = sim::Checkpoint("SetupDiEnumDeviceInfo", ERROR_ACCESS_DENIED)) {
        SetLastError(sim::FaultError(*fault));
        return FALSE;
    }
    std::shared_ptr<sim::DeviceInfoSet> set = sim::SetOf(handle);
    if (!set) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!deviceInfo) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (deviceInfo->cbSize != sizeof(SP_DEVINFO_DATA)) {
        SetLastError(ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    if (memberIndex >= set->instances.size()) {
        SetLastError(ERROR_NO_MORE_ITEMS);
        return FALSE;
    }
    deviceInfo->ClassGuid = sim::kMediaClass;
    // The same number NumberDevices gave the device, so the structure can be passed on to restrict
    // the interface enumeration or to read a registry property.
    deviceInfo->DevInst = memberIndex + 1;
    deviceInfo->Reserved = 0;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL SetupDiGetDeviceRegistryPropertyW(HDEVINFO handle, PSP_DEVINFO_DATA deviceInfo, DWORD property,
                                       PDWORD propertyRegDataType, PBYTE propertyBuffer, DWORD propertyBufferSize,
                                       PDWORD requiredSize)
{
    if (auto fault = sim::Checkpoint("SetupDiGetDeviceRegistryPropertyW", ERROR_ACCESS_DENIED)) {
        SetLastError(sim::FaultError(*fault));
        return FALSE;
    }
    std::shared_ptr<sim::DeviceInfoSet> set = sim::SetOf(handle);
    if (!set) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // A null buffer with size 0 is the size query; a null buffer with any other size is refused.
    if (!deviceInfo || (!propertyBuffer && propertyBufferSize != 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (deviceInfo->cbSize != sizeof(SP_DEVINFO_DATA)) {
        SetLastError(ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    // Device numbers start at 1, so a zeroed structure is refused here and the subtraction below
    // cannot wrap.
    if (deviceInfo->DevInst == 0 || deviceInfo->DevInst > set->instances.size()) {
        SetLastError(ERROR_NO_SUCH_DEVINST);
        return FALSE;
    }
    if (property >= SPDRP_MAXIMUM_PROPERTY) {
        SetLastError(ERROR_INVALID_REG_PROPERTY);
        return FALSE;
    }
    // The set stores just the instance id; the description is looked up at each call. A device the
    // machine does not find ends in ERROR_INVALID_DATA, like a property without a value.
    std::optional<sim::SetupDeviceDescription> device =
        sim::Machine::Current().FindSetupDevice(set->instances[deviceInfo->DevInst - 1]);
    std::optional<sim::DeviceProperty> value = device ? sim::PropertyOf(*device, property) : std::nullopt;
    if (!value) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    const DWORD needed = static_cast<DWORD>(value->data.size());
    if (requiredSize) *requiredSize = needed;
    if (propertyRegDataType) *propertyRegDataType = value->type;
    // needed is never 0, because every value carries at least a NUL. A null buffer of size 0
    // therefore ends here, with type and size already delivered, and does not reach the copy.
    if (propertyBufferSize < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(propertyBuffer, value->data.data(), needed);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

}  // namespace platform
