// The one text form of a GUID, "{BD341FFB-9FD1-4ED4-8159-7999D546EA8A}", written and read
// here for every product: the registry's and the machine file's form (upper case), the
// effect-property value names of the registry ("{fmtid},pid", lower case as Windows writes
// them), the answers to hosts and the trace. Reading takes hex digits in either case and
// nothing else: the braces, the dashes and 32 digits. The reader and the writer are usable
// in constant evaluation, so constant tables can quote GUIDs in this form.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/wide.h"

namespace platform {

// The characters of a GUID's text, braces included (without the terminating NUL).
inline constexpr size_t kGuidTextLength = 38;

enum class GuidCase { Upper, Lower };

namespace guid_text_detail {

template <class Char>
constexpr int HexValue(Char c)
{
    if (c >= Char('0') && c <= Char('9')) return int(c - Char('0'));
    if (c >= Char('a') && c <= Char('f')) return int(c - Char('a')) + 10;
    if (c >= Char('A') && c <= Char('F')) return int(c - Char('A')) + 10;
    return -1;
}

// The digits of the text in order, as the 16 bytes they spell (Data1, Data2 and Data3
// big-endian, as written), or false when the text is not a GUID's.
template <class Char>
constexpr bool ReadGuid(std::basic_string_view<Char> text, GUID* guid)
{
    if (text.size() != kGuidTextLength || text[0] != Char('{') || text[37] != Char('}')) return false;
    uint8_t bytes[16]{};
    size_t at = 1;
    for (int i = 0; i < 16; ++i) {
        if (at == 9 || at == 14 || at == 19 || at == 24) {
            if (text[at] != Char('-')) return false;
            ++at;
        }
        const int high = HexValue(text[at]), low = HexValue(text[at + 1]);
        if (high < 0 || low < 0) return false;
        bytes[i] = uint8_t(high * 16 + low);
        at += 2;
    }
    GUID g{};
    g.Data1 = (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | bytes[3];
    g.Data2 = uint16_t((bytes[4] << 8) | bytes[5]);
    g.Data3 = uint16_t((bytes[6] << 8) | bytes[7]);
    for (int i = 0; i < 8; ++i) g.Data4[i] = bytes[8 + i];
    *guid = g;
    return true;
}

template <class Char>
constexpr void WriteGuid(const GUID& g, Char* out, GuidCase letters)
{
    const char* digits = letters == GuidCase::Upper ? "0123456789ABCDEF" : "0123456789abcdef";
    const uint8_t bytes[16] = {uint8_t(g.Data1 >> 24), uint8_t(g.Data1 >> 16), uint8_t(g.Data1 >> 8),
                               uint8_t(g.Data1),       uint8_t(g.Data2 >> 8),  uint8_t(g.Data2),
                               uint8_t(g.Data3 >> 8),  uint8_t(g.Data3),       g.Data4[0],
                               g.Data4[1],             g.Data4[2],             g.Data4[3],
                               g.Data4[4],             g.Data4[5],             g.Data4[6],
                               g.Data4[7]};
    size_t at = 0;
    out[at++] = Char('{');
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out[at++] = Char('-');
        out[at++] = Char(digits[bytes[i] >> 4]);
        out[at++] = Char(digits[bytes[i] & 15]);
    }
    out[at++] = Char('}');
    out[at] = Char(0);
}

}  // namespace guid_text_detail

// Reads a GUID's text; false, with `guid` unchanged, for any other text.
constexpr bool ParseGuidText(std::string_view text, GUID* guid) { return guid_text_detail::ReadGuid(text, guid); }
constexpr bool ParseGuidText(WStringView text, GUID* guid) { return guid_text_detail::ReadGuid(text, guid); }

// Writes the kGuidTextLength characters of `guid` and a NUL to `out`, which holds at least
// kGuidTextLength + 1.
constexpr void WriteGuidText(const GUID& guid, char* out, GuidCase letters = GuidCase::Upper)
{
    guid_text_detail::WriteGuid(guid, out, letters);
}
constexpr void WriteGuidText(const GUID& guid, WCHAR* out, GuidCase letters = GuidCase::Upper)
{
    guid_text_detail::WriteGuid(guid, out, letters);
}

// The text of `guid`, upper case unless asked otherwise.
std::string GuidText(const GUID& guid, GuidCase letters = GuidCase::Upper);
WString WideGuidText(const GUID& guid, GuidCase letters = GuidCase::Upper);

}  // namespace platform
