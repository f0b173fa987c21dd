/*
 * Turns text typed by people into checked values and looks up what a PropertyControl name takes.
 * The parsers report bad text by returning false, and ParseU32 rests on ParseNumber, as
 * DeadlineAfter rests on LongestWaitSeconds. The lookups read a fixed table and the command
 * reference and keep no state of their own.
 */
#include "host/arguments.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "host/text.h"

namespace kovra::host {

namespace ref = kovra::reference;

bool ParseNumber(const std::string& text, uint64_t* out)
{
    // strtoull would skip leading blanks and accept a sign, reading "-1" as the largest 64-bit
    // number, so the first character must be a digit.
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) return false;
    char* end = nullptr;
    // strtoull sets errno on overflow but does not clear it on success, so an old error would
    // otherwise refuse a good number.
    errno = 0;
    *out = std::strtoull(text.c_str(), &end, 0);
    return end && *end == 0 && errno == 0;
}

bool ParseU32(const std::string& text, uint32_t* out)
{
    uint64_t n = 0;
    // The 64-bit value is compared before it is narrowed: 4294967296 is refused instead of
    // becoming 0, and *out is left alone.
    if (!ParseNumber(text, &n) || n > 0xFFFFFFFFu) return false;
    *out = static_cast<uint32_t>(n);
    return true;
}

bool ParseFloat(const std::string& text, float* out)
{
    // strtof also takes leading blanks, hexadecimal, "inf" and "nan"; these tests keep them out.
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
    // The cast drops the fraction, so 10.9 seconds of room count as 10 and the result still fits.
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(room).count());
}

bool DeadlineAfter(uint64_t seconds, std::chrono::steady_clock::time_point now,
                   std::chrono::steady_clock::time_point* deadline)
{
    // Compared before the addition, since the sum itself could overflow.
    if (seconds > LongestWaitSeconds(now)) return false;
    *deadline = now + std::chrono::seconds(static_cast<std::chrono::seconds::rep>(seconds));
    return true;
}

namespace {

// A form with fewer than three fields leaves the rest zeroed, so a null option marks the end.
constexpr SelectorForm kSelectorForms[] = {
    {ref::Argument::U32Pointer, {{"--arg", 4, true}}, "--arg 0xffffffff"},
    {ref::Argument::AAPathSelector, {{"--input", 4, true}, {"--output", 4, true}, {"--channel", 4, false}}, "--input 2 --output 1 --channel 0xffffffff"},
    {ref::Argument::FormatQuery, {{"--channels", 2, true}, {"--bits", 2, true}, {"--rate", 4, true}}, "--channels 2 --bits 24 --rate 48000"},
    {ref::Argument::FeatureSelector, {{"--operation", 4, true}, {"--index", 4, false}, {"--kind", 4, false}}, "--operation 4 --index 1 --kind 2"},
    {ref::Argument::SpeakerShiftPair, {{"--a", 4, true}, {"--b", 4, true}}, "--a 1 --b 2"},
};

}  // namespace

const SelectorForm* FormOf(ref::Argument argument)
{
    for (const SelectorForm& f : kSelectorForms)
        if (f.argument == argument) return &f;
    return nullptr;
}

std::string ValueForm(ref::SetValue value)
{
    switch (value) {
    case ref::SetValue::U32: return "a number (12, 0x1f, -3)";
    case ref::SetValue::U16: return "a number from 0 to 65535";
    case ref::SetValue::Float: return "a number (-10, 0.5): a level in dB or a scalar";
    case ref::SetValue::Raw: return "a record as bytes:01,02,ff or u32:48000,24,2";
    case ref::SetValue::Text: return "text";
    case ref::SetValue::FromArgument: return "the 32-bit value the name reads from its argument";
    default: return "no value";
    }
}

std::string ClosestName(const std::string& word)
{
    std::vector<std::string> names;
    for (const auto& c : ref::Commands()) names.push_back(c.name);
    for (const auto& e : ref::EffectParameters()) names.push_back(e.name);
    // The last argument is 3 for words up to 11 characters and then grows with length: 12
    // characters give 4.
    return Closest(word, names, std::max<size_t>(3, word.size() / 3));
}

}  // namespace kovra::host
