/*
 * Turns a PROPVARIANT into a typed registry value and back, and keeps such values in the registry
 * under a key path and value name derived from the endpoint and the property key. Writing encodes
 * first and then stores; reading fetches and then decodes. Both directions build the path and name
 * with the same two helpers and take scalar sizes from one table, so a change to either must keep
 * already stored values readable. The functions keep no state between calls.
 */
#include "sim/windows/fx_properties.h"

#include <cstddef>
#include <cstring>
#include <stdexcept>

#include "sim/windows/com.h"

#ifndef ERROR_INVALID_DATA
#define ERROR_INVALID_DATA 13L
#endif

namespace sim {
namespace {

constexpr size_t kEndpointIdPrefixLength = 17;  // "{0.0.0.00000000}."
constexpr size_t kStoredHeaderSize = 8;         // type, then six unused bytes

// Scalar types kept as a stored PROPVARIANT, with the size of their value field.
struct StoredScalar {
    // The field can be wider than the value: VT_BOOL has field 4 and size 2, so it is stored in 8
    // + 4 = 12 bytes, with the value in bytes 8-9 and zeros in 10-11.
    VARTYPE type;
    size_t field;  // bytes after the header
    size_t size;   // bytes of the value itself, copied from the start of the union
};
constexpr StoredScalar kStoredScalars[] = {
    {VT_BOOL, 4, sizeof(VARIANT_BOOL)}, {VT_R4, 4, sizeof(FLOAT)},  {VT_I4, 4, sizeof(LONG)},
    {VT_I2, 4, sizeof(SHORT)},          {VT_UI2, 4, sizeof(USHORT)}, {VT_I1, 4, sizeof(CHAR)},
    {VT_UI1, 4, sizeof(UCHAR)},         {VT_R8, 8, sizeof(DOUBLE)}, {VT_I8, 8, sizeof(LONGLONG)},
    {VT_UI8, 8, sizeof(ULONGLONG)},
};

// Null also for VT_UI4 and VT_LPWSTR, which have registry types of their own, so a REG_BINARY
// claiming to hold one of them is refused on decoding.
const StoredScalar* FindScalar(VARTYPE type)
{
    for (const StoredScalar& s : kStoredScalars)
        if (s.type == type) return &s;
    return nullptr;
}

// The union of a PROPVARIANT starts after the type and the three reserved words.
static_assert(offsetof(PROPVARIANT, ulVal) == kStoredHeaderSize, "PROPVARIANT layout");
BYTE* ValueBytes(PROPVARIANT* value) { return reinterpret_cast<BYTE*>(value) + kStoredHeaderSize; }
const BYTE* ValueBytes(const PROPVARIANT& value) { return reinterpret_cast<const BYTE*>(&value) + kStoredHeaderSize; }

}  // namespace

std::optional<platform::WString> FxPropertiesKeyPath(EDataFlow flow, platform::WStringView endpointId)
{
    // Only the length is checked, not the prefix text: 17 characters would leave an empty key
    // name, 18 leave a name of one character.
    if (endpointId.size() <= kEndpointIdPrefixLength) return std::nullopt;
    // Any flow other than eRender takes the Capture branch.
    platform::WString path = flow == eRender
                                 ? WIDE("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\MMDevices\\Audio\\Render\\")
                                 : WIDE("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\MMDevices\\Audio\\Capture\\");
    path.append(endpointId.substr(kEndpointIdPrefixLength));
    path.append(WIDE("\\FxProperties"));
    return path;
}

platform::WString FxPropertyValueName(const PROPERTYKEY& key)
{
    return platform::WideGuidText(key.fmtid, platform::GuidCase::Lower) +
           platform::FormatWideString(WIDE(",%d"), static_cast<int>(key.pid));
}

HRESULT EncodeFxProperty(const PROPVARIANT& value, RegistryValue* stored)
{
    if (!stored) return E_POINTER;
    if (value.vt == VT_UI4) {
        stored->type = REG_DWORD;
        stored->data.resize(sizeof(DWORD));
        std::memcpy(stored->data.data(), &value.ulVal, sizeof(DWORD));
        return S_OK;
    }
    if (value.vt == VT_LPWSTR) {
        if (!value.pwszVal) return E_INVALIDARG;
        // The terminator is counted in: with a two-byte WCHAR, "ab" takes (2 + 1) * 2 = 6 bytes.
        const size_t bytes = (platform::WideLength(value.pwszVal) + 1) * sizeof(WCHAR);
        stored->type = REG_SZ;
        const BYTE* text = reinterpret_cast<const BYTE*>(value.pwszVal);
        stored->data.assign(text, text + bytes);
        return S_OK;
    }
    const StoredScalar* scalar = FindScalar(value.vt);
    if (!scalar) return E_INVALIDARG;
    stored->type = REG_BINARY;
    // Zeroing the whole buffer first clears the reserved bytes and the padding behind short
    // values.
    stored->data.assign(kStoredHeaderSize + scalar->field, 0);
    std::memcpy(stored->data.data(), &value.vt, sizeof(VARTYPE));
    // Copies just the value's own bytes, since the rest of the caller's union may hold leftovers.
    std::memcpy(stored->data.data() + kStoredHeaderSize, ValueBytes(value), scalar->size);
    return S_OK;
}

HRESULT DecodeFxProperty(const RegistryValue& stored, PROPVARIANT* value)
{
    if (!value) return E_POINTER;
    // Leaves VT_EMPTY on every failure below. The old content is overwritten without being freed,
    // so the caller must not pass a value that still owns memory.
    std::memset(value, 0, sizeof(PROPVARIANT));
    const HRESULT invalid = HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
    switch (stored.type) {
    case REG_DWORD:
        if (stored.data.size() != sizeof(DWORD)) return invalid;
        value->vt = VT_UI4;
        std::memcpy(&value->ulVal, stored.data.data(), sizeof(DWORD));
        return S_OK;
    case REG_SZ: {
        if (stored.data.size() % sizeof(WCHAR) != 0) return invalid;
        platform::WString text(stored.data.size() / sizeof(WCHAR), 0);
        std::memcpy(text.data(), stored.data.data(), stored.data.size());
        // Cuts at the first NUL; text stored without one is kept whole, and empty data gives an
        // empty string.
        text.resize(platform::WideLength(text.c_str()));
        value->pwszVal = TaskMemString(text.c_str());
        if (!value->pwszVal) return E_OUTOFMEMORY;
        // Set only once the allocation has succeeded, so a failure never leaves a string type with
        // a null pointer.
        value->vt = VT_LPWSTR;
        return S_OK;
    }
    case REG_BINARY: {
        if (stored.data.size() < kStoredHeaderSize) return invalid;
        VARTYPE type = VT_EMPTY;
        std::memcpy(&type, stored.data.data(), sizeof type);
        const StoredScalar* scalar = FindScalar(type);
        // The size must match exactly: a VT_R8 needs 8 + 8 = 16 bytes, and 12 are refused.
        if (!scalar || stored.data.size() != kStoredHeaderSize + scalar->field) return invalid;
        value->vt = type;
        std::memcpy(ValueBytes(value), stored.data.data() + kStoredHeaderSize, scalar->size);
        return S_OK;
    }
    default:
        return invalid;
    }
}

HRESULT WriteFxProperty(EDataFlow flow, platform::WStringView endpointId, const PROPERTYKEY& key,
                        const PROPVARIANT& value)
{
    std::optional<platform::WString> path = FxPropertiesKeyPath(flow, endpointId);
    if (!path) return E_INVALIDARG;
    const platform::WString name = FxPropertyValueName(key);
    try {
        // Must come before the encoding, which refuses VT_EMPTY.
        if (value.vt == VT_EMPTY) {
            DeleteValue(HKEY_LOCAL_MACHINE, *path, name);
            return S_OK;
        }
        RegistryValue stored;
        HRESULT hr = EncodeFxProperty(value, &stored);
        // Returning here leaves the registry untouched when the type cannot be stored.
        if (FAILED(hr)) return hr;
        SetValue(HKEY_LOCAL_MACHINE, *path, name, stored.type, std::move(stored.data));
    } catch (const std::invalid_argument&) {
        return E_INVALIDARG;  // an endpoint id that makes no key path
    }
    return S_OK;
}

HRESULT ReadFxProperty(EDataFlow flow, platform::WStringView endpointId, const PROPERTYKEY& key, PROPVARIANT* value)
{
    if (!value) return E_POINTER;
    // Gives the VT_EMPTY result for a missing value, where decoding is never reached.
    std::memset(value, 0, sizeof(PROPVARIANT));
    std::optional<platform::WString> path = FxPropertiesKeyPath(flow, endpointId);
    if (!path) return E_INVALIDARG;
    std::optional<RegistryValue> stored = GetValue(HKEY_LOCAL_MACHINE, *path, FxPropertyValueName(key));
    if (!stored) return S_OK;
    return DecodeFxProperty(*stored, value);
}

}  // namespace sim
