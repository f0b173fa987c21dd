#include "features/effect_parameter_access.h"

#include <cstring>

#include "frame/library_state.h"
#include "handler/handler_kit.h"

namespace kovra {
namespace {

// An endpoint id is "{0.0.0.00000000}." followed by the endpoint's GUID in braces, which
// names its registry key.
constexpr size_t kEndpointIdPrefixLength = 17;

// Without the 64-bit view, a 32-bit process would be redirected to its own copy of HKLM\SOFTWARE.
// No write right is requested, because sets go through the policy object.
constexpr REGSAM kFxReadAccess = KEY_QUERY_VALUE | KEY_WOW64_64KEY;  // 0x101

constexpr platform::WStringView kRenderDevicesKey =
    WIDE("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\MMDevices\\Audio\\Render\\");
constexpr platform::WStringView kCaptureDevicesKey =
    WIDE("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\MMDevices\\Audio\\Capture\\");
constexpr platform::WStringView kFxPropertiesSubKey = WIDE("\\FxProperties");

bool BuildFxPropertiesKeyPath(const WCHAR* endpointId, uint32_t dataFlow, WCHAR (&path)[kFxKeyPathCapacity])
{
    // The cut must not run past the end of a short id.
    const size_t idLength = platform::WideLength(endpointId);
    // An id of exactly 17 units is refused too, as nothing would be left to name the key. The
    // prefix is only counted, not compared.
    if (idLength <= kEndpointIdPrefixLength) return false;
    const platform::WStringView parts[] = {dataFlow == 0 ? kRenderDevicesKey : kCaptureDevicesKey,
                                           platform::WStringView(endpointId + kEndpointIdPrefixLength,
                                                                 idLength - kEndpointIdPrefixLength),
                                           kFxPropertiesSubKey};
    size_t length = 0;
    for (platform::WStringView part : parts) {
        // Equality fails because the terminator needs a unit: parts totalling 511 units fit in
        // 512, parts totalling 512 do not. After a refusal the path may be partly filled and
        // unterminated.
        if (length + part.size() >= kFxKeyPathCapacity) return false;  // no truncated path
        std::memcpy(path + length, part.data(), part.size() * sizeof(WCHAR));
        length += part.size();
    }
    path[length] = 0;
    return true;
}

PROPVARIANT UInt32Value(uint32_t number)
{
    PROPVARIANT value;
    // Clears the reserved fields and the union bytes beyond the 32-bit number, so no stack content
    // reaches a store.
    std::memset(&value, 0, sizeof value);
    value.vt = VT_UI4;
    value.ulVal = number;
    return value;
}

// The live store of the category, if the device has it.
template <class Interface>
IPropertyStore* LiveStore(const Interface& i, EffectCategory category)
{
    // FxStore falls to the default, and its null sends the caller down the same persisted route as
    // a missing live object.
    switch (category) {
    case EffectCategory::Mfx: return i.MfxStore.Get();
    case EffectCategory::Sfx: return i.SfxStore.Get();
    case EffectCategory::Efx: return i.EfxStore.Get();
    default: return nullptr;
    }
}

}  // namespace

void FormatFxValueName(const PROPERTYKEY& key, WCHAR (&name)[kFxValueNameCapacity])
{
    WCHAR fmtid[platform::kGuidTextLength + 1];
    platform::WriteGuidText(key.fmtid, fmtid, platform::GuidCase::Lower);
    platform::FormatWide(name, kFxValueNameCapacity, WIDE("%s,%d"), fmtid, static_cast<int>(key.pid));
}

bool OpenFxPropertiesKey(const WCHAR* endpointId, uint32_t dataFlow, platform::ScopedRegKey* key)
{
    WCHAR path[kFxKeyPathCapacity];
    if (!BuildFxPropertiesKeyPath(endpointId, dataFlow, path)) return false;
    return platform::RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, kFxReadAccess, key->Receive()) == ERROR_SUCCESS;
}

uint32_t ReadFxPropertyFromRegistry(const WCHAR* endpointId, uint32_t dataFlow, const PROPERTYKEY& key,
                                    uint32_t* value)
{
    platform::ScopedRegKey fx;
    if (!OpenFxPropertiesKey(endpointId, dataFlow, &fx)) return kFxKeyNotOpened;
    WCHAR name[kFxValueNameCapacity];
    FormatFxValueName(key, name);
    uint32_t read = 0;
    // Goes in as the capacity and comes back as the byte count. A value longer than four bytes
    // fails the query itself, a shorter one fails the size check. The type is not requested, so
    // four bytes of another registry type are accepted.
    DWORD size = sizeof read;
    LSTATUS status =
        platform::RegQueryValueExW(fx.Get(), name, nullptr, nullptr, reinterpret_cast<BYTE*>(&read), &size);
    // A shorter value would leave part of the number unread.
    if (status != ERROR_SUCCESS || size != sizeof read) return kFxValueNotRead;
    if (value) *value = read;
    return kFxValueRead;
}

HRESULT SetFxProperty(const WCHAR* endpointId, const PROPERTYKEY& key, PROPVARIANT* value)
{
    IPolicyConfigVista* policy = Library().PolicyConfig.Get();
    if (!policy) return E_POINTER;
    return policy->SetPropertyValue(endpointId, kFxPropertiesStore, key, value);
}

void EnsureSystemEffectsOn(const WCHAR* endpointId, uint32_t dataFlow)
{
    // Starting at 1 makes a failed read count as off, since the read leaves the variable untouched
    // on failure.
    uint32_t disabled = 1;
    ReadFxPropertyFromRegistry(endpointId, dataFlow, PKEY_AudioEndpoint_Disable_SysFx, &disabled);
    if (disabled != 1) return;
    platform::ScopedPropVariant on;
    *on.Mutable() = UInt32Value(0);
    SetFxProperty(endpointId, PKEY_AudioEndpoint_Disable_SysFx, on.Mutable());
}

uint32_t AccessEffectParameter(tDeviceIdentifier device, EffectCategory category, const PROPERTYKEY& key,
                               KovraChar** buffer, uint8_t flag)
{
    tDeviceRecord* record = FindDevice(device);
    if (!record) return KOVRA_NOT_FOUND;
    IPropertyStore* store = nullptr;
    if (device.DataFlow == kRender) {
        if (!record->RenderInterface) return KOVRA_NO_DEVICE;
        store = LiveStore(*record->RenderInterface, category);
    } else {
        if (!record->CaptureInterface) return KOVRA_NO_DEVICE;
        store = LiveStore(*record->CaptureInterface, category);
    }
    // Our choice: the dispatcher already refuses a missing buffer; a direct caller gets the
    // same answer instead of a crash.
    if (!buffer || !*buffer) return KOVRA_NULL_ARGUMENT;
    const WCHAR* endpointId = record->EndpointId.c_str();

    if (IsSet(flag, SetFlags::AnyNonZero)) {
        platform::ScopedPropVariant value;
        *value.Mutable() = UInt32Value(BufferValue<uint32_t>(buffer));
        // A missing policy object also ends as KOVRA_WRITE_FAILED, through the E_POINTER that
        // SetFxProperty returns.
        HRESULT hr = store ? store->SetValue(key, value.Get()) : SetFxProperty(endpointId, key, value.Mutable());
        return FAILED(hr) ? KOVRA_WRITE_FAILED : KOVRA_OK;
    }

    EnsureSystemEffectsOn(endpointId, device.DataFlow);
    uint32_t number = 0;
    if (store) {
        platform::ScopedPropVariant value;
        *value.Mutable() = UInt32Value(0);
        if (FAILED(store->GetValue(key, value.Mutable()))) return KOVRA_READ_FAILED;
        // The 32-bit field, whatever type the store reports.
        number = value.Get().ulVal;
    } else if (ReadFxPropertyFromRegistry(endpointId, device.DataFlow, key, &number) != kFxValueRead) {
        return KOVRA_READ_FAILED;
    }
    // The number prints as signed: a stored 0xFFFFFFFF reads "-1".
    WriteResultText(*buffer, kHostBufferUnits, WIDE("%d"), static_cast<int32_t>(number));
    return KOVRA_OK;
}

}  // namespace kovra
