#include "features/dts_ultra_pc2_settings.h"

#include <bit>
#include <cstring>

#include "features/effect_parameter_access.h"
#include "handler/command_handlers.h"
#include "handler/guid_literal.h"
#include "handler/handler_kit.h"

namespace kovra {

// The 13 settings, one row each: the command (the handler's name), the key's format id (the
// key's property id is 2) and the type the setting is stored as. The table and the
// handlers are both made from these rows.
#define KOVRA_UPCII_SETTING_ROWS(X) \
    X(DTSUPCII_Bass_Enable,       "{13AF693F-211E-4B36-B7DB-B281EC2A3C7C}", VT_BOOL) \
    X(DTSUPCII_Bass_Level,        "{B2E969B5-2656-4554-AF2C-65F295519992}", VT_R4) \
    X(DTSUPCII_S2_Enable,         "{6B846AAD-E4BB-4A09-8CDD-3552821397A6}", VT_BOOL) \
    X(DTSUPCII_S2_Mode,           "{7AEC099A-E58F-45BA-A423-71FB49D9A382}", VT_UI4) \
    X(DTSUPCII_S2_VoiceGain,      "{52B73D28-2E61-4626-9CED-259140589921}", VT_R4) \
    X(DTSUPCII_S2_StageExpansion, "{E53100D3-ED8C-4AB0-9361-507112C8608F}", VT_R4) \
    X(DTSUPCII_LEQ_Enable,        "{CFA3CCB2-BD47-4225-B288-26B18B50F111}", VT_BOOL) \
    X(DTSUPCII_LEQ_LF_Level,      "{220CBE0F-421B-4CEF-A7CA-30174AAEC2A9}", VT_R4) \
    X(DTSUPCII_LEQ_HF_Level,      "{EAD56AB0-7756-4BC2-B621-08B5E2BAE1CE}", VT_R4) \
    X(DTSUPCII_Boost_Enable,      "{DBC455BA-145A-47B5-8330-83E84652B91B}", VT_BOOL) \
    X(DTSUPCII_Symmetry_Enable,   "{058BD363-ADE9-4E85-A738-A1D3D073D884}", VT_BOOL) \
    X(DTSUPCII_ADE_Enable,        "{B8000E45-BA15-483A-B078-073F2361A20B}", VT_BOOL) \
    X(DTSUPCII_HWVol_Control,     "{4C01D26C-257A-4225-B13B-43F2F9C90584}", VT_BOOL)

#define KOVRA_UPCII_TABLE_ROW(command, formatId, type) {WIDE(#command), {GuidLiteral(formatId), 2}, type},
const UpcIISetting kUpcIISettings[kUpcIISettingCount] = {KOVRA_UPCII_SETTING_ROWS(KOVRA_UPCII_TABLE_ROW)};
#undef KOVRA_UPCII_TABLE_ROW

namespace {

// The stored-PROPVARIANT form of a setting: type in bytes 0-1, value in bytes 8-11.
constexpr DWORD kStoredValueSize = 12;
// A PROPVARIANT starts with its 2-byte type and three reserved 16-bit words, which puts the value
// at byte 8. With a 4-byte value the stored form ends at byte 12.
constexpr size_t kStoredValueOffset = 8;

// The host's four bytes as a value of the setting's type.
PROPVARIANT SettingValue(VARTYPE type, const KovraChar* buffer)
{
    PROPVARIANT value;
    // Cleared first because the cases below fill only the type and two or four bytes of the value;
    // the reserved words and the rest of the union would otherwise be indeterminate.
    std::memset(&value, 0, sizeof value);
    uint32_t bits = 0;
    // Copied rather than read through a cast pointer, so the buffer needs no particular alignment.
    // The caller must have checked it for null.
    std::memcpy(&bits, buffer, sizeof bits);
    switch (type) {
    case VT_BOOL:
        value.vt = VT_BOOL;
        // Any nonzero word becomes VARIANT_TRUE, whose 16 bits are all ones. Storing a plain 1
        // would not do, because WriteStoredValue accepts only 0xFFFF as true and would report it
        // as 0.
        value.boolVal = bits != 0 ? VARIANT_TRUE : VARIANT_FALSE;
        break;
    case VT_R4:
        value.vt = VT_R4;
        // The host sends the float's bit pattern, not a number to convert: 0x3F800000 becomes 1.0,
        // whereas an integer 1 would become a tiny value close to zero.
        value.fltVal = std::bit_cast<float>(bits);
        break;
    default:
        value.vt = VT_UI4;
        value.ulVal = bits;
        break;
    }
    return value;
}

// Writes the stored value as text: a REG_DWORD as "%d" whatever the setting's type, the
// stored-PROPVARIANT form by the setting's type. False when the value has neither form.
bool WriteStoredValue(VARTYPE type, DWORD registryType, const BYTE* stored, DWORD size, KovraChar* buffer)
{
    if (registryType == REG_DWORD) {
        // The size is checked as well as the type, since a registry value marked REG_DWORD can
        // hold a different number of bytes.
        if (size != sizeof(DWORD)) return false;
        uint32_t number = 0;
        std::memcpy(&number, stored, sizeof number);
        WriteResultText(buffer, kHostBufferUnits, WIDE("%d"), static_cast<int32_t>(number));
        return true;
    }
    // A shorter value has no (complete) value field.
    if (size != kStoredValueSize) return false;
    // Reached for any registry type other than REG_DWORD, as long as 12 bytes are stored. The type
    // in bytes 0-1 is not compared with the setting's type, which alone decides how the field is
    // read.
    uint32_t field = 0;
    std::memcpy(&field, stored + kStoredValueOffset, sizeof field);
    switch (type) {
    case VT_BOOL:
        // A VARIANT_BOOL fills only the low two bytes of the field, so the upper two are masked
        // off. 0x0000FFFF gives 1, and 0x00000001 gives 0.
        WriteResultText(buffer, kHostBufferUnits, WIDE("%d"), (field & 0xFFFF) == 0xFFFF ? 1 : 0);
        break;
    case VT_R4:
        // Formatted output takes a double for %f. A field of 0x3F000000 is 0.5 and prints as
        // 0.500000.
        WriteResultText(buffer, kHostBufferUnits, WIDE("%f"), static_cast<double>(std::bit_cast<float>(field)));
        break;
    default:
        WriteResultText(buffer, kHostBufferUnits, WIDE("%d"), static_cast<int32_t>(field));
        break;
    }
    return true;
}

// Field values of the profile records: columns for profiles 0 to 5 (and 6 to 11), then the
// record of no profile.
constexpr uint32_t U(uint32_t v) { return v; }
constexpr uint32_t I(int32_t v) { return static_cast<uint32_t>(v); }
constexpr uint32_t F(float v) { return std::bit_cast<uint32_t>(v); }

// The seventh column, used for every number above kLastProfile.
constexpr size_t kNoProfileColumn = 6;
constexpr uint32_t kLastProfile = 11;

constexpr uint32_t kProfileFields[27][7] = {
    {    U(1),     U(1),     U(1),     U(1),     U(1),     U(1),     U(1)},  // 0 u32
    {    U(0),     U(1),     U(0),     U(1),     U(0),     U(1),     U(0)},  // 1 u32
    { F(0.1f),  F(0.1f),  F(0.0f),  F(0.3f),  F(1.0f),  F(1.0f),  F(0.0f)},  // 2 float
    {   U(10),    U(10),    U(10),    U(10),    U(10),    U(10),    U(15)},  // 3 u32
    {    U(0),     U(1),     U(0),     U(1),     U(0),     U(1),     U(0)},  // 4 u32
    { F(2.0f),  F(2.0f),  F(1.0f),  F(1.0f),  F(0.0f),  F(1.0f),  F(0.0f)},  // 5 float
    {    U(1),     U(0),     U(1),     U(1),     U(1),     U(1),     U(1)},  // 6 u32
    { F(3.0f),  F(1.0f),  F(2.0f),  F(1.0f),  F(3.0f),  F(3.0f),  F(0.0f)},  // 7 float
    {  U(300),    U(50),   U(300),    U(50),   U(300),    U(50),   U(100)},  // 8 u32
    {    U(1),     U(0),     U(1),     U(0),     U(1),     U(0),     U(1)},  // 9 u32
    {    U(0),     U(0),     U(0),     U(0),     U(0),     U(0),     U(0)},  // 10 u32
    {    U(4),     U(4),     U(4),     U(4),     U(7),     U(4),     U(4)},  // 11 u32
    { F(1.0f),  F(1.0f),  F(1.0f),  F(1.0f),  F(1.0f),  F(1.0f),  F(1.0f)},  // 12 float
    {   U(10),    U(10),    U(10),    U(10),    U(10),    U(10),    U(10)},  // 13 u32
    {    U(0),     U(0),     U(0),     U(0),     U(0),     U(0),     U(0)},  // 14 u32
    {  I(-11),   I(-11),   I(-11),   I(-11),   I(-11),   I(-11),   I(-11)},  // 15 i32
    {    U(0),     U(0),     U(0),     U(1),     U(0),     U(1),     U(0)},  // 16 u32
    { F(0.5f),  F(0.5f),  F(0.5f),  F(0.5f),  F(0.5f),  F(0.5f),  F(0.5f)},  // 17 float
    {    U(1),     U(1),     U(1),     U(1),     U(1),     U(1),     U(0)},  // 18 u32
    {   U(70),    U(70),    U(70),    U(70),    U(70),    U(70),    U(70)},  // 19 u32
    {   U(85),    U(85),    U(85),    U(85),    U(85),    U(85),    U(85)},  // 20 u32
    { F(0.3f),  F(0.3f),  F(0.5f),  F(0.4f),  F(0.6f),  F(0.7f),  F(0.5f)},  // 21 float
    { F(0.3f),  F(0.3f),  F(0.5f),  F(0.4f),  F(0.6f),  F(0.7f),  F(0.5f)},  // 22 float
    {    U(1),     U(1),     U(1),     U(1),     U(1),     U(1),     U(1)},  // 23 u32
    {    U(1),     U(0),     U(1),     U(0),     U(1),     U(0),     U(0)},  // 24 u32
    {    U(0),     U(0),     U(0),     U(0),     U(0),     U(0),     U(0)},  // 25 u32
    {    U(0),     U(0),     U(0),     U(0),     U(0),     U(0),     U(0)},  // 26 u32
};

}  // namespace

uint32_t AccessUpcIISetting(tDeviceIdentifier device, const PROPERTYKEY& key, KovraChar** buffer, uint8_t flag,
                            VARTYPE type)
{
    tDeviceRecord* record = FindDevice(device);
    if (!record) return KOVRA_NOT_FOUND;
    // Our choice: a missing buffer is missing input, not a crash.
    if (!buffer || !*buffer) return KOVRA_NULL_ARGUMENT;
    const WCHAR* endpointId = record->EndpointId.c_str();

    if (IsSet(flag, SetFlags::AnyNonZero)) {
        platform::ScopedPropVariant value;
        *value.Mutable() = SettingValue(type, *buffer);
        return FAILED(SetFxProperty(endpointId, key, value.Mutable())) ? KOVRA_NOT_WRITTEN : KOVRA_OK;
    }

    EnsureSystemEffectsOn(endpointId, device.DataFlow);
    BYTE stored[kStoredValueSize] = {};
    DWORD size = sizeof stored;
    DWORD registryType = REG_NONE;
    {
        platform::ScopedRegKey fx;
        if (!OpenFxPropertiesKey(endpointId, device.DataFlow, &fx)) return KOVRA_NO_DEVICE;
        WCHAR name[kFxValueNameCapacity];
        FormatFxValueName(key, name);
        // A value longer than 12 bytes does not fit and fails to read.
        LSTATUS status = platform::RegQueryValueExW(fx.Get(), name, nullptr, &registryType, stored, &size);
        if (status != ERROR_SUCCESS) return KOVRA_NO_DEVICE;
    }
    return WriteStoredValue(type, registryType, stored, size, *buffer) ? KOVRA_OK : KOVRA_NO_DEVICE;
}

// The setting commands: each calls AccessUpcIISetting with its own key and type; the
// argument is not used.
#define KOVRA_UPCII_HANDLER(command, formatId, type)                                          \
    uint32_t command(tDeviceIdentifier device, KovraChar** buffer, uint64_t, uint8_t flag)       \
    {                                                                                            \
        return AccessUpcIISetting(device, PROPERTYKEY{GuidLiteral(formatId), 2}, buffer, flag, type); \
    }
KOVRA_UPCII_SETTING_ROWS(KOVRA_UPCII_HANDLER)
#undef KOVRA_UPCII_HANDLER
#undef KOVRA_UPCII_SETTING_ROWS

UpcIIProfileDefaults MakeUpcIIProfileDefaults(uint32_t profile)
{
    UpcIIProfileDefaults record;
    // Clears the whole record, not just the fields filled below, because all of its bytes are
    // later copied to the host.
    std::memset(&record, 0, sizeof record);
    // Profiles 6 to 11 repeat the columns of 0 to 5: profile 8 gives 8 % 6 = 2. The bound is
    // tested first, because 12 % 6 would be 0 and pass for the first profile instead of selecting
    // column 6.
    const size_t column = profile <= kLastProfile ? profile % 6 : kNoProfileColumn;
    // The table supplies 27 words, 108 bytes; the remaining bytes of the record stay zero. The 27
    // must match the row count of kProfileFields.
    for (size_t field = 0; field < 27; ++field) record.Field[field] = kProfileFields[field][column];
    return record;
}

// Get only (flag 1 answers KOVRA_UNSUPPORTED). The argument is the address of a pointer to the
// 32-bit profile number (KOVRA_NULL_ARGUMENT when either is null); the device is not used. Copies
// the 628-byte record to the start of the buffer and returns 0 for profiles 0 to 11, or 1
// (with the record of no profile) for a greater number.
uint32_t DTSUPCII_GetDefaultPropertiesForProfile(tDeviceIdentifier, KovraChar** buffer, uint64_t argument,
                                                 uint8_t flag)
{
    if (IsSet(flag)) return KOVRA_UNSUPPORTED;
    const uint32_t* number = Selector<uint32_t>(argument);
    if (!number) return KOVRA_NULL_ARGUMENT;
    if (!buffer || !*buffer) return KOVRA_NULL_ARGUMENT;
    // Taken into a local before the copy below, so the return code still follows the number asked
    // for if its storage overlaps the buffer.
    const uint32_t profile = *number;
    const UpcIIProfileDefaults record = MakeUpcIIProfileDefaults(profile);
    // No length comes with the buffer, so the caller must provide room for the full record.
    std::memcpy(*buffer, &record, sizeof record);
    // The record is delivered in both cases; the code only tells whether it belongs to a known
    // profile. Profile 11 answers KOVRA_OK, and 12 answers KOVRA_NOT_WRITTEN although the buffer
    // has been filled.
    return profile <= kLastProfile ? KOVRA_OK : KOVRA_NOT_WRITTEN;
}

}  // namespace kovra
