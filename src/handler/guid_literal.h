// GUIDs written in their registry form, "{BD341FFB-9FD1-4ED4-8159-7999D546EA8A}", and
// turned into a GUID at compile time, so that constant tables can quote them as they are
// documented. A malformed literal does not compile.
#pragma once
#include <cstdint>

#include "platform/platform.h"

namespace kovra {
namespace guid_literal_detail {

constexpr uint32_t HexDigit(char c)
{
    if (c >= '0' && c <= '9') return uint32_t(c - '0');
    if (c >= 'a' && c <= 'f') return uint32_t(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return uint32_t(c - 'A' + 10);
    throw "not a hexadecimal digit";  // reached only in constant evaluation: a compile error
}

constexpr uint32_t Hex(const char* text, int digits)
{
    uint32_t value = 0;
    for (int i = 0; i < digits; ++i) value = value * 16 + HexDigit(text[i]);
    return value;
}

}  // namespace guid_literal_detail

consteval GUID GuidLiteral(const char (&text)[39])
{
    using guid_literal_detail::Hex;
    if (text[0] != '{' || text[9] != '-' || text[14] != '-' || text[19] != '-' || text[24] != '-' || text[37] != '}')
        throw "not a GUID in braces";
    GUID g{};
    g.Data1 = Hex(text + 1, 8);
    g.Data2 = static_cast<uint16_t>(Hex(text + 10, 4));
    g.Data3 = static_cast<uint16_t>(Hex(text + 15, 4));
    g.Data4[0] = static_cast<uint8_t>(Hex(text + 20, 2));
    g.Data4[1] = static_cast<uint8_t>(Hex(text + 22, 2));
    for (int i = 0; i < 6; ++i) g.Data4[2 + i] = static_cast<uint8_t>(Hex(text + 25 + 2 * i, 2));
    return g;
}

}  // namespace kovra
