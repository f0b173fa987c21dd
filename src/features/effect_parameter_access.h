// Reading and writing one effect parameter of one device: through the live property store
// of the endpoint's MFX, SFX or EFX effect object, or through the endpoint's persisted
// FxProperties store, which is written with IPolicyConfigVista::SetPropertyValue (store 1)
// and read back directly from the registry. For the render endpoint
// "{0.0.0.00000000}.{a1f3e3c2-...}" and EQ_Slider3 that is the value
// "{bd341ffb-9fd1-4ed4-8159-7999d546ea8a},3" of the key (under HKLM)
//   SOFTWARE\Microsoft\Windows\CurrentVersion\MMDevices\Audio\Render\{a1f3e3c2-...}\FxProperties
// Every value is a 32-bit unsigned integer (VT_UI4).
#pragma once
#include <cstddef>
#include <cstdint>

#include "kovra.h"
#include "platform/platform.h"

namespace kovra {

// Which store a name reaches: the live property store of the endpoint's MFX, SFX or EFX
// effect object, or the persisted FxProperties store.
enum class EffectCategory : uint32_t {
    Mfx = 0x0000,
    Sfx = 0x1000,
    Efx = 0x2000,
    FxStore = 0x3000,
};

// {1DA5D803-D492-4EDD-8C23-E0C0FFEE7F0E},5: 1 when the endpoint's system effects are off.
inline constexpr PROPERTYKEY PKEY_AudioEndpoint_Disable_SysFx{
    {0x1da5d803, 0xd492, 0x4edd, {0x8c, 0x23, 0xe0, 0xc0, 0xff, 0xee, 0x7f, 0x0e}}, 5};

// The store of IPolicyConfigVista's property-value methods that is the endpoint's
// FxProperties.
inline constexpr BOOL kFxPropertiesStore = TRUE;

// Reads or writes the parameter `key` of the device: flag 0 gets (writes "%d" text into
// the buffer), any other flag sets (the 32-bit integer in the buffer's first four bytes).
// `category` selects the store; FxStore, or a live category whose effect object the device
// lacks, reaches the persisted FxProperties. A get first switches the endpoint's system
// effects on when they are off (or their state cannot be read).
// Returns 0; KOVRA_NOT_FOUND for a data flow other than 0 or 1 or no device with that id;
// KOVRA_NO_DEVICE for a device without interface record; KOVRA_NULL_ARGUMENT without a buffer;
// KOVRA_WRITE_FAILED when the write fails; KOVRA_READ_FAILED when the read fails.
uint32_t AccessEffectParameter(tDeviceIdentifier device, EffectCategory category, const PROPERTYKEY& key,
                               KovraChar** buffer, uint8_t flag);

// Capacity of a value name, terminator included ("{8 4 4 4 12},4294967295" is 49 units).
inline constexpr size_t kFxValueNameCapacity = 64;

// The registry value name of a key: "{1da5d803-d492-4edd-8c23-e0c0ffee7f0e},5".
void FormatFxValueName(const PROPERTYKEY& key, WCHAR (&name)[kFxValueNameCapacity]);

// Capacity of the FxProperties key path, terminator included.
inline constexpr size_t kFxKeyPathCapacity = 512;

// Opens the endpoint's FxProperties key under HKLM for reading (data flow 0 render,
// otherwise capture). False when the endpoint id is too short to carry its key name, the
// path does not fit, or the key cannot be opened.
bool OpenFxPropertiesKey(const WCHAR* endpointId, uint32_t dataFlow, platform::ScopedRegKey* key);

// How reading a value from the FxProperties key ended (a status of this module, not a
// result code for the host).
inline constexpr uint32_t kFxValueRead = 0;
inline constexpr uint32_t kFxKeyNotOpened = 1;
inline constexpr uint32_t kFxValueNotRead = 2;

// Reads the 32-bit value of `key` from the endpoint's FxProperties: kFxValueRead (0),
// kFxKeyNotOpened (1) when the key cannot be opened, kFxValueNotRead (2) when the value
// cannot be read (missing, or not exactly 4 bytes). `value` is written only on success.
uint32_t ReadFxPropertyFromRegistry(const WCHAR* endpointId, uint32_t dataFlow, const PROPERTYKEY& key,
                                    uint32_t* value);

// Writes `value` into the endpoint's FxProperties through the library's policy-configuration
// object; E_POINTER when the library holds none.
HRESULT SetFxProperty(const WCHAR* endpointId, const PROPERTYKEY& key, PROPVARIANT* value);

// The system-effects guard of every get: when Disable_SysFx reads as 1, or cannot be read,
// sets it to 0. Failures are not reported.
void EnsureSystemEffectsOn(const WCHAR* endpointId, uint32_t dataFlow);

}  // namespace kovra
