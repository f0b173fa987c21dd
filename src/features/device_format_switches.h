// Surround and DTS modes, switched through the render endpoint's device format, and the
// queries whether a device can take them.
#pragma once
#include <cstdint>
#include "kovra.h"
#include "platform/platform.h"

namespace kovra {

// Render devices of type 7 (headphones) or 1 (speakers): "1" when the device format is the
// surround format (tag 0x13F6, or extensible with that sub-format), "0" otherwise; a set of
// a non-zero value selects it, 0 selects 16-bit stereo PCM.
uint32_t SoraiSurround71Control(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument, uint8_t flag);
// Get only: "1" when the driver announces the surround mode for the device's type and the
// endpoint takes the surround format in exclusive mode.
uint32_t IsSupportSoraiSurround71(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument, uint8_t flag);
// Render devices of type 4 (digital): "1" when the device format is the DTS format (tag
// 0x0164); a set of a non-zero value selects it, 0 selects 16-bit stereo PCM.
uint32_t DTSInteractiveControl(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument, uint8_t flag);
// Get only: "1" when the driver announces the DTS mode.
uint32_t IsSupportDTSInteractive(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument, uint8_t flag);

}  // namespace kovra
