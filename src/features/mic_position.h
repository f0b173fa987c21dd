// The microphone-position value on a render device's microphone-position node.
#pragma once
#include <cstdint>

#include "kovra.h"
#include "ks/ks_request.h"

namespace kovra {

// The node's identity and its value property (one 32-bit value).
inline constexpr GUID kMicPositionSet{0xc268aaf7, 0xe045, 0x4b5b, {0xb4, 0xad, 0x02, 0xf4, 0xfa, 0x25, 0x86, 0xed}};
inline constexpr KsPropertyId kMicPositionValue{kMicPositionSet, 1};

// Render devices only. Get (flag other than 1: "%d" of the value) or set (flag 1: the
// buffer's first 32-bit word).
uint32_t MicPositionControl(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument, uint8_t flag);

}  // namespace kovra
