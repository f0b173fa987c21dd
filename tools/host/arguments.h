// The argument forms a host reads from people: numbers read whole, durations that the clock
// can hold, and what each PropertyControl name takes, from the command reference: the
// fields of its selector and the form of its value.
#pragma once
#include <chrono>
#include <cstdint>
#include <string>

#include "reference/command_reference.h"

namespace kovra::host {

// A decimal or 0x hexadecimal number, the whole text.
bool ParseNumber(const std::string& text, uint64_t* out);
// The same, at most 0xFFFFFFFF.
bool ParseU32(const std::string& text, uint32_t* out);
// A decimal number with an optional sign and fraction, the whole text.
bool ParseFloat(const std::string& text, float* out);

// The moment `seconds` from `now` on the steady clock; false when the clock cannot hold it
// (a deadline past its largest time point would wrap round to the past).
bool DeadlineAfter(uint64_t seconds, std::chrono::steady_clock::time_point now,
                   std::chrono::steady_clock::time_point* deadline);
// The most seconds from now that the steady clock can hold.
uint64_t LongestWaitSeconds(std::chrono::steady_clock::time_point now);

// The fields of each selector structure behind the argument, in their order and size.
struct Field {
    const char* option;  // "--index"
    uint8_t size;        // bytes: 2 or 4
    bool required;
};
struct SelectorForm {
    kovra::reference::Argument argument;
    Field fields[3];
    const char* example;
};
// The selector form of an argument; null for an argument that is no selector.
const SelectorForm* FormOf(kovra::reference::Argument argument);
// What a set's VALUE is in words ("a number (12, 0x1f, -3)").
std::string ValueForm(kovra::reference::SetValue value);
// The PropertyControl name (command or effect parameter) closest to `word`, or empty.
std::string ClosestName(const std::string& word);

}  // namespace kovra::host
