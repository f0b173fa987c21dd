// SetupAPI over the simulated machine's device interfaces: a device-information set is a
// snapshot of the interfaces of one class (the present ones with DIGCF_PRESENT), taken
// when the set is made, in the description's order. Sets are handles of the kernel's
// handle table (they show in OpenHandleCount until SetupDiDestroyDeviceInfoList).
#include <cstddef>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/sim/faults.h"
#include "platform/sim/kernel.h"
#include "platform/sim/machine.h"

namespace sim {
namespace {

// GUID_DEVCLASS_MEDIA {4D36E96C-E325-11CE-BFC1-08002BE10318}: the setup class of audio devices.
constexpr GUID kMediaClass{0x4d36e96c, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};

struct DeviceInfoSet : KernelObject {
    std::vector<DeviceInterfaceDescription> interfaces;
    std::vector<DWORD> devInst;  // per interface: the number of its device in the set
};

DWORD FaultError(int32_t code) { return code != 0 ? DWORD(code) : DWORD(ERROR_ACCESS_DENIED); }

std::shared_ptr<DeviceInfoSet> SetOf(HDEVINFO handle)
{
    std::optional<HandleEntry> entry = LookupHandle(handle);
    if (!entry) return nullptr;
    return std::dynamic_pointer_cast<DeviceInfoSet>(entry->object);
}

// The device instance of an interface path "\\?\x#y#z#{class}\name" is "x\y\z";
// interfaces of one device share a DevInst number (numbered from 1 in order of appearance).
void NumberDevices(DeviceInfoSet& set)
{
    std::unordered_map<platform::WString, DWORD> numbers;
    for (const DeviceInterfaceDescription& d : set.interfaces) {
        platform::WString instance = d.devicePath.substr(0, d.devicePath.find(u'{'));
        platform::WideToLowerAscii(instance);
        auto it = numbers.emplace(instance, static_cast<DWORD>(numbers.size() + 1)).first;
        set.devInst.push_back(it->second);
    }
}

DWORD DevInstOf(const DeviceInfoSet& set, size_t index) { return set.devInst[index]; }

}  // namespace
}  // namespace sim

namespace platform {

HDEVINFO SetupDiGetClassDevsW(const GUID* classGuid, LPCWSTR, HWND, DWORD flags)
{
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
    sim::NumberDevices(*set);
    HANDLE handle = sim::AddHandle(set, 0);
    SetLastError(ERROR_SUCCESS);
    return handle;
}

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
    if (!interfaceData || interfaceData->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA) || interfaceData->Reserved == 0 ||
        interfaceData->Reserved > set->interfaces.size()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if ((detail && detail->cbSize != sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) || (!detail && detailSize != 0) ||
        (deviceInfo && deviceInfo->cbSize != sizeof(SP_DEVINFO_DATA))) {
        SetLastError(ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    size_t index = static_cast<size_t>(interfaceData->Reserved - 1);
    const WString& path = set->interfaces[index].devicePath;
    const DWORD needed =
        static_cast<DWORD>(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath) + (path.size() + 1) * sizeof(WCHAR));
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
    if (!sim::SetOf(handle)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    CloseHandle(handle);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

}  // namespace platform
