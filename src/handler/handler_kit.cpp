#include "handler/handler_kit.h"

#include <cmath>
#include <cstdarg>
#include <cstring>

namespace kovra {
namespace {

KovraChar* Text(KovraChar** buffer) { return buffer ? *buffer : nullptr; }

// "%f" of a finite value below 10^9 in magnitude, straight from its binary form: the value
// is m * 2^e exactly, so value * 10^6 is m * 10^6 * 2^e, a product of at most 73 bits whose
// shift by -e gives the six-decimal integer, rounded half to even on an exact tie as the
// formatter rounds. Writes the text and its terminator into `out` (at least 18 units) and
// gives its length, or 0 when the value is outside that range (the formatter answers it).
// A level is answered on every get, and the general formatter's parsing and arbitrary-
// precision digits cost more than the platform call behind the level.
size_t FormatFixedSix(KovraChar* out, double value)
{
    constexpr uint64_t kScale = 1000000;
    if (!std::isfinite(value) || std::fabs(value) >= 1e9) return 0;
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    const bool negative = (bits >> 63) != 0;
    const int biased = static_cast<int>((bits >> 52) & 0x7FF);
    uint64_t mantissa = bits & ((uint64_t(1) << 52) - 1);
    int exponent = biased == 0 ? -1074 : biased - 1075;
    if (biased != 0) mantissa |= uint64_t(1) << 52;

    uint64_t scaled = 0;  // |value| * 10^6, rounded
    if (exponent >= 0) {
        scaled = (mantissa << exponent) * kScale;  // an integer below 10^9: no overflow
    } else if (-exponent < 127) {
        const unsigned __int128 product = static_cast<unsigned __int128>(mantissa) * kScale;
        const int shift = -exponent;
        const unsigned __int128 quotient = product >> shift;
        const unsigned __int128 rest = product - (quotient << shift);
        const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
        scaled = static_cast<uint64_t>(quotient);
        if (rest > half || (rest == half && (scaled & 1))) ++scaled;
    }  // else below 2^-74: 0.000000

    char digits[24];
    size_t n = 0;
    uint64_t whole = scaled / kScale;
    uint64_t fraction = scaled % kScale;
    for (int i = 0; i < 6; ++i, fraction /= 10) digits[n++] = static_cast<char>('0' + fraction % 10);
    digits[n++] = '.';
    do {
        digits[n++] = static_cast<char>('0' + whole % 10);
        whole /= 10;
    } while (whole);
    size_t length = 0;
    if (negative) out[length++] = '-';
    while (n) out[length++] = static_cast<KovraChar>(digits[--n]);
    out[length] = 0;
    return length;
}

}  // namespace

int WriteResultText(KovraChar* buffer, size_t capacity, const WCHAR* format, ...)
{
    // A capacity of 0 is refused because not even the terminator would fit.
    if (!buffer || capacity == 0 || !format) return -1;
    va_list args;
    va_start(args, format);
    size_t written = platform::FormatWideV(buffer, capacity, format, args);
    va_end(args);
    return static_cast<int>(written);
}

void AnswerInt(KovraChar** buffer, int32_t value)
{
    WriteResultText(Text(buffer), kHostBufferUnits, WIDE("%d"), value);
}

void AnswerFloat(KovraChar** buffer, double value)
{
    KovraChar* text = Text(buffer);
    if (text && FormatFixedSix(text, value) != 0) return;
    WriteResultText(text, kHostBufferUnits, WIDE("%f"), value);
}

void AnswerGuid(KovraChar** buffer, const GUID& g)
{
    WCHAR text[platform::kGuidTextLength + 1];
    platform::WriteGuidText(g, text);
    WriteResultText(Text(buffer), kHostBufferUnits, WIDE("%s"), text);
}

void AnswerText(KovraChar** buffer, const WCHAR* format, ...)
{
    KovraChar* text = Text(buffer);
    if (!text || !format) return;
    va_list args;
    va_start(args, format);
    // Variable arguments cannot be passed on as "...", so this calls the va_list formatter itself
    // and repeats the null checks.
    platform::FormatWideV(text, kHostBufferUnits, format, args);
    va_end(args);
}

uint32_t UnsupportedCommand(tDeviceIdentifier, KovraChar**, uint64_t, uint8_t) { return KOVRA_UNSUPPORTED; }

}  // namespace kovra
