#include "handler/handler_kit.h"

#include <cstdarg>

namespace kovra {
namespace {

KovraChar* Text(KovraChar** buffer) { return buffer ? *buffer : nullptr; }

}  // namespace

int WriteResultText(KovraChar* buffer, size_t capacity, const WCHAR* format, ...)
{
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
    platform::FormatWideV(text, kHostBufferUnits, format, args);
    va_end(args);
}

uint32_t UnsupportedCommand(tDeviceIdentifier, KovraChar**, uint64_t, uint8_t) { return KOVRA_UNSUPPORTED; }

}  // namespace kovra
