/*
 * Formats a UTC time point by splitting it into a calendar day and the time elapsed within that
 * day.
 */
#include "trace/time_text.h"

#include <cstdio>

namespace kovra::trace {

std::string UtcTimeText(std::chrono::system_clock::time_point when)
{
    using namespace std::chrono;
    const auto micros = time_point_cast<microseconds>(when);
    // Rounding down keeps the clock part non-negative before 1970: one second before the epoch
    // gives 1969-12-31 at 23:59:59.
    const auto day = floor<days>(micros);
    const year_month_day date{day};
    const hh_mm_ss<microseconds> clock{micros - day};
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%06lldZ", int(date.year()),
                  unsigned(date.month()), unsigned(date.day()), int(clock.hours().count()),
                  int(clock.minutes().count()), int(clock.seconds().count()),
                  static_cast<long long>(clock.subseconds().count()));
    return text;
}

}  // namespace kovra::trace
