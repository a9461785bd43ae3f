/*
 * Checks the conversion of Unix seconds and of Gregorian fields to a date and time, and the
 * reading of local time. The Unix conversion is tested against fixed dates and then against the
 * separately tested day numbers, so that an error would have to occur in both to stay hidden. The
 * local time test pins the time zone of the process, because its result would otherwise depend on
 * the machine.
 */
#include "base/time/WPTIMEUTILS_Calendar.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "base/time/MACSYSTIMEUTILS.h"

namespace sp {
namespace {

struct TExpectedDateTime {
  uint16_t Year, Month, Day, Hour, Minute, Second;
};

// Leaves out DayOfWeek and Milliseconds, which the conversions treat differently; the tests check
// those two themselves.
void ExpectDateTime(const TDATETIME& actual, const TExpectedDateTime& expected) {
  EXPECT_EQ(actual.Year, expected.Year);
  EXPECT_EQ(actual.Month, expected.Month);
  EXPECT_EQ(actual.Day, expected.Day);
  EXPECT_EQ(actual.Hour, expected.Hour);
  EXPECT_EQ(actual.Minute, expected.Minute);
  EXPECT_EQ(actual.Second, expected.Second);
}

TEST(UnixTime, GivesTheProlepticGregorianDateAndTimeOfDay) {
  struct Case {
    int64_t Seconds;
    TExpectedDateTime Expected;
  };
  // Times before 1970 must round down: -1 is the last second of the day before, not second -1 of
  // the first day. The 2100 row lies 31 + 28 days after New Year, as that year has no leap day.
  const Case cases[] = {
      {0, {1970, 1, 1, 0, 0, 0}},
      {951782400, {2000, 2, 29, 0, 0, 0}},
      {63072000, {1972, 1, 1, 0, 0, 0}},
      {-1, {1969, 12, 31, 23, 59, 59}},
      {1709633106, {2024, 3, 5, 10, 5, 6}},
      {-62135596800, {1, 1, 1, 0, 0, 0}},
      {253402300799, {9999, 12, 31, 23, 59, 59}},
      {4107542400, {2100, 3, 1, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Seconds);
    TDATETIME dateTime;
    // Odd values put in beforehand show that the conversion leaves these two fields alone.
    dateTime.DayOfWeek = 3;
    dateTime.Milliseconds = 777;
    UNIXTIMETODATETIME(c.Seconds, dateTime);
    ExpectDateTime(dateTime, c.Expected);
    EXPECT_EQ(dateTime.DayOfWeek, 3);
    EXPECT_EQ(dateTime.Milliseconds, 777);
  }
}

TEST(UnixTime, AgreesWithTheDayNumbersOverTwoCenturies) {
  const int32_t epochDay = GETDAYNUM(1970, 1, 1);
  for (int64_t day = -25567; day <= 47482; day += 13) {  // 1900-01-01 to 2099-12-31
    TDATETIME dateTime;
    // Adding 43200 seconds puts each sample at noon, so rounding toward zero for days before 1970
    // would show up in the date or the hour.
    UNIXTIMETODATETIME(day * 86400 + 43200, dateTime);
    ASSERT_EQ(DATETODAYNUM(dateTime) - epochDay, day);
    ASSERT_EQ(dateTime.Hour, 12);
  }
}

TEST(Gregorian, CopiesTheDateAndDropsTheFractionOfASecond) {
  TDATETIME dateTime;
  dateTime.DayOfWeek = 6;
  dateTime.Milliseconds = 500;
  GREGTODATETIME({2024, 3, 5, 23, 59, 59.999}, dateTime);
  // Rounding 59.999 up would carry through minute and hour into 6 March; the fraction has to be
  // cut off. Milliseconds become 0, not 999.
  ExpectDateTime(dateTime, {2024, 3, 5, 23, 59, 59});
  EXPECT_EQ(dateTime.DayOfWeek, 6);
  EXPECT_EQ(dateTime.Milliseconds, 0);
}

// Pins the process time zone for one test and puts the previous one back.
class PinnedTimeZone {
 public:
  explicit PinnedTimeZone(const char* zone) {
    // The text is copied, since setenv may change what getenv points to. An empty optional means
    // that TZ was not set at all, which the destructor restores with unsetenv.
    if (const char* old = std::getenv("TZ")) Saved = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~PinnedTimeZone() {
    if (Saved)
      setenv("TZ", Saved->c_str(), 1);
    else
      unsetenv("TZ");
    // The C library takes over the restored zone here, so later tests do not run in the pinned
    // one.
    tzset();
  }

 private:
  std::optional<std::string> Saved;
};

TEST(LocalTime, IsNowInTheSystemTimeZone) {
  // Three hours east of UTC, with no daylight saving time.
  PinnedTimeZone zone("<+03>-3");
  TDATETIME local;
  time_t before, after;
  // Retry if the second changed while reading, so that both readings name the same instant.
  do {
    before = time(nullptr);
    local = GETLOCALTIME();
    after = time(nullptr);
  } while (before != after);
  TDATETIME expected;
  // Offsets in TZ count westward, so -3 lies east of UTC, and local time is the UTC seconds plus 3
  // * 3600 = 10800.
  UNIXTIMETODATETIME(static_cast<int64_t>(before) + 3 * 3600, expected);
  ExpectDateTime(local, {expected.Year, expected.Month, expected.Day, expected.Hour,
                         expected.Minute, expected.Second});
  EXPECT_EQ(local.Milliseconds, 0);
  EXPECT_EQ(local.DayOfWeek, 0);
}

TEST(Calendar, LeapYearsOfTheTimeUtilities) {
  const std::pair<uint16_t, bool> cases[] = {
      {1900, false}, {2000, true}, {2024, true}, {2023, false}};
  for (auto [year, leap] : cases) EXPECT_EQ(WPTIMEUTILS::ISLEAPYEAR(year), leap) << year;
  // The first index selects the leap year row and the second counts months from 0, so this is
  // February.
  EXPECT_EQ(MONTHDAYS[1][1], 29);
}

}  // namespace
}  // namespace sp
