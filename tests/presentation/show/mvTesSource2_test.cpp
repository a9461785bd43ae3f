/*
 * Checks how a TTesSource turns project text into slide times, options and slide actions. Building
 * the source reads the synchrony points and effects and fixes the times for one pass of the show.
 * Index and time are then converted into each other over later passes and over the blank stretch
 * before the start, which has the index -1. Building also writes settled values back into the
 * project text, so several tests read Ini as well as the fields. Texts come from the builder
 * helpers, and the odd ones probe empty, negative, huge and unordered values.
 */
#include "presentation/show/mvTesSource2.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "CaptureStdout.h"
#include "ShowSourceFixtures.h"
#include "base/core/wpCommandLine.h"
#include "presentation/show/mvTesSlideRandom.h"

namespace sp {
namespace {

using test::AddSlides;
using test::MakeSource;
using test::ProjectTextBuilder;
using test::SlideEffect;
using test::TimedShow;

// The first index from -1 upwards whose times hold the time, as the show's time line defines it.
int32_t ScanIndex(const TTesSource& source, double time, int32_t limit) {
  // A plain reference for GETSLIDEINDEX. Both ends count as inside, so on a border shared by two
  // slides the lower index wins. If no index below the limit fits, the limit itself comes back.
  TSlideTimes t;
  for (int32_t index = -1; index < limit; ++index) {
    source.GETSLIDETIMESWITHREP(index, t);
    if (t.Start <= time && time <= t.End) return index;
  }
  return limit;
}

// The five values of a slide are its start, its end, the length of its own transition, that of the
// next slide's transition, and the end plus that last length. When the show repeats, the next
// slide after the last is the first, so its transition counts too. With stop or close, in any
// letter case, nothing follows and the value is 0.
TEST(ShowSourceTimes, SlideTimesFollowSynchronyPointsAndTransitions) {
  struct Case {
    const char* name;
    std::vector<int> synchpos, effects;
    const char* repeat;
    std::vector<TSlideTimes> times;
    double duration;
  };
  const Case cases[] = {
      {"transitions",
       {5000, 9000, 15000},
       {2000, 2000, 2000},
       "repeat",
       {{0, 5000, 2000, 2000, 7000},
        {5000, 9000, 2000, 2000, 11000},
        {9000, 15000, 2000, 2000, 17000}},
       15000},
      {"stop ends without transition",
       {5000, 9000, 15000},
       {2000, 2000, 2000},
       "Stop",
       {{0, 5000, 2000, 2000, 7000},
        {5000, 9000, 2000, 2000, 11000},
        {9000, 15000, 2000, 0, 15000}},
       15000},
      {"close ends without transition",
       {5000, 9000},
       {1000, 3000},
       "CLOSE",
       {{0, 5000, 1000, 3000, 8000}, {5000, 9000, 3000, 0, 9000}},
       9000},
      {"no transitions",
       {3000, 7000},
       {0, 0},
       "repeat",
       {{0, 3000, 0, 0, 3000}, {3000, 7000, 0, 0, 7000}},
       7000},
      {"transition longer than its slide",
       {5000, 5400, 9000},
       {500, 1000, 0},
       "repeat",
       {{0, 5000, 500, 1000, 6000}, {5000, 5400, 400, 0, 5400}, {5400, 9000, 0, 500, 9500}},
       9000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto source = MakeSource(TimedShow(c.synchpos, c.effects, c.repeat));
    ASSERT_EQ(source->SlidesCount, static_cast<int32_t>(c.times.size()));
    for (size_t i = 0; i < c.times.size(); ++i)
      EXPECT_EQ(source->SlideInfo[i].Times, c.times[i]) << i;
    EXPECT_EQ(source->Duration, c.duration);
  }
}

// An index past the last slide means a later pass. Index 7 of three slides is pass 2, slide 1: 2 *
// 15000 + 5000 = 35000. The stretch before the show is index -1, and anything below it gives one
// common far stretch; both report pass -1.
TEST(ShowSourceTimes, RepetitionsAndTheStretchBeforeTheShow) {
  auto source = MakeSource(TimedShow({5000, 9000, 15000}, {2000, 2000, 2000}));
  struct Case {
    int32_t index;
    int32_t repetition;
    TSlideTimes times;
  };
  const Case cases[] = {
      {-1, -1, {BEFORESHOWSTART, 0, 0, 2000, 2000}},
      {-2, -1, {FARBEFORESHOWSTART, BEFORESHOWSTART, 0, 0, BEFORESHOWSTART}},
      {-5, -1, {FARBEFORESHOWSTART, BEFORESHOWSTART, 0, 0, BEFORESHOWSTART}},
      {0, 0, {0, 5000, 2000, 2000, 7000}},
      {2, 0, {9000, 15000, 2000, 2000, 17000}},
      {3, 1, {15000, 20000, 2000, 2000, 22000}},
      {7, 2, {35000, 39000, 2000, 2000, 41000}},
  };
  for (const Case& c : cases) {
    TSlideTimes t;
    EXPECT_EQ(source->GETSLIDETIMESWITHREP(c.index, t), c.repetition) << c.index;
    EXPECT_EQ(t, c.times) << c.index;
  }
}

TEST(ShowSourceTimes, SlideIndexAtAndAroundEverySlideOverSeveralPasses) {
  auto source = MakeSource(TimedShow({5000, 9000, 15000}, {2000, 2000, 2000}));
  // Time 0 is the end of the blank stretch, and an end belongs to what ends there, so the first
  // slide starts just after 0.
  EXPECT_EQ(source->GETSLIDEINDEX(0), -1);
  EXPECT_EQ(source->GETSLIDEINDEX(-500), -1);
  EXPECT_EQ(source->GETSLIDEINDEX(BEFORESHOWSTART), -1);
  // Twelve indexes over three slides make four passes, which covers the borders between passes as
  // well as those within one.
  for (int32_t index = 0; index < 12; ++index) {
    TSlideTimes t;
    source->GETSLIDETIMESWITHREP(index, t);
    // A slide's end belongs to it; its start to the slide before.
    EXPECT_EQ(source->GETSLIDEINDEX(t.Start), index - 1) << index;
    EXPECT_EQ(source->GETSLIDEINDEX(t.Start + 0.5), index) << index;
    EXPECT_EQ(source->GETSLIDEINDEX((t.Start + t.End) / 2), index) << index;
    EXPECT_EQ(source->GETSLIDEINDEX(t.End - 0.5), index) << index;
    EXPECT_EQ(source->GETSLIDEINDEX(t.End), index) << index;
    EXPECT_EQ(source->GETSLIDEINDEX(t.End + 0.5), index + 1) << index;
  }
}

// Ends that go backwards rule out a plain ordered search, so the result is compared with the scan.
// Building such a show prints an assertion but still gives a usable source.
TEST(ShowSourceTimes, SlideIndexAgreesWithTheScanWhenSlideEndsAreOutOfOrder) {
  test::CaptureStdout out;
  auto source = MakeSource(TimedShow({5000, 3000, 8000, 7000, 9000}, {0, 0, 0, 0, 0}));
  EXPECT_NE(out.Finish().find("Assertion"), std::string::npos);
  // The ends are multiples of 250, so the first check meets the borders exactly and the second
  // falls just behind them. The last end is 9000, so the times run through more than five passes.
  for (double time = -100; time < 50000; time += 250) {
    EXPECT_EQ(source->GETSLIDEINDEX(time), ScanIndex(*source, time, 1000)) << time;
    EXPECT_EQ(source->GETSLIDEINDEX(time + 0.25), ScanIndex(*source, time + 0.25, 1000)) << time;
  }
}

// Times and shows for which counting passes would divide by zero, overflow or loop for very long.
// Without a positive length there are no passes, and late times stay on the last slide: 2 of
// three, 1 of two. Minus infinity and NaN count as before the show, and an index too big for
// int32_t stops at its maximum.
TEST(ShowSourceTimes, GuardedTimesAnswerAtOnce) {
  test::CaptureStdout out;
  auto noSynchpos = MakeSource(TimedShow({0, 0, 0}, {0, 0, 0}));
  auto negativeEnd = MakeSource(TimedShow({1000, -500}, {0, 0}));
  auto ordinary = MakeSource(TimedShow({5000, 9000, 15000}, {2000, 2000, 2000}));
  out.Finish();
  // The clock starts after the sources are built, so the limit of one second covers the lookups
  // alone. A search that walked pass by pass up to 1e300 would exceed it.
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(noSynchpos->GETSLIDEINDEX(100), 2);
  EXPECT_EQ(noSynchpos->GETSLIDEINDEX(1e12), 2);
  EXPECT_EQ(negativeEnd->GETSLIDEINDEX(500), 0);
  EXPECT_EQ(negativeEnd->GETSLIDEINDEX(2000), 1);
  EXPECT_EQ(ordinary->GETSLIDEINDEX(-1e12), -1);
  EXPECT_EQ(ordinary->GETSLIDEINDEX(-std::numeric_limits<double>::infinity()), -1);
  EXPECT_EQ(ordinary->GETSLIDEINDEX(std::nan("")), -1);
  // Pass 66666 starts at 999990000; its third slide runs from 999999000 to 1000005000.
  EXPECT_EQ(ordinary->GETSLIDEINDEX(1e9), 66666 * 3 + 2);
  EXPECT_EQ(ordinary->GETSLIDEINDEX(1e300), std::numeric_limits<int32_t>::max());
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
}

// With no slides every index asked for, even 0 or 7, gives the same blank stretch and pass -1.
// GETEFFPARAMS returns null and sets the time to 0, so callers have to check the pointer before
// using an effect.
TEST(ShowSourceTimes, AShowWithoutSlidesIsAllBlankStretch) {
  auto source = MakeSource(ProjectTextBuilder().Section("Main").Text());
  EXPECT_EQ(source->SlidesCount, 0);
  EXPECT_EQ(source->GETSLIDEINDEX(5000), -1);
  for (int32_t index : {-3, -1, 0, 7}) {
    TSlideTimes t;
    EXPECT_EQ(source->GETSLIDETIMESWITHREP(index, t), -1);
    EXPECT_EQ(t, (TSlideTimes{BEFORESHOWSTART, 0, 0, 0, 0})) << index;
  }
  double time = 1, smooth = 1;
  EXPECT_EQ(source->GETEFFPARAMS(0, time, smooth), nullptr);
  EXPECT_EQ(time, 0);
}

// The count comes straight from the project text. It is held between 0 and MAXSLIDESCOUNT, so a
// damaged file can't ask for two billion slide records.
TEST(ShowSourceTimes, AHugeSlideCountIsBounded) {
  test::CaptureStdout out;
  auto source = MakeSource(ProjectTextBuilder()
                               .Section("Times")
                               .Key("opt_slidescount", "2147483647")
                               .Key("opt_synchpos1", "100")
                               .Text());
  EXPECT_EQ(source->SlidesCount, MAXSLIDESCOUNT);
  auto negative =
      MakeSource(ProjectTextBuilder().Section("Times").Key("opt_slidescount", "-4").Text());
  EXPECT_EQ(negative->SlidesCount, 0);
}

// Asking for the time of a defowntime effect without one has a side effect: the time is stored in
// the slide's record. The first slide asks first, for its next transition, and gets 0; the second
// slide then asks for its own and finds 1500. The order in which the times are worked out
// therefore shows in the result.
TEST(ShowSourceTimes, DefOwnTimeTakesTheCatalogueTimeOnlyAfterTheWritingCall) {
  ProjectTextBuilder b;
  b.Section("Main").Object("TheEffect", "AnEffect").Key("time", "1500");
  b.Object("dissolve", "dissolve").Key("stdidx", "2").Key("checked", "1").End().End();
  AddSlides(b, {4000, 8000}, {{"push", "1000"}, {"defowntime", ""}});
  auto source = MakeSource(b.Text());
  // The first call wrote the time into the slide's record and answered 0.
  EXPECT_EQ(source->SlideInfo[0].Times.NextEffect, 0);
  EXPECT_EQ(source->SlideInfo[1].Times.EffectIn, 1500);
  EXPECT_EQ(source->Ini->FINDSECTION(u"Slide2")->FINDOBJECT(u"TheEffect")->GETSTRING(u"time", u""),
            u"1500");

  // Here Main has no TheEffect to take a time from, so the answer stays 0 and nothing is written
  // to the record.
  ProjectTextBuilder plain;
  plain.Section("Main");
  AddSlides(plain, {4000, 8000}, {{"push", "1000"}, {"defowntime", ""}});
  auto withoutRandom = MakeSource(plain.Text());
  EXPECT_EQ(withoutRandom->SlideInfo[1].Times.EffectIn, 0);
  EXPECT_EQ(
      withoutRandom->Ini->FINDSECTION(u"Slide2")->FINDOBJECT(u"TheEffect")->FINDIDENT(u"time"),
      nullptr);
}

TEST(ShowSourceOptions, OptionsAndSlideNames) {
  ProjectTextBuilder b;
  b.Section("Main")
      .Key("opt_repeat", "whatever")
      .Key("opt_pausewheninactive", "0")
      .Key("opt_scr_hidercolor", "16711935")
      .Key("opt_scr_unsharpamount", "0.25");
  AddSlides(b, {1000, 2000, 3000, 4000}, {});
  b.Section("Slide1").Key("slideid", "Intro").Key("Picture", "Images\\ignored.jpg");
  b.Section("Slide2").Key("Picture", "Trip\\Day 1\\Beach.view.jpg");
  b.Section("Slide3").Key("slideid", "").Key("Picture", "Plain");
  auto source = MakeSource(b.Text());
  EXPECT_EQ(source->EndAction, eaRepeat);
  EXPECT_FALSE(source->PauseWhenInactive);
  // 16711935 is 0xFF00FF, which gives full red and blue and no green.
  EXPECT_EQ(source->HiderColor, (TFColor{0xFF, 0x00, 0xFF}));
  EXPECT_FLOAT_EQ(source->UnsharpAmount, 0.25f);
  EXPECT_EQ(source->SlideInfo[0].Name, u"Intro");
  EXPECT_EQ(source->SlideInfo[1].Name, u"Beach.view");
  EXPECT_EQ(source->SlideInfo[2].Name, u"Plain");
  EXPECT_EQ(source->SlideInfo[3].Name, u"");
  EXPECT_FALSE(source->IsScreenSaver);
  EXPECT_EQ(source->Ini->READSTRING(u"Main", u"opt_ssaver", u""), u"0");
}

TEST(ShowSourceOptions, AScreenSaverProgramRepeatsTheShow) {
  // The arguments belong to the whole process. They are put back right after the source is built,
  // before a check can fail.
  const std::vector<std::string> saved = wpCommandLine::ProgramArguments();
  INITCOMMANDS({"/opt/shows/Holiday.SCR"});
  auto source = MakeSource(ProjectTextBuilder().Section("Main").Key("opt_repeat", "stop").Text());
  INITCOMMANDS(saved);
  // The .SCR ending of the program, in capitals here, makes the show a screen saver. That
  // overrides the project's "stop", and the forced options are written to Ini, where later readers
  // find them.
  EXPECT_TRUE(source->IsScreenSaver);
  EXPECT_EQ(source->EndAction, eaRepeat);
  for (auto [key, value] : {std::pair{u"opt_ssaver", u"1"},
                            {u"opt_fcp", u"0"},
                            {u"opt_hidecursor", u"1"},
                            {u"opt_scr_full", u"1"},
                            {u"opt_repeat", u"repeat"}})
    EXPECT_EQ(source->Ini->READSTRING(u"Main", key, u""), value);
}

// "pause" and "loop" stop at the slide with or without a manual show. An empty value stops only in
// a manual show, while a missing item or an unknown value such as "stop" does not stop even there.
TEST(ShowSourceActions, EndActionsWithAndWithoutManualShow) {
  struct Case {
    const char* endAction;  // nullptr: no item
    bool manual;
    bool stops;
    // For "loop" this is the slide's length without its transition: 6000 - 2000 - 1000 = 3000. In
    // the other cases it is 0, and the starting value of -1 below shows that it really is written.
    double loop;
  };
  const Case cases[] = {
      {"pause", false, true, 0},  {"PAUSE", true, true, 0},  {"loop", false, true, 3000},
      {"LOOP", true, true, 3000}, {"", false, false, 0},     {"", true, true, 0},
      {nullptr, false, false, 0}, {nullptr, true, false, 0}, {"stop", true, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.endAction ? c.endAction : "<none>") + (c.manual ? " manual" : ""));
    ProjectTextBuilder b;
    b.Section("Main").Key("opt_manualshow", c.manual ? "1" : "0");
    b.Object("TheEffect", "AnEffect").Key("time", "1000");
    b.Object("push", "push").Key("stdidx", "9").End().End();
    SlideEffect second{"push", "1000"};
    if (c.endAction) second.Keys = {{"Pers_EndAction", c.endAction}};
    AddSlides(b, {2000, 6000}, {{"quick", ""}, second});
    auto source = MakeSource(b.Text());
    double loop = -1;
    EXPECT_EQ(source->ISSLIDEREPSTOP(1, loop), c.stops);
    EXPECT_EQ(loop, c.loop);
  }
  auto source = MakeSource(TimedShow({1000}, {0}));
  double loop = -1;
  // The indexes 5 and -1 lie outside the single slide's first pass and must be answered without a
  // stop.
  EXPECT_FALSE(source->ISSLIDEREPSTOP(5, loop));
  EXPECT_FALSE(source->ISSLIDEREPSTOP(-1, loop));
}

// A launch needs both Pers_RunApp set to 1 and a program name that is not empty. In the other
// cases the name is cleared, so a stale one can't be started by mistake. Index 4 lies past the
// four slides and is answered like a slide without a launch.
TEST(ShowSourceActions, ProgramLaunches) {
  ProjectTextBuilder b;
  AddSlides(b, {1000, 2000, 3000, 4000}, {});
  b.Section("Slide1").Key("Pers_RunApp", "1").Key("RunAppFN", "/usr/bin/calc");
  b.Section("Slide2").Key("Pers_RunApp", "1").Key("RunAppFN", "");
  b.Section("Slide3").Key("Pers_RunApp", "0").Key("RunAppFN", "/usr/bin/calc");
  auto source = MakeSource(b.Text());
  const std::pair<bool, std::u16string> expected[] = {
      {true, u"/usr/bin/calc"}, {false, u""}, {false, u""}, {false, u""}, {false, u""}};
  for (int32_t i = 0; i < 5; ++i) {
    std::u16string program = u"stale";
    EXPECT_EQ(source->ISITEMRUNACTION(i, program), expected[i].first) << i;
    EXPECT_EQ(program, expected[i].second) << i;
  }
}

}  // namespace
}  // namespace sp
