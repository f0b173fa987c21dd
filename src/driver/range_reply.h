// The range of a driver node's value, read from the reply to a basic-support request of the
// device-specific audio property. Three reply forms exist:
// - stepping form, 72 bytes: property description (40), members header (16), then the
//   stepping delta at byte 56, a reserved word at 60, minimum at 64, maximum at 68;
// - the vendor's marked form: the marker GUID {BAE3AD68-0CB6-4A9A-94B5-0BB628C41D7A} at
//   bytes 60 to 75, maximum at 80, minimum at 84, stepping delta at 88 (92 bytes);
// - bounds form, 64 bytes: minimum at 56, maximum at 60 (no stepping).
// Every field is read only when it lies inside both the buffer and what the driver said it
// returned.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/platform.h"

namespace kovra {

struct ValueRange {
    int32_t minimum = 0;
    int32_t maximum = 0;
    int32_t stepping = 0;
};

inline constexpr uint32_t kSteppingReplyBytes = 72;
inline constexpr uint32_t kMarkedReplyBytes = 92;
inline constexpr uint32_t kBoundsReplyBytes = 64;
inline constexpr GUID kRangeReplyMarker{0xbae3ad68, 0x0cb6, 0x4a9a, {0x94, 0xb5, 0x0b, 0xb6, 0x28, 0xc4, 0x1d, 0x7a}};

// A reply of exactly 72 bytes is the stepping form; any other must be the marked form.
// None when it is neither, or when the fields lie past what was received.
std::optional<ValueRange> ReadSteppingOrMarkedRange(const uint8_t* reply, size_t allocated, ULONG returned);

// The bounds form; none when the reply is shorter than its fields.
std::optional<ValueRange> ReadBoundsRange(const uint8_t* reply, size_t allocated, ULONG returned);

}  // namespace kovra
