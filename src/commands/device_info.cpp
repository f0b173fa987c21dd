// The device-information commands: what a device is (firmware revision, driver version,
// codec name), the system's DirectX version, the endpoint's names and the identity texts
// of its record. All of them are read-only: a set (flag 1) answers KOVRA_UNSUPPORTED before
// anything else; any other flag is a get. None reads the 64-bit argument.
//
// GetFirmwareVer writes "%04x" of the hardware revision of the endpoint's device, e.g.
// "1000" (nothing when no device of the system matches). GetDriverVer and
// GetAudioCodecName write the driver key's "DriverVersion" and "DriverDesc" registry
// values, as stored, e.g. "6.0.9366.1" and "Norvane High Definition Audio". GetDirectXVer
// writes the DirectX diagnostics' szDirectXVersionLongEnglish, e.g. "DirectX 12"; the device
// is not used. GetDeviceFriendlyName and GetDeviceDesc write the endpoint's friendly name
// ("Speakers (Norvane High Definition Audio)") and description ("Speakers") from its
// property store; GetDeviceID, GetExtraInfo and GetSymbolicLink the record's
// DeviceInstanceId, EndpointId and SymbolicLink.
#include <algorithm>
#include <cstring>
#include <vector>

#include "commands/hardware_id_match.h"
#include "devices/node_types.h"
#include "frame/library_state.h"
#include "handler/command_handlers.h"
#include "handler/handler_kit.h"

namespace kovra {
namespace {

using platform::WString;

// Where the driver keys of SPDRP_DRIVER live, below HKEY_LOCAL_MACHINE.
constexpr const WCHAR* kClassKeyPrefix = WIDE("SYSTEM\\CurrentControlSet\\Control\\Class\\");
constexpr size_t kPathUnits = 512;        // the key path, terminator included
constexpr DWORD kPropertyBytes = 1024;    // the driver-key and hardware-id buffers
constexpr REGSAM kClassKeyAccess = KEY_QUERY_VALUE | KEY_WOW64_64KEY;  // 0x101

// The audio devices of the system: the present devices with a KSCATEGORY_AUDIO interface.
HDEVINFO AudioDevices()
{
    return platform::SetupDiGetClassDevsW(&guids::kCategoryAudio, nullptr, nullptr,
                                          DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
}

// The size in bytes of a device's registry property; 0 when the device lacks it.
DWORD PropertySize(HDEVINFO set, SP_DEVINFO_DATA* info, DWORD property)
{
    DWORD size = 0;
    platform::SetupDiGetDeviceRegistryPropertyW(set, info, property, nullptr, nullptr, 0, &size);
    return size;
}

// Reads a property into `units` zero-filled WCHARs, `bytes` of which are offered to the
// call (one unit more than offered always stays 0, so the text ends), and lower-cases the
// first string. False when the read failed.
bool ReadLowerProperty(HDEVINFO set, SP_DEVINFO_DATA* info, DWORD property, DWORD bytes, WString* text)
{
    std::vector<WCHAR> units(bytes / sizeof(WCHAR) + 1, 0);
    const BOOL read = platform::SetupDiGetDeviceRegistryPropertyW(set, info, property, nullptr,
                                                                  reinterpret_cast<PBYTE>(units.data()), bytes, nullptr);
    *text = units.data();
    platform::WideToLowerAscii(*text);
    return read != FALSE;
}

// The registry value `valueName` of the driver key of the endpoint's device, into the
// host's buffer as stored.
uint32_t ReadDriverValue(const tDeviceIdentifier& device, KovraChar** buffer, const WCHAR* valueName)
{
    const tDeviceRecord* record = FindDevice(device);
    if (!record) return KOVRA_NOT_FOUND;
    platform::ScopedDeviceInfoSet set(AudioDevices());
    if (!set.IsValid()) return KOVRA_NOT_FOUND;

    SP_DEVINFO_DATA match{};
    bool found = false;
    for (DWORD index = 0; !found; ++index) {
        SP_DEVINFO_DATA info{};
        info.cbSize = sizeof info;
        if (!platform::SetupDiEnumDeviceInfo(set.Get(), index, &info)) break;
        const DWORD size = PropertySize(set.Get(), &info, SPDRP_HARDWAREID);
        if (size == 0 || size > kPropertyBytes) continue;  // absent, or larger than the buffer
        WString hardwareId;
        ReadLowerProperty(set.Get(), &info, SPDRP_HARDWAREID, kPropertyBytes, &hardwareId);
        if (MatchHardwareId(hardwareId.c_str(), record->DeviceInstanceId.c_str(), MatchPurpose::Driver)) {
            match = info;
            found = true;
        }
    }
    if (!found) return KOVRA_OK;

    if (PropertySize(set.Get(), &match, SPDRP_DRIVER) == 0) return KOVRA_READ_FAILED;
    std::vector<WCHAR> driverKey(kPropertyBytes / sizeof(WCHAR) + 1, 0);
    if (!platform::SetupDiGetDeviceRegistryPropertyW(set.Get(), &match, SPDRP_DRIVER, nullptr,
                                                     reinterpret_cast<PBYTE>(driverKey.data()), kPropertyBytes, nullptr))
        return KOVRA_READ_FAILED;
    const WString path = WString(kClassKeyPrefix) + driverKey.data();
    if (path.size() >= kPathUnits) return KOVRA_READ_FAILED;  // no such key can be opened

    platform::ScopedRegKey key;
    if (platform::RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, kClassKeyAccess, key.Receive()) != ERROR_SUCCESS)
        return KOVRA_READ_FAILED;
    DWORD size = static_cast<DWORD>(kHostBufferBytes);
    const LSTATUS status =
        platform::RegQueryValueExW(key.Get(), valueName, nullptr, nullptr, reinterpret_cast<LPBYTE>(*buffer), &size);
    return status == ERROR_SUCCESS ? KOVRA_OK : KOVRA_READ_FAILED;
}

// A text property of the endpoint's own property store.
uint32_t ReadEndpointProperty(const tDeviceIdentifier& device, KovraChar** buffer, const PROPERTYKEY& key)
{
    const tDeviceRecord* record = FindDevice(device);
    if (!record) return KOVRA_NOT_FOUND;
    platform::ComPtr<IPropertyStore> store;
    {
        platform::ComPtr<IMMDevice> endpoint;
        {
            platform::ComPtr<IMMDeviceEnumerator> enumerator;
            if (FAILED(CreateDeviceEnumerator(&enumerator)) || !enumerator) return KOVRA_READ_FAILED;
            if (FAILED(enumerator->GetDevice(record->EndpointId.c_str(), endpoint.Receive())) || !endpoint)
                return KOVRA_READ_FAILED;
        }
        if (FAILED(endpoint->OpenPropertyStore(STGM_READ, store.Receive())) || !store) return KOVRA_READ_FAILED;
    }
    platform::ScopedPropVariant value;
    if (FAILED(store->GetValue(key, value.Receive()))) return KOVRA_READ_FAILED;
    store.Reset();
    // An empty value, or one of another type, writes an empty text.
    const WCHAR* text = value.Get().vt == VT_LPWSTR && value.Get().pwszVal ? value.Get().pwszVal : WIDE("");
    AnswerText(buffer, WIDE("%s"), text);
    return KOVRA_OK;
}

// One of the record's texts; 0 whether or not the record is found.
uint32_t WriteRecordText(const tDeviceIdentifier& device, KovraChar** buffer, WString tDeviceRecord::*member)
{
    if (const tDeviceRecord* record = FindDevice(device))
        AnswerText(buffer, WIDE("%s"), (record->*member).c_str());
    return KOVRA_OK;
}

}  // namespace

uint32_t GetFirmwareVer(tDeviceIdentifier device, KovraChar** buffer, uint64_t, uint8_t flag)
{
    if (IsSet(flag)) return KOVRA_UNSUPPORTED;
    const tDeviceRecord* record = FindDevice(device);
    if (!record) return KOVRA_NOT_FOUND;
    platform::ScopedDeviceInfoSet set(AudioDevices());
    if (!set.IsValid()) return KOVRA_NOT_FOUND;
    for (DWORD index = 0;; ++index) {
        SP_DEVINFO_DATA info{};
        info.cbSize = sizeof info;
        if (!platform::SetupDiEnumDeviceInfo(set.Get(), index, &info)) break;
        const DWORD size = PropertySize(set.Get(), &info, SPDRP_HARDWAREID);
        if (size == 0) continue;
        WString hardwareId;
        ReadLowerProperty(set.Get(), &info, SPDRP_HARDWAREID, 2 * size, &hardwareId);
        if (auto revision = MatchHardwareId(hardwareId.c_str(), record->DeviceInstanceId.c_str(), MatchPurpose::Firmware)) {
            AnswerText(buffer, WIDE("%04x"), *revision);
            break;
        }
    }
    return KOVRA_OK;
}

uint32_t GetDriverVer(tDeviceIdentifier device, KovraChar** buffer, uint64_t, uint8_t flag)
{
    if (IsSet(flag)) return KOVRA_UNSUPPORTED;
    return ReadDriverValue(device, buffer, WIDE("DriverVersion"));
}

uint32_t GetAudioCodecName(tDeviceIdentifier device, KovraChar** buffer, uint64_t, uint8_t flag)
{
    if (IsSet(flag)) return KOVRA_UNSUPPORTED;
    return ReadDriverValue(device, buffer, WIDE("DriverDesc"));
}

uint32_t GetDirectXVer(tDeviceIdentifier, KovraChar** buffer, uint64_t, uint8_t flag)
{
    if (IsSet(flag)) return KOVRA_UNSUPPORTED;
    platform::ComPtr<IDxDiagProvider> provider;
    if (FAILED(platform::CoCreateInstance(platform::ids::CLSID_DxDiagProvider, nullptr, CLSCTX_INPROC_SERVER,
                                          platform::IidOf<IDxDiagProvider>(), provider.ReceiveVoid())) ||
        !provider)
        return KOVRA_NOT_FOUND;
    DXDIAG_INIT_PARAMS params{};
    params.dwSize = sizeof params;
    params.dwDxDiagHeaderVersion = DXDIAG_DX9_SDK_VERSION;
    params.bAllowWHQLChecks = TRUE;
    params.pReserved = nullptr;
    if (FAILED(provider->Initialize(&params))) return KOVRA_NOT_FOUND;
    platform::ComPtr<IDxDiagContainer> root;
    if (FAILED(provider->GetRootContainer(root.Receive())) || !root) return KOVRA_NOT_FOUND;
    platform::ComPtr<IDxDiagContainer> systemInfo;
    if (FAILED(root->GetChildContainer(WIDE("DxDiag_SystemInfo"), systemInfo.Receive())) || !systemInfo)
        return KOVRA_NOT_FOUND;
    platform::ScopedVariant value;
    if (FAILED(systemInfo->GetProp(WIDE("szDirectXVersionLongEnglish"), value.Receive()))) return KOVRA_READ_FAILED;
    // The property is a string; anything else is taken as not read.
    if (value.Get().vt != VT_BSTR || !value.Get().bstrVal) return KOVRA_READ_FAILED;
    const BSTR text = value.Get().bstrVal;
    const size_t length = std::min<size_t>(platform::SysStringLen(text), kHostBufferUnits - 1);
    std::memcpy(*buffer, text, length * sizeof(WCHAR));
    (*buffer)[length] = 0;
    return KOVRA_OK;
}

uint32_t GetDeviceFriendlyName(tDeviceIdentifier device, KovraChar** buffer, uint64_t, uint8_t flag)
{
    if (IsSet(flag)) return KOVRA_UNSUPPORTED;
    return ReadEndpointProperty(device, buffer, platform::ids::PKEY_Device_FriendlyName);
}

uint32_t GetDeviceDesc(tDeviceIdentifier device, KovraChar** buffer, uint64_t, uint8_t flag)
{
    if (IsSet(flag)) return KOVRA_UNSUPPORTED;
    return ReadEndpointProperty(device, buffer, platform::ids::PKEY_Device_DeviceDesc);
}

uint32_t GetDeviceID(tDeviceIdentifier device, KovraChar** buffer, uint64_t, uint8_t flag)
{
    if (IsSet(flag)) return KOVRA_UNSUPPORTED;
    return WriteRecordText(device, buffer, &tDeviceRecord::DeviceInstanceId);
}

uint32_t GetSymbolicLink(tDeviceIdentifier device, KovraChar** buffer, uint64_t, uint8_t flag)
{
    if (IsSet(flag)) return KOVRA_UNSUPPORTED;
    return WriteRecordText(device, buffer, &tDeviceRecord::SymbolicLink);
}

uint32_t GetExtraInfo(tDeviceIdentifier device, KovraChar** buffer, uint64_t, uint8_t flag)
{
    if (IsSet(flag)) return KOVRA_UNSUPPORTED;
    if (device.DataFlow == 0 && !DeviceListHead(KOVRA_RENDER)) return KOVRA_RENDER_LIST_EMPTY;
    if (device.DataFlow == 1 && !DeviceListHead(KOVRA_CAPTURE)) return KOVRA_CAPTURE_LIST_EMPTY;
    const tDeviceRecord* record = FindDevice(device);
    if (!record) return KOVRA_NO_DEVICE;
    if (record->EndpointId.empty()) return KOVRA_UNSUPPORTED;
    AnswerText(buffer, WIDE("%s"), record->EndpointId.c_str());
    return KOVRA_OK;
}

}  // namespace kovra
