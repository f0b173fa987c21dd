// The driver's spectrum analyser: switched and read by a kernel-streaming property sent as
// a device I/O control on the device's interface path, and read raw from the render
// device's third-party feature node.
#pragma once
#include <cstdint>

#include "kovra.h"
#include "ks/ks_request.h"

namespace kovra {

// IOCTL_KS_PROPERTY: device type 0x2F (kernel streaming), function 0, METHOD_NEITHER,
// FILE_ANY_ACCESS.
inline constexpr DWORD kIoctlKsProperty = 0x002F0003;
// The analyser's property: ten signed 32-bit values; a set carries the switch in the first.
inline constexpr KsPropertyId kSpectrumProperty{
    {0x3c75be6e, 0x9fe2, 0x497e, {0xb1, 0xb1, 0x57, 0x6b, 0x50, 0x7e, 0x1e, 0xc9}}, 33};

// Get only: the ten values as "%d,%d,%d,%d,%d,%d,%d,%d,%d,%d".
uint32_t GetSpectrumData(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument, uint8_t flag);
// Set (flag 1): switches the analyser with the buffer's first 32-bit word; get: "%d" of
// the first value.
uint32_t SpectrumControl(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument, uint8_t flag);
// Render, get only: the ten values of the third-party feature node, raw, in the first 40
// bytes of the buffer (no text, no terminator).
uint32_t Orvix_Z4Max_GetSpectrumControl(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument,
                                        uint8_t flag);

}  // namespace kovra
