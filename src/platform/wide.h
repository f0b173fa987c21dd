// UTF-16 text helpers. The library's text is UTF-16 on both builds: WCHAR is wchar_t on
// Windows and char16_t elsewhere, and WIDE("...") makes a literal of that type.
#pragma once
#include <string>
#include <string_view>

#ifdef _WIN32
#include <windows.h>
#define KOVRA_WIDEN2(x) L##x
#else
#include "platform/sdk_types.h"
#define KOVRA_WIDEN2(x) u##x
#endif
#define WIDE(x) KOVRA_WIDEN2(x)

namespace platform {

using WString = std::basic_string<WCHAR>;
using WStringView = std::basic_string_view<WCHAR>;

// Length of a NUL-terminated UTF-16 text; 0 for null.
size_t WideLength(const WCHAR* text);

// Ordinal comparison ignoring the case of ASCII letters, as the library compares
// names that Windows gives in any case ("Stereo Mix", "stereo mix").
bool WideEqualsNoCase(WStringView a, WStringView b);

// Lower-cases ASCII letters in place; WideLoweredAscii gives a lower-cased copy.
void WideToLowerAscii(WString& text);
WString WideLoweredAscii(WStringView text);

// A new heap copy (operator new[]) of a NUL-terminated text, or null for null.
WCHAR* WideDuplicate(const WCHAR* text);

// Conversions between UTF-16 and UTF-8 (unpaired surrogates become U+FFFD).
std::string ToUtf8(WStringView text);
WString FromUtf8(std::string_view text);

// A GUID as "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case: the registry's and the
// machine file's form.
std::string GuidText(const GUID& guid);
// The same form read back (hex digits of either case); false for any other text.
bool ParseGuidText(std::string_view text, GUID* guid);

}  // namespace platform
