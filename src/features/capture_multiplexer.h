// The capture multiplexer in front of the ADC: whether several inputs share it, and
// selecting this device's input on it.
#pragma once
#include <cstdint>
#include "kovra.h"
#include "platform/platform.h"

namespace kovra {

// Capture, get only: "1" when the multiplexer on the device's path to the host pin has more
// than one input, "0" when it has one or there is none.
uint32_t IsShareADC(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument, uint8_t flag);
// Capture: a set selects the device's own input on the multiplexer (whatever the value); a
// get answers "1" when that input is selected.
uint32_t ADCSelectorControl(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument, uint8_t flag);

}  // namespace kovra
