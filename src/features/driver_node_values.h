// Values of the driver's private nodes, read and written with the device-specific audio
// property (KSPROPSETID_Audio id 28) and the nodes' own property sets.
#pragma once
#include <cstdint>
#include "kovra.h"
#include "platform/platform.h"

namespace kovra {

// Render. Selector 0: the value (get and set); 1 maximum, 2 minimum, 3 stepping (get).
uint32_t HPAmplifierControl(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument, uint8_t flag);
// Render. Selector 0: the value (get and set); 1 maximum, 2 minimum (get).
uint32_t DeviceSpecificControl(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument, uint8_t flag);
// Render. Selector 0: the terminal type (get and set); 1 the number of types the output can
// take, 2 a mask of types 1 (bit 0), 2 (bit 1) and 3 (bit 2) among them (get).
uint32_t OutputTerminalTypeControl(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument, uint8_t flag);
// Capture switches, "%d" of the node's value.
uint32_t MixWithWaveControl(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument, uint8_t flag);
uint32_t RecordingPreviewControl(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument, uint8_t flag);
uint32_t HWENCControl(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument, uint8_t flag);
// Render and capture. The argument leads to three words: operation, index, kind. Get: 1 the
// node's identity, 2 its value, 4 the value at `index`. Set: 3 writes the value at `index`.
uint32_t ThirdPartyFeatureControl(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument, uint8_t flag);

}  // namespace kovra
