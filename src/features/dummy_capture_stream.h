// A silent shared-mode capture stream that keeps a capture endpoint active. Its audio
// client lives in the device's interface record until the next set of the command or the
// device list's teardown.
#pragma once
#include <cstdint>

#include "kovra.h"

namespace kovra {

// 50 ms in 100-ns units.
inline constexpr int64_t kDummyStreamBufferDuration = 500000;

// Capture devices, set only. Stops and releases the record's stream, then starts a new one
// when the buffer's first 32-bit word is not 0. Answers 0 whatever the stream's outcome.
uint32_t StartDummyCaptureStream(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument, uint8_t flag);

}  // namespace kovra
