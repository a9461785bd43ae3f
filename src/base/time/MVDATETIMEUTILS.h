// The system's date-time record, calendar arithmetic and the formatting of dates and times as
// UTF-16 text. Names of months and days are English and fixed.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace sp {

struct TDATECOMPONENTS {
  uint16_t Year = 0;
  uint16_t Month = 0;  // 1-12
  uint16_t DayOfWeek = 0;
  uint16_t Day = 0;  // 1-31
};

struct TTIMECOMPONENTS {
  uint16_t Hour = 0;
  uint16_t Minute = 0;
  uint16_t Second = 0;
  uint16_t Milliseconds = 0;
};

// Eight 16-bit fields: the date half, then the time half, each usable on its own.
struct TDATETIME : TDATECOMPONENTS, TTIMECOMPONENTS {};

// A set of time parts (bits 0-3).
using TTIMEFORMAT = uint8_t;
constexpr TTIMEFORMAT TF_HOURS = 1;
constexpr TTIMEFORMAT TF_MINUTES = 2;
constexpr TTIMEFORMAT TF_SECONDS = 4;
constexpr TTIMEFORMAT TF_MILLISECONDS = 8;
constexpr TTIMEFORMAT TF_HOURMINUTESECONDMILLISECOND =
    TF_HOURS | TF_MINUTES | TF_SECONDS | TF_MILLISECONDS;

enum class TDAYOFWEEK : uint8_t { Sunday, Monday, Tuesday, Wednesday, Thursday, Friday, Saturday };

inline constexpr std::array<std::u16string_view, 12> SHORTMONTH = {
    u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun", u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};
inline constexpr std::array<std::u16string_view, 12> LONGMONTH = {
    u"January", u"February", u"March",     u"April",   u"May",      u"June",
    u"July",    u"August",   u"September", u"October", u"November", u"December"};
inline constexpr std::array<std::u16string_view, 7> SHORTDAYS = {u"Sun", u"Mon", u"Tue", u"Wed",
                                                                 u"Thu", u"Fri", u"Sat"};
inline constexpr std::array<std::u16string_view, 7> LONGDAYS = {
    u"Sunday", u"Monday", u"Tuesday", u"Wednesday", u"Thursday", u"Friday", u"Saturday"};
// Day counts of the months: a common year, then a leap year.
inline constexpr uint16_t DAYSPERMONTH[2][12] = {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                                                 {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};

// Letters D, M and Y (either case) in runs stand for day, month and year; an apostrophe vanishes;
// everything else is copied. An empty format means "DD.MM.YYYY".
std::u16string DATETOSTRING(const TDATECOMPONENTS& date, std::u16string_view format);
// The selected parts as hh:mm:ss.zzz, the first part without its separator.
std::u16string TIMETOSTRING(const TTIMECOMPONENTS& time, TTIMEFORMAT parts);
std::u16string DATETIMETOSTRING(const TDATETIME& dateTime, std::u16string_view dateFormat,
                                TTIMEFORMAT parts);

namespace MVDATETIMEUTILS {
bool ISLEAPYEAR(int32_t year);
}  // namespace MVDATETIMEUTILS

// 1 January of year 1 is day 1.
int32_t GETDAYNUM(int32_t year, int32_t month, int32_t day);
int32_t DATETODAYNUM(const TDATECOMPONENTS& date);
// From the date alone; the record's own DayOfWeek field is not consulted.
TDAYOFWEEK GETDAYOFWEEK(const TDATECOMPONENTS& date);
// A Russian month name in the form used after a day number; any other name is left alone.
std::u16string MIDDLETRANSFORM(std::u16string_view name);

}  // namespace sp
