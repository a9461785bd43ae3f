/*
 * Checks how dates and times become text and how days are numbered, mostly with tables of input
 * and expected output. The formatter replaces runs of day, month and year letters in either case
 * and copies other text, apart from apostrophes, which it drops. Day numbers start at 1 for the
 * first day of year one, and weekdays are worked out from the date, so a wrong stored weekday does
 * no harm.
 */
#include "base/time/MVDATETIMEUTILS.h"

#include <gtest/gtest.h>

#include <string>

namespace sp {
namespace {

// Day 5, month 3, year 2024: a Tuesday.
constexpr TDATECOMPONENTS kMarchFifth{2024, 3, 0, 5};

// Used for failure messages, which are narrow text; characters from 128 up become question marks,
// and the comparison itself uses the full strings.
std::string Narrow(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) out += c < 128 ? static_cast<char>(c) : '?';
  return out;
}

TEST(DateFormat, ReplacesRunsOfDayMonthAndYearLetters) {
  struct Case {
    TDATECOMPONENTS Date;
    std::u16string_view Format;
    std::u16string_view Expected;
  };
  // The length of a run picks the form. For days and months, one letter gives the bare number, two
  // pad it to two digits, three give the short name, four the full name, and five or more pad with
  // zeros to that length. DDMMY therefore gives 05, 03 and 4, the last digit of the year. An empty
  // format acts as DD.MM.YYYY.
  const Case cases[] = {
      {kMarchFifth, u"DD.MM.YYYY", u"05.03.2024"},
      {kMarchFifth, u"", u"05.03.2024"},
      {kMarchFifth, u"D/M/YY", u"5/3/24"},
      {kMarchFifth, u"Mmmm d", u"March 5"},
      {kMarchFifth, u"d MMMM", u"5 March"},
      {kMarchFifth, u"ddd", u"Tue"},
      {kMarchFifth, u"dDdD, mmm", u"Tuesday, Mar"},
      {kMarchFifth, u"DDDDD MMMMM", u"00005 00003"},
      {kMarchFifth, u"DDMMY", u"05034"},
      {kMarchFifth, u"yyyyyy", u"002024"},
      {{2024, 3, 0, 15}, u"D", u"15"},
      {{7, 1, 0, 1}, u"YYYY", u"0007"},
      {{1999, 12, 0, 31}, u"YY-MM-DD", u"99-12-31"},
      // Apostrophes vanish and protect nothing.
      {kMarchFifth, u"'D'", u"5"},
      {kMarchFifth, u"x''z", u"xz"},
      // Everything that is not a token letter is copied, non-ASCII text included.
      {kMarchFifth, u"Q: D at 10h", u"Q: 5 at 10h"},
      {kMarchFifth, u"\u0414\u0430\u0442\u0430 D", u"\u0414\u0430\u0442\u0430 5"},
      // A damaged month has digits but no name.
      {{2024, 13, 0, 5}, u"MM/MMM/MMMM", u"13//"},
      {{2024, 0, 0, 5}, u"M MMM", u"0 "},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DATETOSTRING(c.Date, c.Format), c.Expected) << Narrow(std::u16string(c.Format));
}

TEST(TimeFormat, WritesTheSelectedPartsInOrder) {
  constexpr TTIMECOMPONENTS kTime{9, 5, 3, 42};
  struct Case {
    TTIMECOMPONENTS Time;
    TTIMEFORMAT Parts;
    std::u16string_view Expected;
  };
  // A separator appears only between parts that are written: a colon before minutes or seconds, a
  // point before milliseconds. The widths of two and three digits are minimums, so 123 hours and
  // 1234 milliseconds are not cut.
  const Case cases[] = {
      {kTime, TF_HOURMINUTESECONDMILLISECOND, u"09:05:03.042"},
      {kTime, TF_MINUTES | TF_SECONDS, u"05:03"},
      {kTime, 0, u""},
      {kTime, TF_MILLISECONDS, u"042"},
      {kTime, TF_HOURS | TF_MILLISECONDS, u"09.042"},
      {kTime, TF_HOURS | TF_SECONDS, u"09:03"},
      {{123, 0, 0, 1234}, TF_HOURS | TF_MILLISECONDS, u"123.1234"},
  };
  for (const Case& c : cases) EXPECT_EQ(TIMETOSTRING(c.Time, c.Parts), c.Expected) << int(c.Parts);
  TDATETIME dateTime{kMarchFifth, kTime};
  EXPECT_EQ(DATETIMETOSTRING(dateTime, u"", TF_HOURMINUTESECONDMILLISECOND),
            u"05.03.2024 09:05:03.042");
}

TEST(Calendar, CountsDaysFromTheFirstOfJanuaryOfYearOne) {
  EXPECT_EQ(GETDAYNUM(1, 1, 1), 1);
  // 1969 full years hold 1969 * 365 = 718685 days plus 492 - 19 + 4 = 477 leap days, 719162 in
  // all; the day itself makes it 719163.
  EXPECT_EQ(GETDAYNUM(1970, 1, 1), 719163);
  // The year 2000 has a 29 February between the two dates and 1900 has none, hence 2 and 1.
  EXPECT_EQ(GETDAYNUM(2000, 3, 1) - GETDAYNUM(2000, 2, 28), 2);
  EXPECT_EQ(GETDAYNUM(1900, 3, 1) - GETDAYNUM(1900, 2, 28), 1);
  EXPECT_EQ(DATETODAYNUM(kMarchFifth), GETDAYNUM(2024, 3, 5));
  // A damaged month counts at most the twelve months of the year.
  EXPECT_EQ(GETDAYNUM(2023, 13, 1), GETDAYNUM(2024, 1, 1));
}

TEST(Calendar, DayOfWeekComesFromTheDateAlone) {
  struct Case {
    TDATECOMPONENTS Date;
    TDAYOFWEEK Expected;
  };
  // The rows agree with the day numbers: day 1 is a Monday, and 719163 leaves 4 when divided by 7,
  // so the first day of 1970 is the fourth weekday, Thursday.
  const Case cases[] = {
      {{1970, 1, 0, 1}, TDAYOFWEEK::Thursday},
      {{2000, 2, 6, 29}, TDAYOFWEEK::Tuesday},  // the stored DayOfWeek (6) is ignored
      {kMarchFifth, TDAYOFWEEK::Tuesday},
      {{1, 1, 0, 1}, TDAYOFWEEK::Monday},
      {{2023, 12, 0, 31}, TDAYOFWEEK::Sunday},
  };
  for (const Case& c : cases) EXPECT_EQ(GETDAYOFWEEK(c.Date), c.Expected) << c.Date.Year;
}

TEST(Calendar, LeapYearsFollowTheGregorianRule) {
  // Century years are leap years only when 400 divides them, which separates 1600 and 2000 from
  // 1900 and 2100.
  const std::pair<int32_t, bool> cases[] = {{1900, false}, {2000, true},  {2024, true},
                                            {2023, false}, {2100, false}, {1600, true}};
  for (auto [year, leap] : cases) EXPECT_EQ(MVDATETIMEUTILS::ISLEAPYEAR(year), leap) << year;
}

TEST(Calendar, MiddleTransformInflectsRussianMonthNamesOnly) {
  // The last letter decides: a soft sign or short i is replaced, while a final t gains a letter.
  // Russian names also lose their capital, whereas English names come back unchanged.
  const std::pair<std::u16string_view, std::u16string_view> cases[] = {
      {u"\u042F\u043D\u0432\u0430\u0440\u044C", u"\u044F\u043D\u0432\u0430\u0440\u044F"},  // -ь
      {u"\u041C\u0430\u0439", u"\u043C\u0430\u044F"},                                      // -й
      {u"\u041C\u0430\u0440\u0442", u"\u043C\u0430\u0440\u0442\u0430"},                    // -т
      {u"\u043C\u0430\u0440\u0442", u"\u043C\u0430\u0440\u0442\u0430"},
      {u"March", u"March"},
      {u"May", u"May"},
      {u"", u""},
  };
  for (auto [name, expected] : cases) EXPECT_EQ(MIDDLETRANSFORM(name), expected);
}

}  // namespace
}  // namespace sp
