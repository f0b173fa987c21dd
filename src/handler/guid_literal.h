// GUIDs written in their registry form, "{BD341FFB-9FD1-4ED4-8159-7999D546EA8A}", and
// turned into a GUID at compile time, so that constant tables can quote them as they are
// documented (the text kit's reader, run by the compiler). A malformed literal does not
// compile.
#pragma once
#include <string_view>

#include "platform/platform.h"

namespace kovra {

consteval GUID GuidLiteral(const char (&text)[platform::kGuidTextLength + 1])
{
    GUID g{};
    // Reached only in constant evaluation: a malformed literal is a compile error.
    if (!platform::ParseGuidText(std::string_view(text, platform::kGuidTextLength), &g)) throw "not a GUID's text";
    return g;
}

}  // namespace kovra
