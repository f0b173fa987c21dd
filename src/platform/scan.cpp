/*
 * Matches a text against a pattern in one forward pass, with one position in each. ScanWide only
 * wraps its variable arguments and hands them to ScanWideV, which walks the pattern and calls
 * ReadNumber for each conversion. ReadNumber moves the text position only on success, and a
 * destination is taken from the argument list only after that, so outputs past the stopping point
 * keep their earlier values.
 */
#include "platform/scan.h"

#include <cstdint>

namespace platform {
namespace {

// The terminating zero is not a space, so the skipping loops stop at the end of the text.
bool IsSpace(WCHAR c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f'; }

int DigitValue(WCHAR c)
{
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    // Larger than every base in use, so the single test against the base rejects non-digits and
    // digits too large for it, such as 8 in octal.
    return 99;
}

// Reads one number of `base` (0: decided by the prefix, as %i) from `*at`, reading at most
// `width` characters (0: no limit). False when no digit was found.
bool ReadNumber(const WCHAR** at, int base, size_t width, uint32_t* out)
{
    const WCHAR* p = *at;
    // The sign and the 0x prefix count against the width: %4x on "0x1F3" reads 0x1F and leaves the
    // "3".
    size_t left = width ? width : SIZE_MAX;
    bool negative = false;
    if (left && (*p == u'+' || *p == u'-')) {
        negative = *p == u'-';
        ++p;
        --left;
    }
    // The prefix counts only with a hex digit after it; "0xg" reads as 0 and leaves "xg".
    auto hexPrefix = [&] { return left >= 3 && p[0] == u'0' && (p[1] == u'x' || p[1] == u'X') && DigitValue(p[2]) < 16; };
    if (base == 16 && hexPrefix()) {
        p += 2;
        left -= 2;
    } else if (base == 0) {
        if (hexPrefix()) {
            base = 16;
            p += 2;
            left -= 2;
        } else {
            // The leading 0 is not skipped, so a lone "0" still has a digit; "010" gives 8.
            base = (left && p[0] == u'0') ? 8 : 10;
        }
    }
    uint32_t value = 0;
    const WCHAR* digits = p;
    while (left && *p && DigitValue(*p) < base) {
        value = value * static_cast<uint32_t>(base) + static_cast<uint32_t>(DigitValue(*p));
        ++p;
        --left;
    }
    // A lone sign ends here too, with the caller's position unmoved.
    if (p == digits) return false;
    *out = negative ? 0u - value : value;
    *at = p;
    return true;
}

}  // namespace

int ScanWideV(const WCHAR* text, const WCHAR* pattern, va_list args)
{
    if (!text || !pattern) return -1;
    const WCHAR* at = text;
    int assigned = 0;
    bool converted = false;  // a conversion was reached
    for (const WCHAR* f = pattern; *f; ++f) {
        if (IsSpace(*f)) {
            while (IsSpace(*at)) ++at;
            continue;
        }
        if (*f != u'%' || f[1] == u'%') {
            if (*f == u'%') ++f;  // %% matches one percent sign
            // An exhausted text gives -1 only before any conversion; after a suppressed one it
            // gives 0.
            if (*at == 0) return converted || assigned ? assigned : -1;
            if (*at != *f) return assigned;
            ++at;
            continue;
        }
        ++f;
        bool suppress = false;
        if (*f == u'*') {
            suppress = true;
            ++f;
        }
        size_t width = 0;
        while (*f >= u'0' && *f <= u'9') width = width * 10 + static_cast<size_t>(*f++ - u'0');
        int base;
        switch (*f) {
        case u'x':
        case u'X': base = 16; break;
        case u'u':
        case u'd': base = 10; break;
        case u'i': base = 0; break;
        default: return assigned;  // not a conversion of this scanner
        }
        while (IsSpace(*at)) ++at;
        if (*at == 0) return converted || assigned ? assigned : -1;
        converted = true;
        uint32_t value = 0;
        if (!ReadNumber(&at, base, width, &value)) return assigned;
        // A suppressed field consumes text but neither an argument nor a place in the count.
        if (suppress) continue;
        if (*f == u'd' || *f == u'i')
            *va_arg(args, int32_t*) = static_cast<int32_t>(value);
        else
            *va_arg(args, uint32_t*) = value;
        ++assigned;
    }
    return assigned;
}

int ScanWide(const WCHAR* text, const WCHAR* pattern, ...)
{
    va_list args;
    va_start(args, pattern);
    int result = ScanWideV(text, pattern, args);
    va_end(args);
    return result;
}

}  // namespace platform
