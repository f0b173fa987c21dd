// Conversions between a speaker's distance and its level, for the host's speaker-shift
// page. No device is involved.
#pragma once
#include <cstdint>
#include <optional>
#include "kovra.h"
#include "platform/platform.h"

namespace kovra {

// The argument leads to one 64-bit value: A in its low 32 bits, B in its high 32 bits.
// "%d" of the level in dB of a speaker at distance A when the reference is at distance B.
uint32_t GetSpeakerShiftVolumeLevel(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument, uint8_t flag);
// "%d" of the distance at which a speaker at distance A sounds B dB louder or quieter.
uint32_t GetSpeakerShiftDistanceByDB(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument, uint8_t flag);

// The arithmetic: r = (a / b)², capped at 2.37, gives round(20·log10(r) − 3); none when b is
// 0. A level of minus infinity (a = 0) and results beyond 32 bits saturate at the 32-bit
// limits.
std::optional<int32_t> SpeakerShiftVolumeLevel(uint32_t a, uint32_t b);
// f = 10^((level + 3) / 20), capped at 2.37, gives round(distance / √f). A level so low that
// f is 0 gives the largest distance (0 for distance 0); results beyond 32 bits saturate.
int32_t SpeakerShiftDistance(uint32_t distance, int32_t level);

}  // namespace kovra
