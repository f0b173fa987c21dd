// What the driver-channel commands share: the set flag and the text answer written
// into the host's buffer (512 wide characters at most; nothing for a null buffer).
#pragma once
#include <cstdarg>
#include <cstdint>

#include "kovra.h"
#include "platform/platform.h"

namespace kovra::driver_answer {

// The host buffer's size in wide characters.
inline constexpr size_t kAnswerCapacity = KOVRA_BUFFER_UNITS;

// The set flag: 1 sets, anything else gets.
inline bool IsSet(uint8_t flag) { return flag == KOVRA_FLAG_SET; }

inline void WriteAnswer(KovraChar** buffer, const WCHAR* format, ...)
{
    if (!buffer || !*buffer) return;
    va_list args;
    va_start(args, format);
    platform::FormatWideV(reinterpret_cast<WCHAR*>(*buffer), kAnswerCapacity, format, args);
    va_end(args);
}

}  // namespace kovra::driver_answer
