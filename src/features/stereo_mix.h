// The stereo-mix switch on a capture device's stereo-mix node.
#pragma once
#include <cstdint>

#include "kovra.h"
#include "ks/ks_request.h"

namespace kovra {

// What the stereo-mix node answers to the node-type query.
inline constexpr GUID kStereoMixIdentity{0x8c5716e6, 0xc984, 0x492e, {0xa2, 0xfb, 0x13, 0x85, 0xf2, 0xd0, 0xf3, 0xc9}};
// The switch: one 32-bit value.
inline constexpr KsPropertyId kStereoMixSwitch{
    {0xdb7f809e, 0x6240, 0x4402, {0x97, 0x29, 0xab, 0x68, 0x87, 0x25, 0x21, 0x61}}, 28};

// Capture devices only. Get (flag 0: "%d" of the switch) or set (flag 1: the buffer's
// first 32-bit word). A node that does not identify as the stereo-mix node answers 0 and
// no text.
uint32_t StereoMixControl(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument, uint8_t flag);

}  // namespace kovra
