#include "host/arguments.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace kovra::host {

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

uint64_t LongestWaitSeconds(std::chrono::steady_clock::time_point now)
{
    const auto room = std::chrono::steady_clock::time_point::max() - now;
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(room).count());
}

bool DeadlineAfter(uint64_t seconds, std::chrono::steady_clock::time_point now,
                   std::chrono::steady_clock::time_point* deadline)
{
    if (seconds > LongestWaitSeconds(now)) return false;
    *deadline = now + std::chrono::seconds(static_cast<std::chrono::seconds::rep>(seconds));
    return true;
}

}  // namespace kovra::host
