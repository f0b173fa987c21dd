// The seventeen speaker-shifter values on a render device's speaker-shifter node.
#pragma once
#include <cstdint>

#include "kovra.h"
#include "ks/ks_request.h"

namespace kovra {

// The values are exchanged raw, as the first 68 bytes of the host's buffer.
inline constexpr uint32_t kSpeakerShifterValueCount = 17;
inline constexpr uint32_t kSpeakerShifterBytes = kSpeakerShifterValueCount * 4;

// A reply of the index form: index and count, then the values.
inline constexpr uint32_t kIndexedReplyHeader = 8;

// Render devices only. Set (flag 1) sends the buffer's first 68 bytes; get copies the
// driver's seventeen values into them. Answers 0, or 0xFFFFFFFF when the driver fails.
uint32_t SpeakerShifterControl(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument, uint8_t flag);

}  // namespace kovra
