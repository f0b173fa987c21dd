// The library's wide formatted scan: reads fields out of a UTF-16 text as the Windows
// wide-character scanf family does, for the conversions the library uses:
//   %x %X  a hexadecimal number (optional sign and 0x prefix) into a uint32_t*
//   %u     a decimal number into a uint32_t*
//   %d %i  a decimal number into an int32_t* (%i also takes 0x... and 0... prefixes)
//   %%     a literal percent sign
// with an optional width (%4x) and the assignment-suppressing * (%*x). Numeric
// conversions skip leading white space; white space in the pattern matches any amount of
// white space (also none); every other pattern character must match itself exactly.
// Numbers wider than 32 bits keep their low 32 bits. Example:
//   uint32_t ven = 0, dev = 0;
//   ScanWide(WIDE("pci\\ven_8086&dev_a170"), WIDE("pci\\ven_%x&dev_%x"), &ven, &dev);  // 2
#pragma once
#include <cstdarg>
#include "platform/wide.h"

namespace platform {

// The number of fields assigned; -1 when the text ends before the first conversion is
// reached (as scanf's EOF). A conversion that finds no number ends the scan.
int ScanWideV(const WCHAR* text, const WCHAR* pattern, va_list args);
int ScanWide(const WCHAR* text, const WCHAR* pattern, ...);

}  // namespace platform
