// The endpoints' persisted FxProperties stores, kept in the simulated registry where the
// audio service keeps them: the values of
//   HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\MMDevices\Audio\Render\{guid}\FxProperties
// (Capture\ for capture endpoints), where {guid} is the endpoint id "{0.0.0.00000000}.{guid}"
// without its 17-character prefix, and each value is named after its property key,
// "{1da5d803-d492-4edd-8c23-e0c0ffee7f0e},5". The policy-configuration object writes and
// reads them here (store 1 of its property-value methods).
//
// Stored forms:
//   VT_UI4              REG_DWORD, 4 bytes
//   VT_LPWSTR           REG_SZ, the text and its NUL
//   other scalar types  REG_BINARY, a stored PROPVARIANT: bytes 0-1 the type, 2-7 zero,
//                       from byte 8 the value (VT_BOOL, VT_R4, VT_I4, VT_I2, VT_UI2, VT_I1
//                       and VT_UI1 in a 4-byte field, 12 bytes in all; VT_R8, VT_I8 and
//                       VT_UI8 in 8 bytes, 16 in all)
// VT_EMPTY removes the value.
#pragma once
#include <optional>

#include "platform/platform.h"
#include "sim/windows/registry.h"

namespace sim {

// The key path below HKLM, or nothing for an id too short to carry a key name.
std::optional<platform::WString> FxPropertiesKeyPath(EDataFlow flow, platform::WStringView endpointId);

// "{1da5d803-d492-4edd-8c23-e0c0ffee7f0e},5" for PKEY_AudioEndpoint_Disable_SysFx.
platform::WString FxPropertyValueName(const PROPERTYKEY& key);

// The stored form of `value`; E_INVALIDARG for a type the store does not keep.
HRESULT EncodeFxProperty(const PROPVARIANT& value, RegistryValue* stored);
// The value of a stored form (strings in task memory); HRESULT_FROM_WIN32(ERROR_INVALID_DATA)
// for a form that is none of the above.
HRESULT DecodeFxProperty(const RegistryValue& stored, PROPVARIANT* value);

// Writes (creating the key) or, for VT_EMPTY, removes the value of `key`.
HRESULT WriteFxProperty(EDataFlow flow, platform::WStringView endpointId, const PROPERTYKEY& key,
                        const PROPVARIANT& value);
// Reads the value of `key`: VT_EMPTY and S_OK when the key or the value is missing.
HRESULT ReadFxProperty(EDataFlow flow, platform::WStringView endpointId, const PROPERTYKEY& key, PROPVARIANT* value);

}  // namespace sim
