/*
 * Decides whether a request may reach the API and splits its target into parts. The guard's checks
 * compare Host, Origin and token with the port and token it currently holds. SplitTarget supplies
 * the decoded query map in which TokenAllowed looks for a token, and ParseDeviceWord turns a
 * device text into flow and index.
 */
#include "request_guard.h"

#include <random>

namespace kovractl::panel {

// Four random words of eight hex digits each give 32 characters. Digits come out lowest first, so
// 0x0000001A is written "a1000000".
std::string NewToken()
{
    static const char kDigits[] = "0123456789abcdef";
    std::random_device source;
    std::string token;
    for (int i = 0; i < 4; ++i) {
        uint32_t word = source();
        for (int j = 0; j < 8; ++j, word >>= 4) token.push_back(kDigits[word & 0xF]);
    }
    return token;
}

// Differences are gathered over the whole length instead of returning at the first one, so the
// time taken does not tell where equal-length texts differ.
bool SameSecret(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    unsigned char differ = 0;
    for (size_t i = 0; i < a.size(); ++i) differ |= static_cast<unsigned char>(a[i] ^ b[i]);
    return differ == 0;
}

// The match is exact and includes the port: with port 8080, "localhost:8080" passes and a bare
// "localhost" does not.
bool Guard::HostAllowed(std::string_view host) const
{
    const std::string port_ = ":" + std::to_string(port);
    return host == "127.0.0.1" + port_ || host == "localhost" + port_;
}

bool Guard::OriginAllowed(std::optional<std::string_view> origin) const
{
    // A request without an Origin header passes here; one that is present must match exactly,
    // scheme included.
    if (!origin) return true;
    const std::string port_ = ":" + std::to_string(port);
    return *origin == "http://127.0.0.1" + port_ || *origin == "http://localhost" + port_;
}

bool Guard::TokenAllowed(std::optional<std::string_view> header, const std::map<std::string, std::string>& query) const
{
    // Until a token is set everything is refused; otherwise an empty header would equal the empty
    // token.
    if (token.empty()) return false;
    // A header, when present, decides alone: a wrong one is not rescued by a correct query token.
    if (header) return SameSecret(*header, token);
    auto it = query.find("token");
    return it != query.end() && SameSecret(it->second, token);
}

namespace {

int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool Decode(std::string_view text, std::string* out)
{
    out->clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out->push_back(' ');
        } else if (text[i] == '%') {
            // Both digits must exist: "%4" is refused, while "%41" gives 4 * 16 + 1 = 65, 'A'.
            if (i + 2 >= text.size()) return false;
            const int high = HexValue(text[i + 1]), low = HexValue(text[i + 2]);
            if (high < 0 || low < 0) return false;
            out->push_back(static_cast<char>(high * 16 + low));
            i += 2;
        } else {
            out->push_back(text[i]);
        }
    }
    return true;
}

}  // namespace

// On false, the outputs may be partly filled and must not be used.
bool SplitTarget(std::string_view target, std::string* path, std::map<std::string, std::string>* query)
{
    query->clear();
    if (target.empty() || target[0] != '/') return false;
    const size_t mark = target.find('?');
    if (!Decode(target.substr(0, mark), path)) return false;
    if (path->find('\0') != std::string::npos) return false;
    if (mark == std::string_view::npos) return true;
    std::string_view rest = target.substr(mark + 1);
    while (!rest.empty()) {
        const size_t amp = rest.find('&');
        // Pairs are cut before decoding, so an encoded "%26" or "%3D" stays part of its key or
        // value. A key without '=' gets an empty value, and a repeated key keeps its last one.
        std::string_view pair = rest.substr(0, amp);
        rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
        if (pair.empty()) continue;
        const size_t eq = pair.find('=');
        std::string key, value;
        if (!Decode(pair.substr(0, eq), &key)) return false;
        if (eq != std::string_view::npos && !Decode(pair.substr(eq + 1), &value)) return false;
        (*query)[key] = value;
    }
    return true;
}

std::optional<DeviceWord> ParseDeviceWord(std::string_view text)
{
    static const struct {
        std::string_view prefix;
        uint32_t flow;
    } kFlows[] = {{"render:", 0}, {"capture:", 1}};
    for (const auto& f : kFlows) {
        if (text.substr(0, f.prefix.size()) != f.prefix) continue;
        std::string_view digits = text.substr(f.prefix.size());
        // Ten digits suffice for 4294967295 and cannot overflow the 64-bit sum; the later check
        // refuses 4294967296.
        if (digits.empty() || digits.size() > 10) return std::nullopt;
        uint64_t value = 0;
        for (char c : digits) {
            if (c < '0' || c > '9') return std::nullopt;
            value = value * 10 + uint64_t(c - '0');
        }
        if (value > 0xFFFFFFFFu) return std::nullopt;
        return DeviceWord{f.flow, uint32_t(value)};
    }
    return std::nullopt;
}

}  // namespace kovractl::panel
