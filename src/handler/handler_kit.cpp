/*
 * Turns a handler's result into bounded wide text in the host's buffer. The fixed-form answers go
 * through WriteResultText with the full buffer capacity and leave the check for a missing buffer
 * to it; AnswerText formats directly.
 */
#include "handler/handler_kit.h"

#include <cstdarg>

namespace kovra {
namespace {

KovraChar* Text(KovraChar** buffer) { return buffer ? *buffer : nullptr; }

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
    WriteResultText(Text(buffer), kHostBufferUnits, WIDE("%f"), value);
}

void AnswerGuid(KovraChar** buffer, const GUID& g)
{
    WriteResultText(Text(buffer), kHostBufferUnits,
                    WIDE("{%08lX-%04hX-%04hX-%02hhX%02hhX-%02hhX%02hhX%02hhX%02hhX%02hhX%02hhX}"),
                    g.Data1, g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2],
                    g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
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
