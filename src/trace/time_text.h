// A moment as the trace writes it: UTC, ISO 8601, microseconds ("2027-01-04T04:15:00.123456Z").
#pragma once
#include <chrono>
#include <string>

namespace kovra::trace {

std::string UtcTimeText(std::chrono::system_clock::time_point when);

}  // namespace kovra::trace
