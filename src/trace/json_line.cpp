/*
 * Builds one JSON document by appending to a single string, with no tree behind it. Each key and
 * value first passes through Separate, which works out from the shared nesting state whether a
 * comma is due. Callers keep the order: Open, then a Key and one value for each member, then
 * Close. String and Wide escape what they copy, while keys go in as they are and so must hold no
 * quote or backslash.
 */
#include "trace/json_line.h"

#include <cmath>
#include <cstdio>

namespace kovra::trace {
namespace {

const char kHexDigits[] = "0123456789abcdef";

// The lead byte carries the length and the top bits, each further byte six more bits. 0x20AC takes
// the third branch and becomes E2 82 AC. Surrogates are not checked here; Wide has replaced them
// by then.
void AppendUtf8(std::string& out, uint32_t c)
{
    if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        out.push_back(char(0xC0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(char(0xE0 | (c >> 12)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (c >> 18)));
        out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
}

// One character of a string value, escaped where JSON requires it.
void AppendEscaped(std::string& out, uint32_t c)
{
    switch (c) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    default: break;
    }
    if (c < 0x20 || c == 0x7F) {
        out += "\\u00";
        out.push_back(kHexDigits[(c >> 4) & 0xF]);
        out.push_back(kHexDigits[c & 0xF]);
        return;
    }
    AppendUtf8(out, c);
}

}  // namespace

// A value right after its key takes no comma and only clears the flag, since Key has already
// counted the member. Two members therefore get one comma, from the second Key.
void JsonLine::Separate()
{
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (depth_ > 0 && hasMember_[depth_ - 1]) text_.push_back(',');
    if (depth_ > 0) hasMember_[depth_ - 1] = true;
}

JsonLine& JsonLine::Open()
{
    Separate();
    text_.push_back('{');
    // An earlier object at this depth may have left the slot true, and this one would then begin
    // with a comma. Clear relies on this reset too.
    if (depth_ < sizeof hasMember_) hasMember_[depth_] = false;
    ++depth_;
    return *this;
}

JsonLine& JsonLine::Close()
{
    text_.push_back('}');
    if (depth_ > 0) --depth_;
    return *this;
}

JsonLine& JsonLine::Key(const char* key)
{
    Separate();
    text_.push_back('"');
    text_ += key;
    text_ += "\":";
    afterKey_ = true;
    return *this;
}

JsonLine& JsonLine::String(std::string_view utf8)
{
    Separate();
    text_.push_back('"');
    // The text is the library's own (names, versions, paths it converted): valid UTF-8.
    for (unsigned char c : utf8) {
        if (c >= 0x80)
            text_.push_back(char(c));
        else
            AppendEscaped(text_, c);
    }
    text_.push_back('"');
    return *this;
}

JsonLine& JsonLine::Wide(const WCHAR* text, size_t maxUnits)
{
    Separate();
    text_.push_back('"');
    for (size_t i = 0; text && i < maxUnits && text[i]; ++i) {
        uint32_t c = uint16_t(text[i]);
        // A high surrogate cut off from its partner by maxUnits becomes U+FFFD. D83D DE00 gives
        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and the extra step of i skips the second unit.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < maxUnits && uint16_t(text[i + 1]) >= 0xDC00 &&
            uint16_t(text[i + 1]) <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (uint16_t(text[i + 1]) - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        AppendEscaped(text_, c);
    }
    text_.push_back('"');
    return *this;
}

JsonLine& JsonLine::Unsigned(uint64_t value)
{
    Separate();
    char digits[24];
    std::snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(value));
    text_ += digits;
    return *this;
}

JsonLine& JsonLine::Signed(int64_t value)
{
    Separate();
    char digits[24];
    std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(value));
    text_ += digits;
    return *this;
}

JsonLine& JsonLine::Real(double value)
{
    // Must come before Separate, because Null calls it too; a second call would put a comma
    // between key and value.
    if (!std::isfinite(value)) return Null();  // JSON has no NaN or infinity
    Separate();
    char digits[40];
    // Nine significant digits are enough to restore any 32-bit float exactly.
    std::snprintf(digits, sizeof digits, "%.9g", value);
    text_ += digits;
    return *this;
}

JsonLine& JsonLine::Bool(bool value)
{
    Separate();
    text_ += value ? "true" : "false";
    return *this;
}

JsonLine& JsonLine::Null()
{
    Separate();
    text_ += "null";
    return *this;
}

JsonLine& JsonLine::CodeText(uint32_t code)
{
    char digits[16];
    std::snprintf(digits, sizeof digits, "0x%08x", static_cast<unsigned>(code));
    return String(digits);
}

JsonLine& JsonLine::Hex(const void* bytes, size_t count)
{
    Separate();
    text_.push_back('"');
    const auto* at = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < count; ++i) {
        text_.push_back(kHexDigits[at[i] >> 4]);
        text_.push_back(kHexDigits[at[i] & 0xF]);
    }
    text_.push_back('"');
    return *this;
}

JsonLine& JsonLine::Guid(const GUID& guid) { return String(platform::GuidText(guid)); }

void JsonLine::Clear()
{
    text_.clear();
    depth_ = 0;
    afterKey_ = false;
}

}  // namespace kovra::trace
