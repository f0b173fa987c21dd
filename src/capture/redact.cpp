/*
 * Replaces the identifying parts of device ids with numbered placeholders, leaving the rest of the
 * text as it was. Id cuts the text into segments, tests the shape of each one and passes those
 * that match to Placeholder, which remembers what it gave out. That memory belongs to the Redactor
 * object, so ids agree with each other only when one object handles the whole capture.
 */
#include "capture/redact.h"

#include <cctype>
#include <cstdio>

namespace kovra::capture {
namespace {

std::string Lower(std::string text)
{
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A PnP instance segment: three or more hex fields joined by '&' ("4&2f1a6a5a&0&0001").
bool IsInstanceSegment(const std::string& token)
{
    // Starts at one because n separators divide n + 1 fields: the three '&' of "4&2f1a6a5a&0&0001"
    // give four.
    int fields = 1;
    bool inField = false;
    for (char c : token) {
        if (c == '&') {
            // An empty field, as in "4&&0", is refused here; a trailing '&' is caught by the final
            // test of inField.
            if (!inField) return false;
            ++fields;
            inField = false;
        } else if (std::isxdigit(static_cast<unsigned char>(c))) {
            inField = true;
        } else {
            return false;
        }
    }
    return inField && fields >= 3;
}

// A serial number: eight or more letters and digits with at least one digit and one letter
// (hardware ids carry '_' and '&', names carry no digits).
bool IsSerialSegment(const std::string& token)
{
    if (token.size() < 8) return false;
    bool digit = false, letter = false;
    for (char c : token) {
        if (std::isdigit(static_cast<unsigned char>(c))) digit = true;
        else if (std::isalpha(static_cast<unsigned char>(c))) letter = true;
        else return false;
    }
    return digit && letter;
}

bool HasLower(const std::string& text)
{
    for (char c : text)
        if (std::islower(static_cast<unsigned char>(c))) return true;
    return false;
}

std::string Upper(std::string text)
{
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

std::string Redactor::Placeholder(const std::string& segment, const char* kind)
{
    // The key ignores case, so an upper-case instance id and the lower-case path of the same
    // device share an entry.
    std::string key = std::string(kind) + ":" + Lower(segment);
    auto found = seen_.find(key);
    if (found == seen_.end()) {
        char text[64];
        // One counter serves all kinds: if a GUID takes 1, an instance segment met next becomes
        // "0&00000002&0&0000".
        int n = ++next_;
        if (std::string(kind) == "guid")
            std::snprintf(text, sizeof text, "{00000000-0000-0000-0000-%012x}", n);
        else if (std::string(kind) == "instance")
            std::snprintf(text, sizeof text, "0&%08x&0&0000", n);
        else
            std::snprintf(text, sizeof text, "serial%08x", n);
        found = seen_.emplace(key, text).first;
    }
    // Letters that are all upper case get an upper-case placeholder, such as "SERIAL00000001";
    // otherwise it stays in lower case.
    return HasLower(segment) || segment.find_first_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ") ==
                                    std::string::npos
               ? found->second
               : Upper(found->second);
}

std::string Redactor::Id(const std::string& text)
{
    // An endpoint id, {0.0.0.00000000}.{guid}: the GUID is the endpoint's own.
    if (text.size() == 55 && text[0] == '{' && text.compare(15, 3, "}.{") == 0 && text.back() == '}')
        return text.substr(0, 17) + Placeholder(text.substr(17), "guid");
    std::string out;
    size_t start = 0;
    // A trailing separator leaves one last empty segment, which matches neither shape and adds
    // nothing.
    while (start <= text.size()) {
        size_t end = text.find_first_of("#\\", start);
        if (end == std::string::npos) end = text.size();
        std::string token = text.substr(start, end - start);
        if (IsInstanceSegment(token)) out += Placeholder(token, "instance");
        else if (IsSerialSegment(token)) out += Placeholder(token, "serial");
        else out += token;
        if (end < text.size()) out += text[end];
        start = end + 1;
    }
    return out;
}

}  // namespace kovra::capture
