// The operating system's own volume control of one endpoint: its range, its master and
// per-channel levels in dB and as scalars, its mute state, its channel count and its peak
// meter. The commands reach the endpoint only through the IAudioEndpointVolume (DevVolume)
// and IAudioMeterInformation (Meter) that enumeration stored in the device's interface
// record; they keep no state and log nothing.
//
// Levels are written "%f" (-12.5 dB reads "-12.500000"), counts and the mute state "%d". A
// set takes its value raw from the buffer's first four bytes: a float for the levels (the
// bytes 00 00 20 C1 are -10.0), a u32 for the mute state (0 unmuted, anything else muted,
// passed on unchanged). VolumeControl and VolumeScalarControl take as argument the address
// of a pointer to a u32 channel number, 0xFFFFFFFF for the master level. Every write carries
// LibraryEventContext, so that the library's own notification objects ignore it.
//
// A device listed without interface record (a disabled endpoint) answers 0x00000002 from
// GetPeakMeter and 0xFFFFFFFF, as for a missing interface, from the other commands.
#pragma once
#include <cstdint>

#include "kovra.h"
#include "platform/platform.h"

namespace kovra {

uint32_t GetMaxVol(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument, uint8_t flag);
uint32_t GetMinVol(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument, uint8_t flag);
uint32_t GetVolStep(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument, uint8_t flag);
uint32_t VolumeControl(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument, uint8_t flag);
uint32_t VolumeScalarControl(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument, uint8_t flag);
uint32_t MuteControl(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument, uint8_t flag);
uint32_t GetVolumeChannelCount(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument, uint8_t flag);
uint32_t GetPeakMeter(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument, uint8_t flag);
uint32_t GetMeterChannelCount(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument, uint8_t flag);

}  // namespace kovra
