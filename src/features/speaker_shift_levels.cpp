#include "features/speaker_shift_levels.h"

#include <cmath>
#include <limits>

#include "handler/command_handlers.h"
#include "handler/handler_kit.h"

namespace kovra {
namespace {

constexpr float kRatioCap = 2.37f;

// Rounds half away from zero and saturates at the 32-bit limits (minus infinity and NaN
// at the lower, plus infinity at the upper).
int32_t RoundToInt32(double value)
{
    constexpr double kLow = std::numeric_limits<int32_t>::min();
    constexpr double kHigh = std::numeric_limits<int32_t>::max();
    if (std::isnan(value)) return std::numeric_limits<int32_t>::min();
    double rounded = std::round(value);
    if (rounded <= kLow) return std::numeric_limits<int32_t>::min();
    if (rounded >= kHigh) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(rounded);
}

// The host's two 32-bit operands (A in the low half of the 64-bit value, B in the high
// half); the host only aligns them as 32-bit values, so they are read as a pair of those.
struct ShiftOperands {
    uint32_t a;
    uint32_t b;
};

const ShiftOperands* Operands(uint64_t argument, ShiftOperands* out)
{
    const ShiftOperands* value = Selector<ShiftOperands>(argument);
    if (!value) return nullptr;
    *out = *value;
    return out;
}

}  // namespace

std::optional<int32_t> SpeakerShiftVolumeLevel(uint32_t a, uint32_t b)
{
    if (b == 0) return std::nullopt;
    float ratio = static_cast<float>(a) / static_cast<float>(b);
    float r = ratio * ratio;
    float x = std::fmin(kRatioCap, r);
    if (!(x > 0.0f)) return std::numeric_limits<int32_t>::min();  // log10 of 0: minus infinity
    return RoundToInt32(20.0 * std::log10(static_cast<double>(x)) - 3.0);
}

int32_t SpeakerShiftDistance(uint32_t distance, int32_t level)
{
    if (distance == 0) return 0;
    double f = std::pow(10.0, (static_cast<double>(level) + 3.0) / 20.0);
    double g = std::fmin(static_cast<double>(kRatioCap), f);
    if (!(g > 0.0)) return std::numeric_limits<int32_t>::max();
    return RoundToInt32(static_cast<double>(distance) / std::sqrt(g));
}

// The argument leads to one 64-bit value: A in its low 32 bits, B in its high 32 bits.
// "%d" of the level in dB of a speaker at distance A when the reference is at distance B.
uint32_t GetSpeakerShiftVolumeLevel(tDeviceIdentifier, KovraChar** buffer, uint64_t argument, uint8_t)
{
    ShiftOperands operands{};
    if (!Operands(argument, &operands)) return KOVRA_NULL_ARGUMENT;
    std::optional<int32_t> level = SpeakerShiftVolumeLevel(operands.a, operands.b);
    if (!level) return KOVRA_NULL_ARGUMENT;
    AnswerInt(buffer, *level);
    return KOVRA_OK;
}

// "%d" of the distance at which a speaker at distance A sounds B dB louder or quieter.
uint32_t GetSpeakerShiftDistanceByDB(tDeviceIdentifier, KovraChar** buffer, uint64_t argument, uint8_t)
{
    ShiftOperands operands{};
    if (!Operands(argument, &operands)) return KOVRA_NULL_ARGUMENT;
    AnswerInt(buffer, SpeakerShiftDistance(operands.a, static_cast<int32_t>(operands.b)));
    return KOVRA_OK;
}

}  // namespace kovra
