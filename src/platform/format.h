// The library's one printf-style formatter for UTF-16 text. Every formatted text the
// library writes (log lines, results written into the host's buffer) goes through it, so
// both builds produce the same bytes. Conversions follow the Windows wide-character
// printf family:
//   %d %i %u %x %X %o %c %s %S %p %f %F %e %E %g %G %%
//   flags - + space # 0, width and precision (also as *), length h, l, ll, I64, I32, I, z
//   %s and %ls take a UTF-16 text, %S and %hs a narrow (UTF-8) text, null prints "(null)";
//   l is 32-bit as on Windows, ll/I64 64-bit, I/z pointer-sized; %p prints 16 hex digits.
// Unknown conversions are copied through literally.
#pragma once
#include <cstdarg>
#include <cstddef>
#include "platform/wide.h"

namespace platform {

// Formats into `out`, which holds `capacity` WCHARs, truncating so that the result always
// ends in NUL (when capacity > 0). Returns the number of WCHARs written, without the NUL.
size_t FormatWideV(WCHAR* out, size_t capacity, const WCHAR* format, va_list args);
size_t FormatWide(WCHAR* out, size_t capacity, const WCHAR* format, ...);

// Formats without a length limit.
WString FormatWideStringV(const WCHAR* format, va_list args);
WString FormatWideString(const WCHAR* format, ...);

// Reads a number back as wide scanf's "%f" does: leading white space is skipped, then the
// longest prefix that forms a decimal number (sign, digits, point, exponent) or inf,
// infinity, nan is converted to the nearest float; what follows is ignored. Returns 1 when
// a number was read, 0 when the text does not start with one (`*value` is then unchanged)
// and -1 when the text is null or holds nothing but white space, as scanf's EOF.
//   float f; ScanWideFloat(WIDE("-34.500000"), &f);   // 1, f == -34.5f
int ScanWideFloat(const WCHAR* text, float* value);

}  // namespace platform
