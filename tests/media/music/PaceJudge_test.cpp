// The judge of a clock's pace, read as a loaded machine reads it: now and then late, the clock in
// a mixer's steps. A late reading may delay a verdict, never turn it.
#include "media/music/PaceJudge.h"

#include <gtest/gtest.h>

#include <cmath>

namespace sp {
namespace {

struct Verdicts {
  int Keeps = 0;
  int Misses = 0;
};

// Reads a clock at `rate` times real time in steps of `step` ms for `ms` of real time, the
// readings coming 5 ms apart with now and then a late one, and counts the verdicts.
Verdicts Judge(TPaceJudge& judge, double rate, double step, double ms) {
  Verdicts out;
  double now = 0;
  for (int i = 0; now < ms; ++i) {
    now += i % 20 == 19 ? 40 : i % 33 == 32 ? 25 : i % 51 == 50 ? 90 : 5;
    const double exact = now * rate;
    judge.Read(1000 + now, step > 0 ? std::floor(exact / step) * step : exact);
    out.Keeps += judge.KeepsPace() ? 1 : 0;
    out.Misses += judge.MissesPace() ? 1 : 0;
  }
  return out;
}

TEST(PaceJudge, LateReadingsDelayAVerdictAndNeverTurnIt) {
  struct Case {
    double Rate;
    bool Keeps;
    bool Misses;
  };
  const Case cases[] = {{1.0, true, false},   {0.98, true, false},  {1.02, true, false},
                        {0.95, false, false}, {1.05, false, false}, {0.9, false, true},
                        {1.1, false, true},   {0.5, false, true}};
  for (const Case& c : cases)
    for (double step : {0.0, 23.22, 85.33, 200.0}) {
      SCOPED_TRACE(testing::Message() << c.Rate << " x real time in steps of " << step << " ms");
      TPaceJudge judge(500, 0.05);
      const Verdicts v = Judge(judge, c.Rate, step, 5000);
      EXPECT_EQ(v.Keeps > 0, c.Keeps);
      EXPECT_EQ(v.Misses > 0, c.Misses);
    }
}

// A clock that stands has no edges: no verdict either way. Once it runs, a verdict comes after a
// whole window of its edges, and after Clear only once a whole window of new ones lies behind.
TEST(PaceJudge, AStandingClockOrAClearedJudgeGivesNoVerdict) {
  TPaceJudge judge(500, 0.05);
  double now = 0;
  const auto runTo = [&](double until, bool keepsAtTheEnd) {
    for (; now < until; now += 5) {
      judge.Read(now, now - 1300);
      EXPECT_FALSE(judge.MissesPace());
    }
    EXPECT_EQ(judge.KeepsPace(), keepsAtTheEnd) << "at " << now;
  };
  for (; now < 2000; now += 5) {
    judge.Read(now, 700);
    EXPECT_FALSE(judge.KeepsPace());
    EXPECT_FALSE(judge.MissesPace());
  }
  runTo(2400, false);
  runTo(2600, true);
  judge.Clear();
  runTo(3000, false);
  runTo(3200, true);
}

}  // namespace
}  // namespace sp
