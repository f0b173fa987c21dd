// Text and numbers as the verbs read and write them: the library's UTF-16 and UTF-8, the
// typed form of a driver's answer, numbers read whole.
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "commands.h"

namespace kovractl {

std::string Narrow(const KovraChar* text, size_t length)
{
    std::string out;
    auto put = [&out](uint32_t c) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    };
    for (size_t i = 0; i < length; ++i) {
        const uint32_t unit = static_cast<uint16_t>(text[i]);
        if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < length && static_cast<uint16_t>(text[i + 1]) >= 0xDC00 &&
            static_cast<uint16_t>(text[i + 1]) < 0xE000) {
            put(0x10000 + ((unit - 0xD800) << 10) + (static_cast<uint16_t>(text[++i]) - 0xDC00));
        } else if (unit >= 0xD800 && unit < 0xE000) {
            put(0xFFFD);
        } else {
            put(unit);
        }
    }
    return out;
}

std::string Narrow(const KovraChar* text)
{
    size_t length = 0;
    while (text && text[length]) ++length;
    return Narrow(text, length);
}

KovraString KovraText(const std::string& text)
{
    KovraString out;
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const size_t extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 9;
        uint32_t code = 0xFFFD;  // a byte that starts no sequence, or a sequence cut short
        size_t used = 1;
        if (extra == 0) {
            code = c;
        } else if (extra != 9 && i + extra < text.size()) {
            uint32_t value = c & (0x3Fu >> extra);
            bool good = true;
            for (size_t k = 1; good && k <= extra; ++k) {
                const unsigned char b = static_cast<unsigned char>(text[i + k]);
                good = (b & 0xC0) == 0x80;
                value = (value << 6) | (b & 0x3F);
            }
            if (good) {
                code = value;
                used = 1 + extra;
            }
        }
        i += used;
        if (code >= 0x10000) {
            code -= 0x10000;
            out.push_back(static_cast<KovraChar>(0xD800 + (code >> 10)));
            out.push_back(static_cast<KovraChar>(0xDC00 + (code & 0x3FF)));
        } else {
            out.push_back(static_cast<KovraChar>(code));
        }
    }
    return out;
}

Json TypedText(const std::string& text)
{
    uint64_t n = 0;
    if (ParseNumber(text, &n)) return n;
    if (!text.empty() && text[0] == '-' && ParseNumber(text.substr(1), &n)) return -static_cast<int64_t>(n);
    char* end = nullptr;
    const double d = std::strtod(text.c_str(), &end);
    if (!text.empty() && end && *end == 0 && !std::isspace(static_cast<unsigned char>(text[0])) &&
        text.find_first_of("xXnN") == std::string::npos)
        return d;
    return text;
}

bool ParseNumber(const std::string& text, uint64_t* out)
{
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) return false;
    char* end = nullptr;
    errno = 0;
    *out = std::strtoull(text.c_str(), &end, 0);
    return end && *end == 0 && errno == 0;
}

bool ParseU32(const std::string& text, uint32_t* out)
{
    uint64_t n = 0;
    if (!ParseNumber(text, &n) || n > 0xFFFFFFFFu) return false;
    *out = static_cast<uint32_t>(n);
    return true;
}

bool ParseFloat(const std::string& text, float* out)
{
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0])) ||
        text.find_first_of("xXnNiI") != std::string::npos)
        return false;
    char* end = nullptr;
    *out = std::strtof(text.c_str(), &end);
    return end && *end == 0;
}

}  // namespace kovractl
