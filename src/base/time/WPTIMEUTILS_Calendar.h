// The calendar half of the program's time utilities: the local date and time, leap years and
// Unix time. (The program's clock and sleeping are the other half.)
#pragma once

#include <cstdint>

#include "base/time/MVDATETIMEUTILS.h"

namespace sp {

// The same rows as DAYSPERMONTH: a common year, then a leap year.
inline constexpr const auto& MONTHDAYS = DAYSPERMONTH;

// Now, in the system time zone, to the whole second; DayOfWeek and Milliseconds are 0.
TDATETIME GETLOCALTIME();
// Seconds since 1970-01-01 00:00:00, no time-zone shift, as a proleptic Gregorian date and time
// of day; Milliseconds and DayOfWeek are not changed.
void UNIXTIMETODATETIME(int64_t seconds, TDATETIME& dateTime);

namespace WPTIMEUTILS {
bool ISLEAPYEAR(uint16_t year);
}  // namespace WPTIMEUTILS

}  // namespace sp
