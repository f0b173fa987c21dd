/*
 * Swaps identifying strings in a machine description for numbered placeholders, in two passes. The
 * learning pass picks out parts of ids by position and shape, and names by the folder before them;
 * each find goes through the private Learn into seen_, keyed in lower case, with next_ supplying
 * the number. The applying pass rewrites text from seen_ and changes nothing in it, so learning
 * has to come first. RedactMachine runs both over one file, and FromMapping restores the state for
 * another.
 */
#include "capture/redact.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace kovra::capture {
namespace {

using nlohmann::json;

// Works byte by byte, so the result is as long as the input; LearnNames and Apply use offsets
// found in the lowered copy on the original text. The cast keeps UTF-8 bytes above 127 from
// reaching tolower as negative values, which is undefined.
std::string Lower(std::string text)
{
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string Upper(std::string text)
{
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// A PnP instance segment: three or more hex fields joined by '&' ("4&2f1a6a5a&0&0001").
bool IsInstanceSegment(const std::string& token)
{
    // Counting starts at one because each '&' opens a further field: "4&2f1a6a5a&0&0001" ends with
    // four and passes, "ab&cd" has two and fails. An empty field fails through inField, also at
    // either end.
    int fields = 1;
    bool inField = false;
    for (char c : token) {
        if (c == '&') {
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

// The body of a GUID, "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx".
bool IsGuidBody(const std::string& text)
{
    if (text.size() != 36) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
    }
    return true;
}

// Characters that continue a word of an id: an identifier is replaced only where it stands
// between other characters (or at an end), never inside a longer word.
bool InWord(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '&' || c == '-'; }

// Keeps empty tokens, so positions stay meaningful: "a##b" split at '#' gives "a", "" and "b".
// LearnId counts on this when it takes the third part as the instance.
std::vector<std::string> Split(const std::string& text, const char* separators)
{
    std::vector<std::string> tokens;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find_first_of(separators, start);
        if (end == std::string::npos) end = text.size();
        tokens.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return tokens;
}

// Folders under which a path names a person, and the names there that name nobody.
const char* const kUserFolders[] = {"\\users\\", "\\documents and settings\\", "/home/", "/users/"};
const char* const kNobody[] = {"public", "default", "default user", "all users", "administrator"};

template <class Each>
void EachText(const json& value, const Each& each)
{
    if (value.is_string()) {
        each(value.get<std::string>());
    } else if (value.is_structured()) {
        for (const json& item : value) EachText(item, each);
    }
}

}  // namespace

Redactor Redactor::FromMapping(const json& mapping)
{
    Redactor redactor;
    for (auto it = mapping.begin(); it != mapping.end(); ++it) {
        if (!it.value().is_string()) continue;
        redactor.seen_[Lower(it.key())] = it.value().get<std::string>();
        // Carries the numbering on: after a mapping whose three entries are numbered 1 to 3, the
        // next new identifier gets 4.
        ++redactor.next_;
    }
    return redactor;
}

void Redactor::Learn(const std::string& identifier, const char* kind)
{
    if (identifier.empty()) return;
    const std::string key = Lower(identifier);
    if (seen_.count(key)) return;
    char text[64];
    // One counter serves all kinds: a GUID learned first ends in 000000000001, and a serial number
    // learned next becomes "serial00000002". GUID and instance placeholders keep the shape
    // IsGuidBody and IsInstanceSegment accept.
    const int n = ++next_;
    if (std::strcmp(kind, "guid") == 0)
        std::snprintf(text, sizeof text, "00000000-0000-0000-0000-%012x", n);
    else if (std::strcmp(kind, "instance") == 0)
        std::snprintf(text, sizeof text, "0&%08x&0&0000", n);
    else
        std::snprintf(text, sizeof text, "%s%08x", kind, n);
    seen_.emplace(key, text);
}

void Redactor::LearnId(const std::string& text)
{
    // An endpoint id, {0.0.0.00000000}.{guid}: the GUID is the endpoint's own.
    if (text.size() == 55 && text[0] == '{' && text.compare(15, 3, "}.{") == 0 && text.back() == '}' &&
        IsGuidBody(text.substr(18, 36))) {
        // "{0.0.0.00000000}" takes 16 characters and ".{" two more, so the GUID starts at 18; its
        // 36 characters and the closing brace make up the 55.
        Learn(text.substr(18, 36), "guid");
        return;
    }
    for (const std::string& token : Split(text, "#\\")) {
        if (IsInstanceSegment(token)) Learn(token, "instance");
        else if (IsSerialSegment(token)) Learn(token, "serial");
    }
    // The instance part of an instance id (ENUMERATOR\DEVICE\INSTANCE, after the "{1}." of a
    // unique id) and of an interface path (\\?\enumerator#device#instance#{class}\reference)
    // is the machine's own; one of fewer than eight characters that is no instance segment
    // is a counter of the enumerator ("ROOT\MEDIA\0001") and names nothing.
    const std::string id = text.rfind("{1}.", 0) == 0 ? text.substr(4) : text;
    std::vector<std::string> parts;
    const size_t device = id.find("\\\\?\\");
    if (device != std::string::npos) {
        // With the four characters of the prefix dropped, index 2 is the instance, as in the
        // backslash form below. A text with '#' but no prefix leaves parts empty.
        parts = Split(id.substr(device + 4), "#");
    } else if (id.find('#') == std::string::npos) {
        parts = Split(id, "\\");
    }
    // Catches instance parts the token tests above let through: in
    // "USB\VID_1234&PID_5678\12345678" the last part has no letter, so IsSerialSegment refuses it,
    // but its eight characters are enough here.
    if (parts.size() >= 3 && parts[2].find('{') == std::string::npos &&
        (IsInstanceSegment(parts[2]) || parts[2].size() >= 8))
        Learn(parts[2], IsInstanceSegment(parts[2]) ? "instance" : "serial");
}

void Redactor::LearnNames(const std::string& text)
{
    const std::string lower = Lower(text);
    for (const char* folder : kUserFolders) {
        for (size_t at = lower.find(folder); at != std::string::npos; at = lower.find(folder, at + 1)) {
            const size_t start = at + std::strlen(folder);
            // Without a further separator find_first_of gives npos, which min turns into the
            // text's length, so a name that ends the path is still found.
            const size_t end = std::min(text.find_first_of("\\/", start), text.size());
            const std::string name = text.substr(start, end - start);
            if (name.empty() || std::find(std::begin(kNobody), std::end(kNobody), Lower(name)) != std::end(kNobody)) continue;
            Learn(name, "user");
        }
    }
    // \\COMPUTER\share, but not the \\?\ and \\.\ of device paths.
    if (text.rfind("\\\\", 0) == 0 && text.size() > 2 && text[2] != '?' && text[2] != '.') {
        const size_t end = std::min(text.find('\\', 2), text.size());
        Learn(text.substr(2, end - 2), "computer");
    }
}

void Redactor::Learn(const json& machine)
{
    // A missing list counts as empty. The contains test must come first, since operator[] on a
    // const value may not be asked for a missing key.
    for (const json& e : machine.value("endpoints", json::array()))
        for (const char* key : {"id", "uniqueId", "symbolicLink"})
            if (e.contains(key) && e[key].is_string()) LearnId(e[key].get<std::string>());
    for (const json& adapter : machine.value("adapters", json::array()))
        if (adapter.contains("deviceId") && adapter["deviceId"].is_string()) LearnId(adapter["deviceId"].get<std::string>());
    for (const json& device : machine.value("deviceInterfaces", json::array()))
        if (device.contains("path") && device["path"].is_string()) LearnId(device["path"].get<std::string>());
    for (const json& device : machine.value("devices", json::array()))
        if (device.contains("instanceId") && device["instanceId"].is_string()) LearnId(device["instanceId"].get<std::string>());
    EachText(machine, [this](const std::string& text) { LearnNames(text); });
}

std::string Redactor::Apply(const std::string& text) const
{
    // Longer identifiers first, so that one inside another cannot split it.
    std::vector<std::pair<std::string, std::string>> order(seen_.begin(), seen_.end());
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
    std::string out = text;
    for (const auto& [identifier, placeholder] : order) {
        std::string lower = Lower(out);
        std::string next;
        size_t from = 0;
        for (size_t at = lower.find(identifier); at != std::string::npos; at = lower.find(identifier, at + 1)) {
            // The search resumes one character on, so a match overlapping the piece just replaced
            // must be skipped.
            if (at < from) continue;
            const size_t end = at + identifier.size();
            // A side blocks the match where both the neighbour and the identifier's own edge
            // character are word characters: "abc" stays in "abcd" but is replaced in "\abc\".
            if ((at > 0 && InWord(out[at - 1]) && InWord(identifier.front())) ||
                (end < out.size() && InWord(out[end]) && InWord(identifier.back())))
                continue;
            const std::string found = out.substr(at, identifier.size());
            // The first test keeps text without letters, such as "12345678", from counting as
            // upper case. An upper-case id gets "SERIAL00000002", a mixed-case one the placeholder
            // as stored.
            const bool upper = found != Lower(found) && found == Upper(found);
            next += out.substr(from, at - from) + (upper ? Upper(placeholder) : placeholder);
            from = end;
        }
        if (from == 0) continue;
        out = next + out.substr(from);
    }
    return out;
}

void Redactor::Apply(json* value) const
{
    if (value->is_string()) {
        *value = Apply(value->get<std::string>());
    } else if (value->is_structured()) {
        for (json& item : *value) Apply(&item);
    }
}

std::string Redactor::Id(const std::string& text)
{
    LearnId(text);
    return Apply(text);
}

json Redactor::Mapping() const
{
    json mapping = json::object();
    for (const auto& [identifier, placeholder] : seen_) mapping[identifier] = placeholder;
    return mapping;
}

json RedactMachine(json* machine)
{
    Redactor redactor;
    // The whole file is learned before anything is replaced, since an identifier may stand in a
    // text ahead of the field that reveals it.
    redactor.Learn(*machine);
    redactor.Apply(machine);
    return redactor.Mapping();
}

}  // namespace kovra::capture
