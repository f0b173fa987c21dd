// Jack retasking: the driver's retasking properties on the adapter filter behind a device.
#pragma once
#include <cstdint>

#include "kovra.h"
#include "ks/ks_request.h"

namespace kovra {

// The retasking property set; the property id is the host's selector.
inline constexpr GUID kRetaskingSet{0x2e30ca79, 0xb971, 0x4eb0, {0xa1, 0x41, 0x10, 0xd3, 0x41, 0x98, 0x17, 0xf7}};
// The ring/sleeve type of the jack, which the driver only reports.
inline constexpr uint32_t kRetaskingRingSleeveType = 4;

// Get (flag 0: "%d" of the value) or set (flag 1: the buffer's first 32-bit word) the
// retasking property named by the selector that `argument` points to through one more
// pointer.
uint32_t RetaskingControl(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument, uint8_t flag);

}  // namespace kovra
