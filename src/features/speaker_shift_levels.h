// Conversions between a speaker's distance and its level, for the host's speaker-shift
// page (GetSpeakerShiftVolumeLevel, GetSpeakerShiftDistanceByDB). No device is involved.
#pragma once
#include <cstdint>
#include <optional>

namespace kovra {

// The arithmetic: r = (a / b)², capped at 2.37, gives round(20·log10(r) − 3); none when b is
// 0. A level of minus infinity (a = 0) and results beyond 32 bits saturate at the 32-bit
// limits.
std::optional<int32_t> SpeakerShiftVolumeLevel(uint32_t a, uint32_t b);
// f = 10^((level + 3) / 20), capped at 2.37, gives round(distance / √f). A level so low that
// f is 0 gives the largest distance (0 for distance 0); results beyond 32 bits saturate.
int32_t SpeakerShiftDistance(uint32_t distance, int32_t level);

}  // namespace kovra
