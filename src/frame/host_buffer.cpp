/*
 * Formats bounded text into the host's buffer and supplies the shared refusal for unsupported
 * commands.
 */
#include "frame/host_buffer.h"

#include <cstdarg>

namespace kovra {

int WriteResultText(KovraChar* buffer, size_t capacity, const WCHAR* format, ...)
{
    // Returning before va_start means no va_end is owed here.
    if (!buffer || capacity == 0 || !format) return -1;
    va_list args;
    va_start(args, format);
    size_t written = platform::FormatWideV(buffer, capacity, format, args);
    va_end(args);
    return static_cast<int>(written);
}

uint32_t UnsupportedCommand(tDeviceIdentifier, KovraChar**, uint64_t, uint8_t) { return KOVRA_UNSUPPORTED; }

}  // namespace kovra
