#include "base/time/WPTIMEUTILS_Calendar.h"

#include <time.h>

#include "base/time/MACSYSTIMEUTILS.h"

namespace sp {
namespace {

constexpr int64_t kSecondsPerDay = 86400;

// Quotient rounded towards minus infinity, so that instants before 1970 fall on the right day.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

struct TCivilDate {
  int64_t Year;
  int32_t Month;
  int32_t Day;
};

// Days since 1970-01-01 to a proleptic Gregorian date, counted in 400-year eras of 146097 days
// that start on 1 March, so that the leap day ends each era's years.
TCivilDate CivilFromDays(int64_t days) {
  int64_t z = days + 719468;
  int64_t era = FloorDiv(z, 146097);
  int64_t dayOfEra = z - era * 146097;
  int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;  // 0 is March
  int32_t day = static_cast<int32_t>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
  int32_t month = static_cast<int32_t>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
  return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

}  // namespace

TDATETIME GETLOCALTIME() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  TGregorianDate gregorian;
  gregorian.Year = local.tm_year + 1900;
  gregorian.Month = static_cast<int8_t>(local.tm_mon + 1);
  gregorian.Day = static_cast<int8_t>(local.tm_mday);
  gregorian.Hour = static_cast<int8_t>(local.tm_hour);
  gregorian.Minute = static_cast<int8_t>(local.tm_min);
  gregorian.Second = local.tm_sec + now.tv_nsec / 1e9;
  TDATETIME dateTime;
  GREGTODATETIME(gregorian, dateTime);
  return dateTime;
}

void UNIXTIMETODATETIME(int64_t seconds, TDATETIME& dateTime) {
  int64_t days = FloorDiv(seconds, kSecondsPerDay);
  int64_t secondOfDay = seconds - days * kSecondsPerDay;
  TCivilDate date = CivilFromDays(days);
  dateTime.Year = static_cast<uint16_t>(date.Year);
  dateTime.Month = static_cast<uint16_t>(date.Month);
  dateTime.Day = static_cast<uint16_t>(date.Day);
  dateTime.Hour = static_cast<uint16_t>(secondOfDay / 3600);
  dateTime.Minute = static_cast<uint16_t>(secondOfDay / 60 % 60);
  dateTime.Second = static_cast<uint16_t>(secondOfDay % 60);
}

namespace WPTIMEUTILS {

bool ISLEAPYEAR(uint16_t year) { return MVDATETIMEUTILS::ISLEAPYEAR(year); }

}  // namespace WPTIMEUTILS
}  // namespace sp
