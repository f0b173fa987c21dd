/*
 * Converts text between UTF-16 and UTF-8, folds the case of ASCII letters, copies wide strings,
 * and formats and parses GUIDs. ToUtf8 joins surrogate pairs into code points and hands each to
 * AppendUtf8. FromUtf8 runs the other way: DecodeUtf8 moves a cursor through the bytes and
 * AppendUtf16 splits large code points into pairs. Malformed text becomes U+FFFD on both paths, so
 * neither conversion reports an error. No state is kept between calls.
 */
#include "platform/wide.h"

#include <cstdio>
#include <cstring>

namespace platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

WCHAR FoldAscii(WCHAR unit) {
    return (unit >= 'A' && unit <= 'Z') ? static_cast<WCHAR>(unit - 'A' + 'a') : unit;
}

// The lead byte carries the length mark and the top bits, each further byte six bits more: U+20AC
// takes the three-byte branch and gives E2 82 AC. Surrogates are not checked here; ToUtf8 replaces
// them first.
void AppendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

// From 0x10000 up, the offset's upper ten bits go onto 0xD800 and the lower ten onto 0xDC00:
// U+1F600 leaves 0xF600, which gives D83D DE00.
void AppendUtf16(WString& out, char32_t code) {
    if (code < 0x10000) {
        out.push_back(static_cast<WCHAR>(code));
    } else {
        code -= 0x10000;
        out.push_back(static_cast<WCHAR>(0xD800 + (code >> 10)));
        out.push_back(static_cast<WCHAR>(0xDC00 + (code & 0x3FF)));
    }
}

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Decodes one code point at `cursor` and advances past it. A malformed sequence yields
// U+FFFD and consumes only its longest valid prefix (at least one byte), so the byte that
// broke it is decoded afresh: "E2 82 41" gives U+FFFD, 'A'.
char32_t DecodeUtf8(const unsigned char*& cursor, const unsigned char* end) {
    // Read without a bounds check, so the cursor must be before `end`, as the loop in FromUtf8
    // ensures.
    const unsigned char lead = *cursor++;
    if (lead < 0x80) return lead;

    int trailing;
    char32_t code;
    // Bounds of the second byte exclude overlong forms, surrogates and values past U+10FFFF.
    unsigned char second_min = 0x80, second_max = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        trailing = 1;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        trailing = 2;
        code = lead & 0x0F;
        if (lead == 0xE0) second_min = 0xA0;
        if (lead == 0xED) second_max = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        trailing = 3;
        code = lead & 0x07;
        if (lead == 0xF0) second_min = 0x90;
        if (lead == 0xF4) second_max = 0x8F;
    } else {
        // Reached by stray continuation bytes (80 to BF), by C0 and C1, which could only begin
        // overlong forms, and by F5 and above.
        return kReplacement;
    }

    for (int i = 0; i < trailing; ++i) {
        if (cursor == end) return kReplacement;
        const unsigned char byte = *cursor;
        const bool valid = i == 0 ? (byte >= second_min && byte <= second_max) : IsContinuation(byte);
        if (!valid) return kReplacement;
        code = (code << 6) | (byte & 0x3F);
        ++cursor;
    }
    return code;
}

}  // namespace

size_t WideLength(const WCHAR* text) {
    if (text == nullptr) return 0;
    size_t length = 0;
    while (text[length] != 0) ++length;
    return length;
}

bool WideEqualsNoCase(WStringView a, WStringView b) {
    // The loop indexes `b` by the size of `a`, so unequal lengths must leave here.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    }
    return true;
}

void WideToLowerAscii(WString& text) {
    for (WCHAR& unit : text) unit = FoldAscii(unit);
}

WString WideLoweredAscii(WStringView text) {
    WString lowered(text);
    WideToLowerAscii(lowered);
    return lowered;
}

WCHAR* WideDuplicate(const WCHAR* text) {
    if (text == nullptr) return nullptr;
    const size_t length = WideLength(text);
    // One unit more than the length, so that the copy below takes the terminator along. The caller
    // frees it with delete[].
    WCHAR* copy = new WCHAR[length + 1];
    std::memcpy(copy, text, (length + 1) * sizeof(WCHAR));
    return copy;
}

std::string ToUtf8(WStringView text) {
    std::string out;
    // Only a starting size: a unit outside ASCII takes two or three bytes, and the string then
    // grows.
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t unit = static_cast<char16_t>(text[i]);
        if (IsHighSurrogate(unit)) {
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra step of `i`
            // keeps the low half from being read again as unpaired; a high surrogate at the very
            // end fails the size test.
            if (i + 1 < text.size() && IsLowSurrogate(static_cast<char16_t>(text[i + 1]))) {
                const char32_t low = static_cast<char16_t>(text[i + 1]);
                unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            } else {
                unit = kReplacement;
            }
        } else if (IsLowSurrogate(unit)) {
            unit = kReplacement;
        }
        AppendUtf8(out, unit);
    }
    return out;
}

WString FromUtf8(std::string_view text) {
    WString out;
    // Enough for the whole result: no byte yields more than one unit, and four-byte sequences
    // yield two.
    out.reserve(text.size());
    const unsigned char* cursor = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char* const end = cursor + text.size();
    while (cursor < end) AppendUtf16(out, DecodeUtf8(cursor, end));
    return out;
}

std::string GuidText(const GUID& g)
{
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", unsigned(g.Data1),
                  unsigned(g.Data2), unsigned(g.Data3), g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4],
                  g.Data4[5], g.Data4[6], g.Data4[7]);
    return text;
}

bool ParseGuidText(std::string_view text, GUID* guid)
{
    if (text.size() != 38 || text[0] != '{' || text[37] != '}') return false;
    // The digits of the text in order, two a byte: Data1, Data2, Data3, then Data4's eight.
    uint8_t bytes[16];
    size_t at = 1;
    for (uint8_t& byte : bytes) {
        // Each group has an even number of digits, so a dash can only come before a whole byte.
        // After sixteen bytes and four dashes `at` is 37, the closing brace checked above.
        if (at == 9 || at == 14 || at == 19 || at == 24) {
            if (text[at] != '-') return false;
            ++at;
        }
        int digits[2];
        for (int& d : digits) {
            const char c = text[at++];
            d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (d < 0) return false;
        }
        byte = static_cast<uint8_t>(digits[0] << 4 | digits[1]);
    }
    // Filled only once all digits have passed, so `*guid` is untouched when the text is rejected.
    // The shifts make the result independent of the machine's byte order.
    GUID g{};
    g.Data1 = uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
    g.Data2 = static_cast<uint16_t>(bytes[4] << 8 | bytes[5]);
    g.Data3 = static_cast<uint16_t>(bytes[6] << 8 | bytes[7]);
    for (int i = 0; i < 8; ++i) g.Data4[i] = bytes[8 + i];
    *guid = g;
    return true;
}

}  // namespace platform
