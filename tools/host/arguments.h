// The argument forms a host reads from people: numbers read whole, and durations that the
// clock can hold.
#pragma once
#include <chrono>
#include <cstdint>
#include <string>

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

}  // namespace kovra::host
