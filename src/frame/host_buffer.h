// The host's buffer, as every handler sees it: `buffer` points to the host's pointer to 1024
// bytes (512 UTF-16 units). A get receives NUL-terminated text there (a few commands write a
// binary record); a set takes its value from the buffer's first four bytes, little-endian,
// unless the command says otherwise. Flag 0 is a get, 1 a set.
#pragma once
#include <cstddef>
#include <cstdint>

#include "kovra.h"
#include "platform/platform.h"

namespace kovra {

inline constexpr size_t kHostBufferBytes = KOVRA_BUFFER_BYTES;
inline constexpr size_t kHostBufferUnits = KOVRA_BUFFER_UNITS;
static_assert(kHostBufferUnits == kHostBufferBytes / sizeof(KovraChar));

inline constexpr uint8_t kFlagGet = KOVRA_FLAG_GET;
inline constexpr uint8_t kFlagSet = KOVRA_FLAG_SET;

// Formats into the host's buffer through the library's formatter, bounded to `capacity`
// units including the terminator (handlers pass kHostBufferUnits):
//   WriteResultText(*buffer, kHostBufferUnits, WIDE("%d"), value);   // "-1"
// Returns the number of units written without the terminator, or -1 when nothing could be
// written (no buffer, no room).
int WriteResultText(KovraChar* buffer, size_t capacity, const WCHAR* format, ...);

// The handler of names that are recognised but not supported: answers 0xFFFFFFFF and
// touches nothing.
uint32_t UnsupportedCommand(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument, uint8_t flag);

}  // namespace kovra
