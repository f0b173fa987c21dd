// The virtual-surround node of a render device: its switch (the device-specific audio
// property) and its indexed values.
#pragma once
#include <cstdint>
#include "kovra.h"
#include "platform/platform.h"

namespace kovra {

// The argument leads to three words: operation, index, kind. Get: 1 the node's identity,
// 2 its value, 4 the switch (index 0xFFFFFFFF) or the value at `index`. Set: 4 writes the
// switch (index 0xFFFFFFFF) or the value at `index`.
uint32_t VirtualSurroundEffectControl(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument, uint8_t flag);

}  // namespace kovra
