// Amplifier, equaliser, boost and automatic-gain levels, served by the standard control
// interfaces of topology parts that discovery stored in the device's interface record.
#pragma once
#include <cstdint>
#include "kovra.h"
#include "platform/platform.h"

namespace kovra {

// Levels in dB as 32-bit floats: a set takes the float in the buffer's first four bytes and
// applies it to every channel; a get answers channel 0 with "%f".
uint32_t AmplifierControl(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument, uint8_t flag);
uint32_t HWEQBassControl(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument, uint8_t flag);
uint32_t HWEQTrebleControl(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument, uint8_t flag);
// Capture boost: selector 0 the level (get and set), 1 maximum, 2 minimum, 3 stepping.
uint32_t BoostControl(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument, uint8_t flag);
// Capture automatic gain control: "%d" of the switch.
uint32_t AGCControl(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument, uint8_t flag);

}  // namespace kovra
