/*
 * Narrows the signed and floating fields to 16 bits without range checks; the cast cuts 59.9
 * seconds to 59, never rounding up to 60.
 */
#include "base/time/MACSYSTIMEUTILS.h"

namespace sp {

void GREGTODATETIME(const TGregorianDate& gregorian, TDATETIME& dateTime) {
  dateTime.Year = static_cast<uint16_t>(gregorian.Year);
  dateTime.Month = static_cast<uint16_t>(gregorian.Month);
  dateTime.Day = static_cast<uint16_t>(gregorian.Day);
  dateTime.Hour = static_cast<uint16_t>(gregorian.Hour);
  dateTime.Minute = static_cast<uint16_t>(gregorian.Minute);
  dateTime.Second = static_cast<uint16_t>(gregorian.Second);
  dateTime.Milliseconds = 0;
}

}  // namespace sp
