// The DTS APO4 effect of an endpoint, reached through the configuration component that the
// library holds from KovraInit to KovraUnInit: its enable switch and its operating modes.
#pragma once
#include <cstdint>

#include "kovra.h"
#include "platform/platform.h"

namespace kovra {

// Operating-mode names in the list answer are separated by this character.
inline constexpr WCHAR kOpModeSeparator = ',';

// Get ("%d" of the enable value) or set (flag 1: the buffer's first 32-bit word).
uint32_t DTSAPO4_Enable(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument, uint8_t flag);
// Get only: the effect's operating-mode names, in its order, separated by commas.
uint32_t DTSAPO4_GetOpModeList(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument, uint8_t flag);
// Get: the current operating mode's name. Set (flag 1): the buffer holds the name of one
// of the listed modes as text.
uint32_t DTSAPO4_OpModeControl(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument, uint8_t flag);

}  // namespace kovra
