/*
 * Checks the functions that find slide starts and neighbouring slides from an index or a position,
 * with times in milliseconds. Small shows are built as project text, loaded through MakeSource and
 * passed on as raw pointers, with a null pointer for no show. Tables of cases then compare results
 * for shows that repeat, stop or close, with and without transitions, and near the upper end of
 * the int32_t range. The tests share only a constant and the show builders, so they do not depend
 * on their order.
 */
#include "app/mainform/ShowArithmetic.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <string>
#include <vector>

#include "ShowSourceFixtures.h"

namespace sp {
namespace {

using test::AddSlides;
using test::MakeSource;
using test::ProjectTextBuilder;

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

// synchpos holds the running end time of each slide, not its length: {5000, 9000, 15000} makes
// slides that start at 0, 5000 and 9000. effectTimes holds the length of the transition that opens
// the slide with the same index.
TRef<TTesSource> Show(const std::vector<int>& synchpos, const std::vector<int>& effectTimes,
                      const std::string& repeat = "repeat") {
  return MakeSource(test::TimedShow(synchpos, effectTimes, repeat));
}

// Slides of 5, 4 and 6 seconds with 2-second transitions; the same without transitions.
TRef<TTesSource> Transitions(const std::string& repeat = "repeat") {
  return Show({5000, 9000, 15000}, {2000, 2000, 2000}, repeat);
}
// Three slides of one second each, so slides start at 0, 1000 and 2000 and one pass lasts 3000.
TRef<TTesSource> Cuts(const std::string& repeat = "repeat") {
  return Show({1000, 2000, 3000}, {0, 0, 0}, repeat);
}

// In a repeating show an index past the last slide runs on into later passes: index 4 is slide 1
// of the second pass, 15000 + 5000 = 20000. Without a transition the result lies 1 ms past the
// boundary, so index 2 of Cuts gives 2000 + 1.
TEST(ShowArithmetic, SlidePositionLiesInsideTheSlide) {
  struct Case {
    const char* Name;
    TRef<TTesSource> Source;
    int32_t Index, Position;
  };
  const Case cases[] = {
      {"first slide with a transition: its start", Transitions(), 0, 0},
      {"with a transition", Transitions(), 1, 5000},
      {"a negative index counts as the first", Transitions(), -3, 0},
      {"the next pass of a repeating show", Transitions(), 4, 20000},
      {"first slide without a transition: 1 ms in", Cuts(), 0, 1},
      {"without a transition", Cuts(), 2, 2001},
      {"one past the last slide of a closing show: its end", Cuts("close"), 3, 3000},
      {"one past the last slide of a repeating show", Cuts(), 3, 3001},
      {"no show", TRef<TTesSource>(), 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(GETSLIDEPOSITION(c.Source.get(), c.Index), c.Position);
  }
  // The index that answers true is one past the final slide, here 3 for three slides. In a
  // repeating show index 3 is just the first slide of the next pass, so it answers false.
  EXPECT_TRUE(ISLASTSLIDE(Cuts("stop").get(), 3));
  EXPECT_FALSE(ISLASTSLIDE(Cuts("stop").get(), 2));
  EXPECT_FALSE(ISLASTSLIDE(Cuts().get(), 3));
  EXPECT_FALSE(ISLASTSLIDE(nullptr, 0));
}

// A playing show moves to where the next transition begins, a paused one to where it has finished,
// 5000 + 2000 = 7000. Sums beyond the range are held at kMax: 2147483000 lies 8000 ms into its
// pass, so the next start would be 2147484000, above 2147483647.
TEST(ShowArithmetic, NextSlideBegin) {
  struct Case {
    const char* Name;
    TRef<TTesSource> Source;
    int32_t Position;
    bool Paused;
    int32_t Result;
  };
  const Case cases[] = {
      {"playing: the start of the transition", Transitions(), 1000, false, 5000},
      {"paused: after the transition", Transitions(), 1000, true, 7000},
      {"from the last slide into the next pass", Transitions(), 14000, false, 15000},
      {"stop mode: the end of the show", Transitions("stop"), 14000, false, 15000},
      {"close mode, paused on the last slide", Cuts("close"), 2500, true, 3000},
      {"without transitions: 1 ms into the slide", Cuts(), 500, false, 1001},
      {"on a boundary: the slide after the next", Cuts(), 1000, false, 2001},
      {"before the show", Cuts(), -500, false, 1},
      {"far on: the start saturates", Transitions(), 2147483000, false, kMax},
      // Every later start saturates to the position itself; the search still ends at once.
      {"at the end of the range, playing", Cuts(), kMax, false, kMax},
      {"at the end of the range, paused", Transitions(), kMax, true, kMax},
      {"just before the end of the range", Transitions(), kMax - 1, false, kMax},
      {"no slides: at once", Show({}, {}), 1234, false, 1234},
      {"duration 0: at once", Show({0, 0, 0}, {0, 0, 0}), 1234, true, 1234},
      {"duration 0 at 0: at once", Show({0, 0}, {0, 0}), 0, false, 0},
      {"no show", TRef<TTesSource>(), 77, false, 77},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Within a pass of the position: microseconds. A search that walks to the last index of a
    // repeating show answers the same, but only after seconds.
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(GETNEXTSLIDEBEGIN(c.Source.get(), c.Position, c.Paused), c.Result);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(1));
  }
}

TEST(ShowArithmetic, PreviousSlideAfterItsTransition) {
  struct Case {
    const char* Name;
    TRef<TTesSource> Source;
    int32_t Position, Result;
  };
  // In the 500 ms case, position 2400 lies in the fourth slide. The third began at 2000, only 400
  // ms earlier, so the result is the start of the second, 1000.
  const Case cases[] = {
      {"from the third slide: the second after its transition", Transitions(), 10000, 7000},
      {"from the second slide: the start", Transitions(), 7300, 0},
      {"at the end of a slide: that slide", Transitions(), 9000, 7000},
      {"from the next pass: the last slide", Transitions(), 16000, 11000},
      // The third slide began 400 ms after the second: within 500 ms, so two back.
      {"within 500 ms: two slides back", Show({1000, 2000, 2300, 5000}, {0, 0, 0, 0}), 2400,
       1000},
      {"at 0", Transitions(), 0, 0},
      {"before the show", Transitions(), -100, 0},
      {"no slides", Show({}, {}), 5000, 0},
      {"no show", TRef<TTesSource>(), 5000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(GETPREVSLIDEAFTEREFFECT(c.Source.get(), c.Position), c.Result);
  }
}

TEST(ShowArithmetic, SlideIdentifiersAndRounding) {
  ProjectTextBuilder b;
  AddSlides(b, {1000, 2000},
            {{"", "", {}, {{"slideid", "Intro"}}}, {"", "", {}, {{"slideid", "End"}}}});
  TRef<TTesSource> source = MakeSource(b.Text());
  EXPECT_EQ(SLIDEID2INDEX(source.get(), u"End"), 1);
  EXPECT_EQ(SLIDEID2INDEX(source.get(), u"end"), -1);
  EXPECT_EQ(SLIDEID2INDEX(nullptr, u"End"), -1);

  // Halves go to the even neighbour. Values outside int32_t are held at its limits and NaN gives
  // 0, because a plain conversion of such a double is undefined in C++.
  EXPECT_EQ(ROUNDPOSITION(2.5), 2);
  EXPECT_EQ(ROUNDPOSITION(3.5), 4);
  EXPECT_EQ(ROUNDPOSITION(-1e300), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(ROUNDPOSITION(1e300), kMax);
  EXPECT_EQ(ROUNDPOSITION(std::numeric_limits<double>::quiet_NaN()), 0);
}

}  // namespace
}  // namespace sp
