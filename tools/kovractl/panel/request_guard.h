// What every request to the panel must pass before it reaches the API: the server's own
// Host (no DNS rebinding), no foreign Origin (no cross-site requests), and for the API the
// per-run token. Plus the small parsers of request text the API validates with.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace kovractl::panel {

// A random token of 32 hexadecimal digits from the system's random source.
std::string NewToken();

// True when `a` equals `b`, in a time that depends on the lengths only.
bool SameSecret(std::string_view a, std::string_view b);

struct Guard {
    uint16_t port = 0;   // the port the server listens on
    std::string token;

    // The Host header names this server: "127.0.0.1:PORT" or "localhost:PORT".
    bool HostAllowed(std::string_view host) const;
    // No Origin header, or "http://127.0.0.1:PORT" / "http://localhost:PORT".
    bool OriginAllowed(std::optional<std::string_view> origin) const;
    // The token of the X-Kovra-Token header, else of the query's "token".
    bool TokenAllowed(std::optional<std::string_view> header, const std::map<std::string, std::string>& query) const;
};

// Splits "/api/device?device=render%3A0&x=1" into the path and its decoded query; false for
// a malformed escape or a target that is not a path.
bool SplitTarget(std::string_view target, std::string* path, std::map<std::string, std::string>* query);

// A device word: "render:N" or "capture:N" with N a decimal number below 2^32.
struct DeviceWord {
    uint32_t flow = 0;
    uint32_t id = 0;
};
std::optional<DeviceWord> ParseDeviceWord(std::string_view text);

}  // namespace kovractl::panel
