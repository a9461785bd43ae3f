// Copies the operating system's Gregorian date into the system's date-time record.
#pragma once

#include <cstdint>

#include "base/time/MVDATETIMEUTILS.h"

namespace sp {

// The operating system's broken-down calendar date, seconds with their fraction.
struct TGregorianDate {
  int32_t Year = 0;
  int8_t Month = 0;
  int8_t Day = 0;
  int8_t Hour = 0;
  int8_t Minute = 0;
  double Second = 0;
};

// The fraction of a second is dropped and Milliseconds cleared; DayOfWeek is left as it was.
void GREGTODATETIME(const TGregorianDate& gregorian, TDATETIME& dateTime);

}  // namespace sp
