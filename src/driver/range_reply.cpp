/*
 * Picks a value range out of a driver's raw reply, choosing the form by the byte count the driver
 * reported and by the marker, and giving none when the fields were not all received.
 */
#include "driver/range_reply.h"

#include <algorithm>
#include <cstring>

namespace kovra {
namespace {

// What may be read of a reply: the smaller of the buffer and the driver's count.
size_t Received(size_t allocated, ULONG returned) { return std::min(allocated, static_cast<size_t>(returned)); }

// Copies the bytes, as the reply pointer need not be aligned for a 32-bit read.
int32_t At(const uint8_t* reply, size_t offset)
{
    int32_t value = 0;
    std::memcpy(&value, reply + offset, sizeof value);
    return value;
}

}  // namespace

std::optional<ValueRange> ReadSteppingOrMarkedRange(const uint8_t* reply, size_t allocated, ULONG returned)
{
    if (!reply) return std::nullopt;
    size_t received = Received(allocated, returned);
    // The form is chosen by the driver's own count, before clipping: 72 reported into a 64-byte
    // buffer gives none.
    if (returned == kSteppingReplyBytes) {
        if (received < kSteppingReplyBytes) return std::nullopt;
        return ValueRange{At(reply, 64), At(reply, 68), At(reply, 56)};
    }
    if (received < kMarkedReplyBytes) return std::nullopt;
    GUID marker{};
    std::memcpy(&marker, reply + 60, sizeof marker);
    if (!IsEqualGUID(marker, kRangeReplyMarker)) return std::nullopt;
    // The maximum comes before the minimum in this form, the reverse of the stepping form.
    return ValueRange{At(reply, 84), At(reply, 80), At(reply, 88)};
}

std::optional<ValueRange> ReadBoundsRange(const uint8_t* reply, size_t allocated, ULONG returned)
{
    if (!reply || Received(allocated, returned) < kBoundsReplyBytes) return std::nullopt;
    return ValueRange{At(reply, 56), At(reply, 60), 0};
}

}  // namespace kovra
