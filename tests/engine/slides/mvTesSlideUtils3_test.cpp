#include "engine/slides/mvTesSlideUtils3.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "CaptureStdout.h"
#include "RecordingDrawer.h"
#include "ShowSourceFixtures.h"
#include "SlideFixtures.h"
#include "engine/dialogs/mvTesDialogs.h"
#include "presentation/objects/mvTesObjectProps.h"

namespace sp {
namespace {

using test::AddSlides;
using test::ProjectTextBuilder;
using test::SlideEffect;

// ASCII text as UTF-16.
std::u16string Wide(const char* text) { return std::u16string(text, text + std::strlen(text)); }

// What the engine would hold: every list delivered, and, at each delivery, a read of every
// container of the list before it, which ASan turns into a failure if one was already freed.
struct TRecordingReceiver {
  std::vector<std::vector<int32_t>> Lists;
  std::vector<TDrawContainer*> Held;
  // A stopping engine: its closed queue drops the lists, and it keeps drawing the one it holds.
  bool Refuses = false;

  void Attach(TSlideCache& cache) {
    cache.OnSlideSynch = [this](TSlideCache*, TDrawContainer* const* items, int32_t count) {
      Touch();
      if (Refuses) return false;
      Held.assign(items, items + count);
      std::vector<int32_t> list;
      for (TDrawContainer* item : Held) list.push_back(item->AbsIndex);
      Lists.push_back(list);
      return true;
    };
  }
  // Reads every field the engine reads of the containers it holds.
  double Touch() const {
    double sum = 0;
    for (TDrawContainer* item : Held)
      sum += item->AbsIndex + item->Times.Start + item->Times.VisibleEnd + item->RepOffset;
    return sum;
  }
};

// The indices a cache holds.
std::vector<int32_t> Held(const TSlideCache& cache) {
  std::vector<int32_t> indices;
  for (int32_t i = 0; i < cache.GETITEMCOUNT(); ++i) indices.push_back(cache.GETITEM(i)->AbsIndex);
  return indices;
}

std::vector<int32_t> Range(int32_t first, int32_t last) {
  std::vector<int32_t> r;
  for (int32_t i = first; i <= last; ++i) r.push_back(i);
  return r;
}

// A producer and its cache over a project text, with the geometry of an 800 × 600 view.
struct TWindow {
  explicit TWindow(const std::string& text, int32_t preload = 3)
      : Source(test::MakeSource(text)),
        Producer(new TSlideProducer(Source.get(), nullptr, {800, 600}, false)),
        Cache(new TSlideCache(Producer, true, preload)) {
    Producer->Timing.Reset(new TTiming);
    Producer->SETSIZE({800, 600}, 100, 100, false);
    Receiver.Attach(*Cache);
  }
  // Passes until nothing changes any more; the number of builds. A bound catches a cache that
  // never settles.
  int32_t Settle(double t) {
    int32_t builds = 0;
    for (int32_t pass = 0; pass < 20; ++pass) {
      if (!Cache->UPDATEONE(t)) return builds;
      ++builds;
    }
    ADD_FAILURE() << "the window never settled at " << t;
    return builds;
  }

  TRef<TTesSource> Source;
  TSlideProducer* Producer;  // the cache's
  TRef<TSlideCache> Cache;
  TRecordingReceiver Receiver;
};

// Three slides of a second each; a 400 ms transition into the second slide.
std::string ThreeSlides(const std::string& intoFirst = "") {
  ProjectTextBuilder b;
  b.Section("Main").Key("projectname", "Three");
  AddSlides(b, {1000, 2000, 3000},
            {intoFirst.empty() ? SlideEffect{"quick", ""} : SlideEffect{"push", intoFirst},
             SlideEffect{"push", "400"}, SlideEffect{"quick", ""}});
  return b.Text();
}

TEST(SlideWindow, TimesThroughRepetitions) {
  TWindow w(ThreeSlides("300"));
  struct Case {
    int32_t index;
    TSlideTimes times;
    double offset;
  };
  const Case cases[] = {
      {-2, {FARBEFORESHOWSTART, BEFORESHOWSTART, 0, 0, BEFORESHOWSTART}, 0},
      {-1, {BEFORESHOWSTART, 0, 0, 300, 300}, 0},
      {0, {0, 1000, 300, 400, 1400}, 0},
      {2, {2000, 3000, 0, 300, 3300}, 0},
      // Index 4 is the second slide of the second pass, one show duration later.
      {4, {4000, 5000, 400, 0, 5000}, 3000},
      {7, {7000, 8000, 400, 0, 8000}, 6000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(w.Producer->GETTIMESWITHOFFS(c.index), c.times) << c.index;
    EXPECT_EQ(w.Producer->GETREPOFFSET(c.index), c.offset) << c.index;
  }
}

// The window at a table of show times, each reached from the previous one as the show plays
// (and seeks back at the end).
TEST(SlideWindow, FollowsTheShowTime) {
  struct Case {
    const char* show;
    double t;
    int32_t first, last;  // the visible interval
    std::vector<int32_t> window;
  };
  const std::string plain = ThreeSlides();
  const std::string intoFirst = ThreeSlides("300");
  const Case cases[] = {
      {"plain", 0, 0, 0, {0, 1, 2}},
      // The second slide comes in during the first one's last 400 ms... its start is the
      // first's end: at 1000 both are visible, the window still counted from the first.
      {"plain", 1000, 0, 1, {0, 1, 2}},
      {"plain", 1400, 0, 1, {0, 1, 2}},
      // Compared in whole ms: 1400.4 is still 1400.
      {"plain", 1400.4, 0, 1, {0, 1, 2}},
      {"plain", 1400.6, 1, 1, {1, 2, 3}},
      {"plain", 2999, 2, 2, {2, 3, 4}},
      // The second pass, one duration later.
      {"plain", 3500, 3, 3, {3, 4, 5}},
      {"plain", 4200, 3, 4, {3, 4, 5}},
      {"plain", 10500, 10, 10, {10, 11, 12}},
      {"plain", 500, 0, 0, {0, 1, 2}},
      // With a transition into the first slide the blank stretch before the show stays until it
      // has ended, and every pass's last slide leaves with the transition into the next pass.
      {"into first", 0, -1, 0, {-1, 0, 1}},
      {"into first", 300, -1, 0, {-1, 0, 1}},
      {"into first", 301, 0, 0, {0, 1, 2}},
      {"into first", 3100, 2, 3, {2, 3, 4}},
      {"into first", 3301, 3, 3, {3, 4, 5}},
  };
  TWindow windows[] = {TWindow(plain), TWindow(intoFirst)};
  for (const Case& c : cases) {
    TWindow& w = windows[std::string(c.show) == "plain" ? 0 : 1];
    int32_t first = 0, last = 0;
    w.Settle(c.t);
    w.Producer->GETVISIBLEINTERVAL(c.t, first, last);
    EXPECT_EQ(first, c.first) << c.show << " at " << c.t;
    EXPECT_EQ(last, c.last) << c.show << " at " << c.t;
    EXPECT_EQ(Held(*w.Cache), c.window) << c.show << " at " << c.t;
    for (int32_t i = 0; i < w.Cache->GETITEMCOUNT(); ++i) {
      const TDrawContainer* item = w.Cache->GETITEM(i);
      EXPECT_EQ(item->Times, w.Producer->GETTIMESWITHOFFS(item->AbsIndex)) << c.t;
      EXPECT_EQ(item->Timing.get(), w.Producer->Timing.get());
      ASSERT_NE(item->Slide, nullptr) << c.show << " at " << c.t << " index " << item->AbsIndex;
    }
  }
}

TEST(SlideWindow, ContainersCarryTheirSlideAndTransition) {
  TWindow w(ThreeSlides("300"));
  w.Settle(0);
  ASSERT_EQ(Held(*w.Cache), (std::vector<int32_t>{-1, 0, 1}));
  // Before the show: the first slide's background, no length, leaving with the first slide's
  // transition; nothing comes before it.
  const TDrawContainer* before = w.Cache->GETITEM(0);
  EXPECT_EQ(before->Slide->SlideStart, BEFORESHOWSTART);
  EXPECT_EQ(before->Slide->SlideEnd, BEFORESHOWSTART);
  EXPECT_EQ(before->Slide->EffectOutLength, 300);
  ASSERT_NE(before->Effect.get(), nullptr);
  EXPECT_EQ(before->Effect->Effect, nullptr);
  const TDrawContainer* first = w.Cache->GETITEM(1);
  EXPECT_EQ(first->Slide->SlideIndex, 0);
  ASSERT_NE(first->Effect.get(), nullptr);
  EXPECT_EQ(first->Effect->Length, 300);
  EXPECT_EQ(first->Effect->Effect, first->Slide->Effect);

  // The second pass's slides keep the first pass's times; the container carries the offset.
  w.Settle(4200);
  const TDrawContainer* second = w.Cache->GETITEM(1);
  ASSERT_EQ(second->AbsIndex, 4);
  EXPECT_EQ(second->RepOffset, 3000);
  EXPECT_EQ(second->Slide->SlideIndex, 1);
  EXPECT_EQ(second->Slide->Repetition, 1);
  EXPECT_EQ(second->Slide->SlideStart, 1000);
  EXPECT_EQ(second->Times.Start, 4000);
  ASSERT_NE(second->Effect.get(), nullptr);
  EXPECT_EQ(second->Effect->Length, 400);
  // A cut is a transition without effect.
  const TDrawContainer* third = w.Cache->GETITEM(2);
  ASSERT_EQ(third->AbsIndex, 5);
  ASSERT_NE(third->Effect.get(), nullptr);
  EXPECT_EQ(third->Effect->Effect, nullptr);
  EXPECT_EQ(third->Effect->Length, 0);
  EXPECT_EQ(third->Slide->Effect, nullptr);
}

TEST(SlideWindow, MissingSectionGivesAContainerWithoutSlide) {
  ProjectTextBuilder b;
  b.Section("Times").Key("opt_slidescount", "3");
  for (int i = 1; i <= 3; ++i) b.Key("opt_synchpos" + std::to_string(i), std::to_string(i * 1000));
  b.Section("Slide1").Key("x", "1");
  b.Section("Slide3").Key("x", "1");
  TWindow w(b.Text());
  w.Settle(0);
  ASSERT_EQ(Held(*w.Cache), (std::vector<int32_t>{0, 1, 2}));
  EXPECT_NE(w.Cache->GETITEM(0)->Slide, nullptr);
  EXPECT_EQ(w.Cache->GETITEM(1)->Slide, nullptr);
  EXPECT_EQ(w.Cache->GETITEM(1)->Times, (TSlideTimes{1000, 2000, 0, 0, 2000}));
  EXPECT_NE(w.Cache->GETITEM(2)->Slide, nullptr);
}

// One build per pass, nearest first; items that left go one at a time, each after a list
// without it was delivered, and the last one stays until another has come.
TEST(SlideWindow, OneBuildPerPassAndTheLastItemStays) {
  TWindow w(ThreeSlides());
  EXPECT_EQ(w.Settle(0), 3);
  EXPECT_EQ(w.Receiver.Lists, (std::vector<std::vector<int32_t>>{{0}, {0, 1}, {0, 1, 2}}));
  w.Receiver.Lists.clear();

  // A jump past the whole window: 0 and 1 go, 2 stays alone until 3 is there.
  EXPECT_TRUE(w.Cache->UPDATEONE(3500));
  EXPECT_EQ(w.Receiver.Lists, (std::vector<std::vector<int32_t>>{{1, 2}, {2}, {2, 3}}));
  EXPECT_TRUE(w.Cache->UPDATEONE(3500));
  EXPECT_TRUE(w.Cache->UPDATEONE(3500));
  EXPECT_FALSE(w.Cache->UPDATEONE(3500));
  EXPECT_EQ(w.Receiver.Lists,
            (std::vector<std::vector<int32_t>>{{1, 2}, {2}, {2, 3}, {3}, {3, 4}, {3, 4, 5}}));
  w.Receiver.Touch();

  // A seek back to 1..3: 3 stays, the nearest slide first.
  w.Receiver.Lists.clear();
  w.Settle(1500);
  EXPECT_EQ(w.Receiver.Lists, (std::vector<std::vector<int32_t>>{{3, 5}, {3}, {1, 3}, {1, 2, 3}}));
  w.Receiver.Touch();
}

// A slide that left the window is freed only once the engine has the list without it.
TEST(SlideWindow, AListTheEngineDoesNotTakeKeepsEverySlideItHolds) {
  TWindow w(ThreeSlides());
  w.Settle(0);
  w.Receiver.Refuses = true;
  EXPECT_FALSE(w.Cache->UPDATEONE(3500));
  EXPECT_EQ(Held(*w.Cache), Range(0, 2));
  w.Receiver.Touch();
  w.Receiver.Refuses = false;
  w.Settle(3500);
  EXPECT_EQ(Held(*w.Cache), Range(3, 5));
}

TEST(SlideWindow, UntilTheFirstFrameIsShownOnlyTheSlidesOnScreenAreBuilt) {
  TWindow w(ThreeSlides());
  w.Producer->Timing->PrepareAhead = false;
  EXPECT_EQ(w.Settle(0), 1);
  EXPECT_EQ(Held(*w.Cache), (std::vector<int32_t>{0}));
  // Inside the transition into the second slide both are on screen.
  EXPECT_EQ(w.Settle(1100), 1);
  EXPECT_EQ(Held(*w.Cache), (std::vector<int32_t>{0, 1}));
  w.Producer->Timing->PrepareAhead = true;
  EXPECT_EQ(w.Settle(1100), 1);
  EXPECT_EQ(Held(*w.Cache), Range(0, 2));
}

// Every delivered list is sorted, at most three long and one step from the one before; the
// receiver read every container it held at each delivery (ASan fails on a container freed
// too early).
TEST(SlideWindow, DeliveredListsAcrossAShow) {
  for (int32_t preload : {1, 2, 3}) {
    TWindow w(ThreeSlides("300"), preload);
    for (double t = -50; t < 12000; t += 37) w.Cache->UPDATEONE(t);
    for (double t : {9000.0, 100.0, 6000.0, 0.0}) w.Settle(t);
    w.Receiver.Touch();
    ASSERT_FALSE(w.Receiver.Lists.empty());
    std::vector<int32_t> previous;
    for (const std::vector<int32_t>& list : w.Receiver.Lists) {
      EXPECT_LE(list.size(), 3u);
      EXPECT_FALSE(list.empty());
      EXPECT_TRUE(std::is_sorted(list.begin(), list.end()));
      std::vector<int32_t> changed;
      std::set_symmetric_difference(previous.begin(), previous.end(), list.begin(), list.end(),
                                    std::back_inserter(changed));
      EXPECT_EQ(changed.size(), 1u);
      previous = list;
    }
    EXPECT_EQ(Held(*w.Cache), Range(-1, preload - 2)) << preload;
  }
}

TEST(SlideWindow, ShowsWithoutSlidesOrLength) {
  struct Case {
    const char* what;
    std::vector<int> synchpos;
    int32_t lastIndex;  // the highest index the window may reach
  };
  const Case cases[] = {
      {"no slides", {}, -1},
      {"zero duration", {0, 0, 0}, 4},
      {"negative duration", {-500, -1000}, 3},
  };
  const double times[] = {0,
                          1,
                          -5,
                          1e6,
                          1e15,
                          -1e18,
                          std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity(),
                          std::numeric_limits<double>::quiet_NaN(),
                          0};
  for (const Case& c : cases) {
    ProjectTextBuilder b;
    AddSlides(b, c.synchpos, std::vector<SlideEffect>(c.synchpos.size(), SlideEffect{"", ""}));
    test::CaptureStdout out;  // the source reports slides that end before they start
    TWindow w(b.Text());
    for (double t : times) {
      w.Settle(t);
      int32_t first = 0, last = 0;
      w.Producer->GETVISIBLEINTERVAL(t, first, last);
      EXPECT_LE(first, c.lastIndex) << c.what << " at " << t;
      EXPECT_GE(first, -2) << c.what << " at " << t;
      for (int32_t index : Held(*w.Cache)) EXPECT_LE(index, c.lastIndex) << c.what;
    }
    out.Finish();
    if (c.synchpos.empty()) {
      EXPECT_EQ(w.Cache->GETITEMCOUNT(), 0);
      EXPECT_TRUE(w.Receiver.Lists.empty());
      EXPECT_EQ(w.Producer->GETTIMESWITHOFFS(5), (TSlideTimes{BEFORESHOWSTART, 0, 0, 0, 0}));
      test::CaptureStdout asserted;
      TRef<TTesFilter> effect;
      EXPECT_EQ(w.Producer->GETTESSLIDE(3, effect), nullptr);
      EXPECT_NE(asserted.Finish().find("GetTesSlide - no slides"), std::string::npos);
    } else {
      EXPECT_GT(w.Cache->GETITEMCOUNT(), 0) << c.what;
    }
  }
}

// A show time far along a long show reaches its window at once, not pass by pass.
TEST(SlideWindow, FarTimesOfAShortShow) {
  ProjectTextBuilder b;
  AddSlides(b, {1, 2, 3}, {});
  TWindow w(b.Text());
  w.Settle(2e9 + 0.2);
  // 3 ms passes: 2e9 ms is in pass 666666666, slide 2 (1999999998 .. 2000000001 ends slide 2).
  int32_t first = 0, last = 0;
  w.Producer->GETVISIBLEINTERVAL(2e9, first, last);
  EXPECT_EQ(first, 1999999999);
  EXPECT_EQ(Held(*w.Cache), Range(1999999999, 2000000001));
  w.Settle(1.2);
  EXPECT_EQ(Held(*w.Cache), Range(1, 3));
  // From before the show straight to the far time again.
  w.Settle(-1e12);
  EXPECT_EQ(Held(*w.Cache), Range(-2, 0));
  w.Settle(2e9);
  EXPECT_EQ(Held(*w.Cache), Range(1999999999, 2000000001));
  // Endless times: the last window there is, then straight back.
  const double endless = std::numeric_limits<double>::infinity();
  w.Settle(endless);
  EXPECT_EQ(Held(*w.Cache).back(), std::numeric_limits<int32_t>::max() - 6);
  w.Settle(-endless);
  EXPECT_EQ(Held(*w.Cache), Range(-2, 0));
  // From below, the walk forward stops at the first slide still on screen: 1.7 is 2 ms, where
  // slide 0 (full end 1) has gone.
  w.Settle(1.7);
  EXPECT_EQ(Held(*w.Cache), Range(1, 3));
}

TEST(SlideWindow, PreloadCountOutsideItsRangeIsClamped) {
  struct Case {
    int32_t asked, used;
  };
  for (const Case c : {Case{0, 1}, Case{-7, 1}, Case{4, 3}, Case{2, 2}}) {
    test::CaptureStdout out;
    TWindow w(ThreeSlides(), c.asked);
    const std::string printed = out.Finish();
    EXPECT_EQ(w.Cache->GETPRELOADCOUNT(), c.used) << c.asked;
    EXPECT_EQ(printed.find("PreloadCount out of 1..3") != std::string::npos, c.asked != c.used)
        << printed;
    w.Settle(0);
    EXPECT_EQ(Held(*w.Cache), Range(0, c.used - 1));
  }
}

TEST(SlideWindow, ProducerWithoutTimingBuildsNothing) {
  TWindow w(ThreeSlides());
  w.Producer->Timing.Reset();
  test::CaptureStdout out;
  EXPECT_FALSE(w.Cache->UPDATEONE(0));
  EXPECT_NE(out.Finish().find("Timing=nil"), std::string::npos);
  EXPECT_EQ(w.Cache->GETITEMCOUNT(), 0);
}

// ---- Slide geometry

struct GeometryCase {
  const char* what;
  std::string mainKeys;  // lines of [Main]
  TSize virt;
  TSize view;
  float scaleX, scaleY;
  bool cover;
  TSize slide;
  TRect viewport;
};

class SlideGeometry : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(SlideGeometry, SizeAndViewport) {
  const GeometryCase& c = GetParam();
  std::string text =
      "[Main]\r\n" + c.mainKeys + "[Times]\r\nopt_slidescount=1\r\nopt_synchpos1=1000\r\n";
  TRef<TTesSource> source = test::MakeSource(text);
  TRef<TSlideProducer> producer(new TSlideProducer(source.get(), nullptr, c.virt, false));
  producer->SETSIZE(c.view, c.scaleX, c.scaleY, c.cover);
  EXPECT_EQ(producer->GETSLIDESIZE(), c.slide);
  EXPECT_EQ(producer->GETVIEWPORTRECT(), c.viewport);
  EXPECT_EQ(producer->GETSCALEMODE(), c.cover ? smCover : smFit);
  const TRect viewport = producer->GETVIEWPORTRECT();
  EXPECT_EQ(producer->ONGETSIZE(), (TSize{viewport.Width(), viewport.Height()}));
}

const GeometryCase kGeometry[] = {
    {"same shape", "", {800, 600}, {800, 600}, 100, 100, false, {800, 600}, {0, 0, 800, 600}},
    {"4:3 in 16:9, fit",
     "",
     {800, 600},
     {1920, 1080},
     100,
     100,
     false,
     {1440, 1080},
     {240, 0, 1680, 1080}},
    {"4:3 in 16:9, cover",
     "",
     {800, 600},
     {1920, 1080},
     100,
     100,
     true,
     {1920, 1440},
     {0, 0, 1920, 1080}},
    // 601 × 4/3 = 801.33: 801, odd and narrower than the view, made 802.
    {"odd width", "", {800, 600}, {1000, 601}, 100, 100, false, {802, 601}, {99, 0, 901, 601}},
    // Odd sides as wide as the view stay odd.
    {"odd view", "", {800, 600}, {801, 601}, 100, 100, false, {801, 601}, {0, 0, 801, 601}},
    {"half scale", "", {800, 600}, {800, 600}, 50, 50, false, {400, 300}, {200, 150, 600, 450}},
    // 800 × 0.501 = 400.8 and 600 × 0.501 = 300.6: 401 and 301, both made even.
    {"odd scaled",
     "",
     {800, 600},
     {800, 600},
     50.1f,
     50.1f,
     false,
     {402, 302},
     {199, 149, 601, 451}},
    // Older projects give the ratio as a number: 600 × 16/9 = 1066.67 → 1067, fitted by 0.7498.
    {"old ratio",
     "MinorVersion=12\r\nopt_scr_ratio=1.7777777\r\n",
     {800, 600},
     {800, 600},
     100,
     100,
     false,
     {800, 450},
     {0, 75, 800, 525}},
    {"old without ratio",
     "MinorVersion=12\r\n",
     {640, 200},
     {800, 600},
     100,
     100,
     false,
     {800, 600},
     {0, 0, 800, 600}},
    // No virtual size: the view's own shape.
    {"no virtual size", "", {0, 0}, {1024, 768}, 100, 100, false, {1024, 768}, {0, 0, 1024, 768}},
    {"virtual size from the show",
     "opt_scr_width=1600\r\nopt_scr_height=900\r\n",
     {0, 0},
     {800, 600},
     100,
     100,
     false,
     {800, 450},
     {0, 75, 800, 525}},
    {"empty view, fit", "", {800, 600}, {0, 0}, 100, 100, false, {0, 0}, {0, 0, 0, 0}},
    {"empty view, cover", "", {800, 600}, {0, 0}, 100, 100, true, {0, 0}, {0, 0, 0, 0}},
    {"flat view, cover", "", {800, 600}, {800, 0}, 100, 100, true, {0, 0}, {0, 0, 0, 0}},
    {"fixed size, smaller",
     "opt_scr_fullfixedsize=1\r\n",
     {640, 480},
     {1920, 1080},
     100,
     100,
     false,
     {640, 480},
     {640, 300, 1280, 780}},
    {"fixed size, larger",
     "opt_scr_fullfixedsize=1\r\n",
     {2560, 1440},
     {1920, 1080},
     100,
     100,
     false,
     {1920, 1080},
     {0, 0, 1920, 1080}},
};

INSTANTIATE_TEST_SUITE_P(Cases, SlideGeometry, ::testing::ValuesIn(kGeometry),
                         [](const ::testing::TestParamInfo<GeometryCase>& info) {
                           std::string name = info.param.what;
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

TEST(SlideGeometry, CameraAndSlidePlacement) {
  TRef<TTesSource> source = test::MakeSource(ThreeSlides());
  TRef<TSlideProducer> producer(new TSlideProducer(source.get(), nullptr, {800, 600}, false));
  producer->SETSIZE({800, 600}, 100, 100, false);
  EXPECT_TRUE(test::Same(producer->ONGETCAMERA(), T3DPoint{400, 300, -600}));
  producer->SETSIZE({1000, 600}, 50, 50, false);
  EXPECT_TRUE(test::Same(producer->ONGETCAMERA(), T3DPoint{500, 300, -1200}));
  EXPECT_EQ(producer->GETSLIDESIZE(), (TSize{400, 300}));

  // A slide's own size is the unscaled slide size; its root scale brings it back.
  TRef<TTesFilter> effect;
  TRef<TTesSlide> slide(producer->GETTESSLIDE(1, effect));
  ASSERT_TRUE(slide);
  EXPECT_TRUE(test::Same(slide->OrigSize, TFloatSize{800, 600}));
  EXPECT_TRUE(test::Same(slide->OriginPoint, TFloatPoint{500, 300}));
  slide->SETTIME(1000, true);
  EXPECT_EQ(slide->GETSCALEX(), 50);
  EXPECT_EQ(slide->GETSCALEY(), 50);
  EXPECT_EQ(slide->Host, producer->GETHOST());
}

// ---- In-show dialogs

std::string DialogSection(const std::string& name, const std::string& keys,
                          const std::string& blocks = "") {
  std::string text = "[" + name + "]\r\n" + keys;
  return text.append(test::Block("Container", blocks, "Root"));
}

std::string DialogShow(const std::string& mainKeys) {
  std::string text = "[Main]\r\n" + mainKeys +
                     "[Times]\r\nopt_slidescount=1\r\nopt_synchpos1=1000\r\n[Slide1]\r\n";
  text += DialogSection("dialog_1_", "help=0\r\n");
  text += DialogSection("dialog_2_", "help=1\r\nDialogPause=1\r\n");
  text += DialogSection("dialog_3_", "help=1\r\n");
  text += DialogSection("dialog_About", "");
  text += DialogSection("dialog_5_", "help=1\r\n");
  return text;
}

TEST(InShowDialogs, LookUpByName) {
  struct Case {
    const char* mainKeys;
    const char* name;
    const char* section;  // nullptr: no dialog
    bool modal;
  };
  const Case cases[] = {
      // The first numbered dialog marked as help.
      {"", "help", "dialog_2_", true},
      {"opt_customdialogscount=2\r\ncustom_dialog1=Credits\r\ncustom_dialog2=Info\r\n", "Credits",
       "dialog_1_", false},
      {"opt_customdialogscount=2\r\ncustom_dialog1=Credits\r\ncustom_dialog2=Info\r\n", "Info",
       "dialog_2_", true},
      // Beyond the count the custom names are not looked at.
      {"opt_customdialogscount=1\r\ncustom_dialog1=Credits\r\ncustom_dialog2=Info\r\n", "Info",
       nullptr, false},
      // A missing custom key reads as "NotFound".
      {"opt_customdialogscount=3\r\ncustom_dialog1=Credits\r\n", "NotFound", "dialog_2_", true},
      {"", "About", "dialog_About", false},
      {"", "Missing", nullptr, false},
      // Names are compared as they stand.
      {"opt_customdialogscount=1\r\ncustom_dialog1=Credits\r\n", "credits", nullptr, false},
      {"opt_customdialogscount=2147483647\r\n", "Nowhere", nullptr, false},
  };
  for (const Case& c : cases) {
    TRef<TTesSource> source = test::MakeSource(DialogShow(c.mainKeys));
    TRef<TSlideProducer> producer(new TSlideProducer(source.get(), nullptr, {800, 600}, false));
    producer->SETSIZE({800, 600}, 100, 100, false);
    TRef<TTesDialog> dialog(producer->GETTESDIALOG(Wide(c.name)));
    if (!c.section) {
      EXPECT_FALSE(dialog) << c.name;
      continue;
    }
    ASSERT_TRUE(dialog) << c.name;
    EXPECT_EQ(dialog->SectionName, Wide(c.section)) << c.name;
    EXPECT_EQ(dialog->Name, Wide(c.name));
    EXPECT_EQ(dialog->Modal, c.modal) << c.name;
    EXPECT_EQ(dialog->Opacity, 0);
    EXPECT_FALSE(dialog->Drawn);
    EXPECT_TRUE(test::Same(dialog->OriginPoint, TFloatPoint{400, 300}));
  }
}

TEST(InShowDialogs, HelpNeedsAMarkedDialogBeforeAGap) {
  std::string text = "[Times]\r\nopt_slidescount=0\r\n";
  text += DialogSection("dialog_1_", "help=0\r\n");
  text += DialogSection("dialog_3_", "help=1\r\n");
  TRef<TTesSource> source = test::MakeSource(text);
  TRef<TSlideProducer> producer(new TSlideProducer(source.get(), nullptr, {800, 600}, false));
  EXPECT_EQ(producer->GETTESDIALOG(u"help"), nullptr);
}

// A dialog draws its objects only, with its own opacity over theirs.
TEST(InShowDialogs, DrawsItsObjectsWithItsOpacity) {
  const std::string box = test::ObjectBlock("Box", "b", {"Size=200,100", "FillMode=Solid"},
                                            test::KeyAt(0, {"Opacity=60"}));
  const std::string text =
      "[Times]\r\nopt_slidescount=0\r\n" + DialogSection("dialog_1_", "help=1\r\n", box + box);
  TRef<TTesSource> source = test::MakeSource(text);
  TRef<TSlideProducer> producer(new TSlideProducer(source.get(), nullptr, {800, 600}, false));
  producer->SETSIZE({800, 600}, 100, 100, false);
  TRef<TTesDialog> dialog(producer->GETTESDIALOG(u"help"));
  ASSERT_TRUE(dialog);
  ASSERT_EQ(dialog->GETCOUNT(), 2);
  TRef<test::TRecordingDrawer> drawer(new test::TRecordingDrawer);
  struct Case {
    float opacity;
    float drawn;
  };
  for (const Case c : {Case{0, 0}, Case{100, 60}, Case{50, 30}}) {
    dialog->Opacity = c.opacity;
    dialog->SETTIME(0, true);
    drawer->Calls.clear();
    drawer->DRAWITEM(dialog.get());
    std::vector<float> boxes;
    for (const test::TDrawCall& call : drawer->Calls) {
      EXPECT_NE(call.Kind, test::TDrawCallKind::Image) << "a dialog draws no background";
      if (call.Kind == test::TDrawCallKind::Box) boxes.push_back(call.BoxParams.Opacity);
    }
    // Fully transparent objects are not drawn at all.
    const std::vector<float> expected =
        c.drawn > 0 ? std::vector<float>{c.drawn, c.drawn} : std::vector<float>{};
    EXPECT_EQ(boxes, expected) << c.opacity;
    // Drawn: the objects' modified flags were reset.
    EXPECT_FALSE(dialog->GETITEM(0)->GETMODIFIED()) << c.opacity;
  }
}

TEST(InShowDialogs, EffectSlideLastsItsEffectTime) {
  const std::string text =
      "[Times]\r\nopt_slidescount=0\r\n" + DialogSection("MyEffect", "CustomEffTime=750\r\n");
  TRef<TTesSource> source = test::MakeSource(text);
  TRef<TSlideProducer> producer(new TSlideProducer(source.get(), nullptr, {800, 600}, false));
  producer->SETSIZE({800, 600}, 100, 100, false);
  EXPECT_EQ(producer->GETEFFECTSLIDE(nullptr), nullptr);
  TRef<TTesSlide> slide(producer->GETEFFECTSLIDE(source->Ini->FINDSECTION(u"MyEffect")));
  ASSERT_TRUE(slide);
  EXPECT_EQ(slide->SlideStart, 0);
  EXPECT_EQ(slide->SlideEnd, 750);
}

}  // namespace
}  // namespace sp
