/*
 * Builds date text by walking the format once, turning each run of one token letter into digits or
 * a name and copying the rest, while time text is joined from the parts the bit set selects.
 * Weekday names come from a day number computed out of year, month and day, so the formatter
 * depends on the calendar functions below. Nothing here keeps state between calls.
 */
#include "base/time/MVDATETIMEUTILS.h"

#include <algorithm>

namespace sp {
namespace {

constexpr char16_t kTimeSeparator = u':';
constexpr char16_t kMillisecondsSeparator = u'.';
constexpr char16_t kFillDigit = u'0';
constexpr std::u16string_view kDefaultDateFormat = u"DD.MM.YYYY";

// Decimal digits of value, zero-padded on the left to at least width positions.
std::u16string Padded(uint32_t value, size_t width) {
  std::u16string digits;
  // The digits are taken before the test, so that 0 gives one digit rather than an empty text.
  do {
    digits.insert(digits.begin(), static_cast<char16_t>(u'0' + value % 10));
    value /= 10;
  } while (value != 0);
  if (digits.size() < width) digits.insert(0, width - digits.size(), kFillDigit);
  return digits;
}

// A month outside 1-12 (a damaged record) has no name.
std::u16string_view MonthName(const std::array<std::u16string_view, 12>& names, uint16_t month) {
  return month >= 1 && month <= 12 ? names[month - 1] : std::u16string_view();
}

// Day and month runs: 1 unpadded, 2 two digits, 3 short name, 4 long name, more zero-padded.
std::u16string NumberOrName(uint16_t value, size_t run, std::u16string_view shortName,
                            std::u16string_view longName) {
  switch (run) {
    case 1:
      return Padded(value, 1);
    case 3:
      return std::u16string(shortName);
    case 4:
      return std::u16string(longName);
    default:
      return Padded(value, run);
  }
}

std::u16string YearDigits(uint16_t year, size_t run) {
  // Padding first guarantees at least run digits, so the start index cannot drop below zero: 2024
  // gives 24 for run 2 and 002024 for run 6.
  std::u16string digits = Padded(year, run);
  return digits.substr(digits.size() - run);
}

char16_t TokenLetter(char16_t c) {
  if (c >= 128) return 0;
  char16_t upper = c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c;
  return upper == u'D' || upper == u'M' || upper == u'Y' ? upper : 0;
}

}  // namespace

std::u16string DATETOSTRING(const TDATECOMPONENTS& date, std::u16string_view format) {
  if (format.empty()) format = kDefaultDateFormat;
  std::u16string out;
  size_t pos = 0;
  while (pos < format.size()) {
    char16_t c = format[pos];
    // The apostrophe does not quote: letters after it are still tokens, and it splits a run, so
    // D'D gives the day number twice.
    if (c == u'\'') {
      ++pos;
      continue;
    }
    char16_t token = TokenLetter(c);
    if (!token) {
      out += c;
      ++pos;
      continue;
    }
    size_t run = 1;
    while (pos + run < format.size() && TokenLetter(format[pos + run]) == token) ++run;
    if (token == u'D') {
      size_t weekday = static_cast<size_t>(GETDAYOFWEEK(date));
      out += NumberOrName(date.Day, run, SHORTDAYS[weekday], LONGDAYS[weekday]);
    } else if (token == u'M') {
      std::u16string_view longName = MonthName(LONGMONTH, date.Month);
      // A month that opens the format keeps its form, as in MMMM YYYY; one further on may follow a
      // day number and is transformed.
      std::u16string name = pos == 0 ? std::u16string(longName) : MIDDLETRANSFORM(longName);
      out += NumberOrName(date.Month, run, MonthName(SHORTMONTH, date.Month), name);
    } else {
      out += YearDigits(date.Year, run);
    }
    pos += run;
  }
  return out;
}

std::u16string TIMETOSTRING(const TTIMECOMPONENTS& time, TTIMEFORMAT parts) {
  std::u16string out;
  auto append = [&out](uint16_t value, size_t width, char16_t separator) {
    // Tests the text so far, not the kind of part, so minutes 5 and milliseconds 7 alone give
    // 05.007.
    if (!out.empty()) out += separator;
    out += Padded(value, width);
  };
  if (parts & TF_HOURS) append(time.Hour, 2, kTimeSeparator);
  if (parts & TF_MINUTES) append(time.Minute, 2, kTimeSeparator);
  if (parts & TF_SECONDS) append(time.Second, 2, kTimeSeparator);
  if (parts & TF_MILLISECONDS) append(time.Milliseconds, 3, kMillisecondsSeparator);
  return out;
}

std::u16string DATETIMETOSTRING(const TDATETIME& dateTime, std::u16string_view dateFormat,
                                TTIMEFORMAT parts) {
  // The space stays even when parts selects nothing.
  return DATETOSTRING(dateTime, dateFormat) + u" " + TIMETOSTRING(dateTime, parts);
}

namespace MVDATETIMEUTILS {

bool ISLEAPYEAR(int32_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

}  // namespace MVDATETIMEUTILS

int32_t GETDAYNUM(int32_t year, int32_t month, int32_t day) {
  const uint16_t* monthDays = DAYSPERMONTH[MVDATETIMEUTILS::ISLEAPYEAR(year) ? 1 : 0];
  // Only the twelve months of the table count, whatever month a damaged record names.
  int32_t monthsBefore = std::clamp(month - 1, 0, 12);
  for (int32_t m = 0; m < monthsBefore; ++m) day += monthDays[m];
  // Adds the whole years before this one with their leap days. For 1 March 2024 day is 61 by now,
  // and 738395 + 505 - 20 + 5 more make 738946.
  int32_t before = year - 1;
  return day + 365 * before + before / 4 - before / 100 + before / 400;
}

int32_t DATETODAYNUM(const TDATECOMPONENTS& date) {
  return GETDAYNUM(date.Year, date.Month, date.Day);
}

TDAYOFWEEK GETDAYOFWEEK(const TDATECOMPONENTS& date) {
  // Day 1 is a Monday, so the remainder matches the enumeration: 738946 leaves 5, a Friday.
  int32_t weekday = DATETODAYNUM(date) % 7;
  // Year 0 gives negative day numbers; keep the day of week in 0-6.
  if (weekday < 0) weekday += 7;
  return static_cast<TDAYOFWEEK>(weekday);
}

std::u16string MIDDLETRANSFORM(std::u16string_view name) {
  std::u16string out(name);
  if (out.empty()) return out;
  char16_t& last = out.back();
  // A final й or ь becomes я and a final т gains an а: Май gives мая, Август gives августа.
  // English names match neither case.
  if (last == u'\u0439' || last == u'\u044C')
    last = u'\u044F';
  else if (last == u'\u0442')
    out += u'\u0430';
  if (out.front() >= u'\u0410' && out.front() <= u'\u042F') out.front() += 0x20;
  return out;
}

}  // namespace sp
