// The DTS Ultra PC II settings: 13 commands that read or write one setting each in the
// endpoint's persisted FxProperties store (never the live effect objects), and the profile
// defaults record. The commands' handlers are declared with every other in
// handler/command_handlers.h.
//
// A setting is written through IPolicyConfigVista::SetPropertyValue (store 1) as a
// PROPVARIANT of the setting's type and read back from the registry, where it is either a
// REG_DWORD or 12 bytes laid out as a stored PROPVARIANT:
//   bytes 0-1 type, 2-7 unused, 8-11 value (VT_BOOL: low 16 bits, 0xFFFF true)
// e.g. DTSUPCII_Bass_Level 0.5 is 04 00 00 00 00 00 00 00 00 00 00 3f and reads "0.500000".
#pragma once
#include <cstdint>

#include "kovra.h"
#include "platform/platform.h"

namespace kovra {

struct UpcIISetting {
    const WCHAR* command;
    PROPERTYKEY key;
    VARTYPE type;  // VT_BOOL, VT_R4 or VT_UI4
};

// The 13 settings, in the order of their commands.
inline constexpr size_t kUpcIISettingCount = 13;
extern const UpcIISetting kUpcIISettings[kUpcIISettingCount];

// Reads (flag 0: "%d" for VT_BOOL and VT_UI4, "%f" for VT_R4; a REG_DWORD always "%d") or
// writes (any other flag: the buffer's first four bytes; VT_BOOL is true when they are not
// zero, VT_R4 takes them as the float's bits) one setting of the device's endpoint.
// Returns 0; 1 when the write fails; 2 when the stored value cannot be read; KOVRA_NOT_FOUND
// for a data flow other than 0 or 1 or no device with that id; KOVRA_NULL_ARGUMENT without a
// buffer. Needs only the record's endpoint id, not its interfaces.
uint32_t AccessUpcIISetting(tDeviceIdentifier device, const PROPERTYKEY& key, KovraChar** buffer, uint8_t flag,
                            VARTYPE type);

// The defaults of a numbered profile, as the host receives them: 27 little-endian 32-bit
// fields (u32, i32 or float) and an always empty text.
struct UpcIIProfileDefaults {
    uint32_t Field[27];
    WCHAR Text[260];
};
static_assert(sizeof(UpcIIProfileDefaults) == 628, "the record the host reads is 628 bytes");

// The record of `profile`: profiles 6 to 11 repeat 0 to 5; any greater number gives the
// record of no profile.
UpcIIProfileDefaults MakeUpcIIProfileDefaults(uint32_t profile);

}  // namespace kovra
