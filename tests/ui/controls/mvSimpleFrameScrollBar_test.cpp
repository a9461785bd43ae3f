/*
 * Drives the simple frame scroll bar through an in-memory root window and checks its layout, hit
 * codes, stepping, dragging, painting, enable state, arrow picture cache and allocator hook. The
 * fixture swaps the bar's clock for a fake one, so repeats run when a test advances time. Mouse
 * events enter at the root frame and reach the bar or its child thumb; the bar turns them into a
 * position from 0 to 1, which in turn places the thumb. Most checks therefore compare the position
 * with the thumb's pixel offset. The clock, the arrow cache, the default styles and the allocator
 * hook are global, so what a test replaces has to be put back.
 */
#include "ui/controls/mvSimpleFrameScrollBar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BitmapFixtures.h"
#include "CaptureStdout.h"
#include "FakeAnimationClock.h"
#include "FrameTreeFixtures.h"
#include "RecordingSurface.h"
#include "base/time/WPTIMEUTILS.h"
#include "imaging/bitmaps/mvBitmap.h"
#include "imaging/images/mvImage.h"

namespace sp {
namespace {

using test::TEventRecorder;
using test::TFrameTree;
using test::TMemoryFrame;
using test::TRecordingSurface;
using test::TSurfaceCall;
using test::TTestKeyboardData;

// The expected rectangles below are written out with 17 for this value, so a change of SCROLLSIZE
// means reworking those tables too.
constexpr int32_t S = SCROLLSIZE;
// Side numbers run opposite to what GETORIENTATION answers: sides 0 and 2 give orientation 1
// (vertical), sides 1 and 3 give 0 (horizontal). Don't compare a side with an orientation.
constexpr TSide kVertical = 0;
constexpr TSide kHorizontal = 1;

using Clock = test::TFakeAnimationClock;

// The six colours differ from one another, so a recorded fill tells which style entry it was
// painted with.
const TFColorA kFace = FCOLORA(200, 200, 200, 255);
const TFColorA kText = FCOLORA(10, 20, 30, 255);
const TFColorA kHighlight = FCOLORA(255, 255, 250, 255);
const TFColorA kLight = FCOLORA(230, 230, 230, 255);
const TFColorA kShadow = FCOLORA(128, 120, 110, 255);
const TFColorA kDarkShadow = FCOLORA(40, 40, 40, 255);

// A root on an in-memory frame with the repeat's clock and the animation timer in the test's
// hands. Bars are placed at (10, 20) of the root unless a test says otherwise.
class ScrollBar : public testing::Test {
 protected:
  void SetUp() override {
    // Installed before a bar exists, so that the times a bar notes and the times it later compares
    // them with come from the same fake clock.
    mvSimpleFrameScrollBar::CLOCK = Clock::Now;
    Styles.Reset(new TControlStyles);
    Styles->FaceColor = kFace;
    Styles->TextColor = kText;
    Styles->HighlightColor = kHighlight;
    Styles->LightColor = kLight;
    Styles->ShadowColor = kShadow;
    Styles->DarkShadowColor = kDarkShadow;
    Recorder.Reset(new TEventRecorder);
    RootFrame = new TMemoryFrame(&Tree);
    Root.Reset(new TRootControl(RootFrame));
    Root->SETSIZE(600, 400);
  }
  void TearDown() override {
    // The root goes first, then the collection finishes off freed controls while the fake clock is
    // still installed. The real time function is put back last.
    Root.Reset();
    Recorder.Reset();
    TFrameControl::COLLECTGARBAGECONTROLS();
    mvSimpleFrameScrollBar::CLOCK = WPTIMEUTILS::TIMEGETTIME;
  }

  // Builds a bar on a fresh child frame of the root. The length goes to the axis that the bar
  // reports as its own, and the other axis gets S. Note that SETPARAMS takes the position first
  // and the page second, the reverse of this helper's arguments.
  TSimpleScrollBar* Bar(TSide side, int32_t length, float page, float position,
                        TPoint at = {10, 20}) {
    auto* bar = new TSimpleScrollBar(Root->ADDFRAME(), Styles.get(), side);
    bar->SETORIGIN(at.X, at.Y);
    bar->SETPARAMS(position, page);
    if (bar->GETORIENTATION() == 1)
      bar->SETSIZE(S, length);
    else
      bar->SETSIZE(length, S);
    return bar;
  }
  // The thumb's offset and length along the bar.
  static std::pair<int32_t, int32_t> ThumbPlace(TSimpleScrollBar* bar) {
    // The thumb's origin is relative to the bar, so an offset of 17 means directly after the back
    // arrow, wherever the bar lies in the root.
    const bool vertical = bar->GETORIENTATION() == 1;
    const TPoint o = bar->Thumb->GETORIGIN();
    return {vertical ? o.Y : o.X, vertical ? bar->Thumb->Height : bar->Thumb->Width};
  }

  // Mouse events at points of the root (the top coordinates), left button.
  void Press(TPoint at) { RootFrame->MOUSE(1, 1, at); }
  // The first argument is the action: 0 is a move, 1 a press, 2 a release. SendMouse further down
  // uses the same codes.
  void Move(TPoint at) { RootFrame->MOUSE(0, 1, at); }
  void Release(TPoint at) { RootFrame->MOUSE(2, 1, at); }

  static void Tick(uint32_t ms) { Clock::Tick(ms); }
  // Counts the subscriptions on the fake animation timer. A resting bar holds none, so this tells
  // whether a repeat is still being driven.
  static bool TimerRuns() { return Clock::TimerEvents() > 0; }

  // First in, last out: the controls go before the timer does.
  Clock AnimationClock;
  // Declared before Root because the root's frame is built on this tree, which has to outlive it.
  TFrameTree Tree;
  TMemoryFrame* RootFrame = nullptr;
  TRef<TRootControl> Root;
  TRef<TControlStyles> Styles;
  TRef<TEventRecorder> Recorder;
};

// ----- Layout ------------------------------------------------------------------------------------

TEST_F(ScrollBar, ThicknessIsForcedAndOrientationFollowsTheSide) {
  struct TCase {
    TSide Side;
    int32_t Orientation;
    TSize Asked, Stored;
  };
  // The size across the bar is replaced by S whether the asked value is too large (40), too small
  // (3) or zero; the size along the bar is kept as asked.
  const TCase cases[] = {
      {0, 1, {40, 100}, {S, 100}},
      {2, 1, {3, 80}, {S, 80}},
      {1, 0, {100, 40}, {100, S}},
      {3, 0, {80, 0}, {80, S}},
  };
  for (const TCase& c : cases) {
    auto* bar = new TSimpleScrollBar(Root->ADDFRAME(), Styles.get(), c.Side);
    bar->SETSIZE(c.Asked.cx, c.Asked.cy);
    EXPECT_EQ(bar->GETORIENTATION(), c.Orientation) << int(c.Side);
    EXPECT_EQ(bar->Width, c.Stored.cx) << int(c.Side);
    EXPECT_EQ(bar->Height, c.Stored.cy) << int(c.Side);
  }
}

TEST_F(ScrollBar, ThumbLengthAndOffset) {
  struct TCase {
    const char* Name;
    int32_t Length;
    float Page, Position;
    int32_t Offset, ThumbLength;
  };
  // The track is the length less two arrows. The thumb takes page times track, at least 17, and
  // the position spreads over what is left. For length 100, page 0.5 and position 1: track 66,
  // thumb 33, room 33, offset 17 + 33 = 50. With page 0.1 the 6.6 pixels are raised to 17.
  const TCase cases[] = {
      {"half a page of 66", 100, 0.5f, 0, 17, 33},
      {"a tenth is below the smallest thumb", 100, 0.1f, 0, 17, 17},
      {"at the far end", 100, 0.5f, 1, 50, 33},
      {"a whole page leaves no room", 100, 1, 0.5f, 17, 66},
      // 73 * 0.5 = 36.5 rounds down to even; 37 * 0.5 = 18.5 likewise.
      {"halves to even, down", 107, 0.5f, 0.5f, 35, 36},
      // 77 * 0.5 = 38.5 rounds down to 38; 39 * 0.5 = 19.5 rounds up to 20.
      {"halves to even, up", 111, 0.5f, 0.5f, 37, 38},
      {"exactly two arrows and a thumb", 3 * S, 0.5f, 1, 17, 17},
      // Shorter than its arrows and thumb: the thumb stays right after the back arrow.
      {"too short, at the start", 40, 0.5f, 0, 17, 17},
      {"too short, at the end", 40, 0.5f, 1, 17, 17},
      {"shorter than the two arrows", 30, 0.2f, 1, 17, 17},
  };
  for (TSide side : {kHorizontal, kVertical})
    for (const TCase& c : cases) {
      TSimpleScrollBar* bar = Bar(side, c.Length, c.Page, c.Position);
      EXPECT_EQ(ThumbPlace(bar), std::make_pair(c.Offset, c.ThumbLength))
          << c.Name << (side == kVertical ? " (vertical)" : " (horizontal)");
      // Across the bar the thumb starts at 0 and fills the whole thickness.
      const TPoint o = bar->Thumb->GETORIGIN();
      EXPECT_EQ(side == kVertical ? o.X : o.Y, 0) << c.Name;
      EXPECT_EQ(side == kVertical ? bar->Thumb->Width : bar->Thumb->Height, S) << c.Name;
      Free(bar);
    }
}

TEST_F(ScrollBar, PartRectanglesInBothOrientations) {
  // Thumb at 33..66 (position 0.5 of 33 rounds to 16), so c = 33 + 16 = 49.
  TSimpleScrollBar* h = Bar(kHorizontal, 100, 0.5f, 0.5f);
  TSimpleScrollBar* v = Bar(kVertical, 100, 0.5f, 0.5f);
  ASSERT_EQ(ThumbPlace(h), std::make_pair(33, 33));
  struct TCase {
    int32_t Part;
    TRect Horizontal, Vertical;
  };
  // Rectangles are in the bar's own coordinates. The two page parts meet at c, the middle of the
  // thumb, and so run beneath it. The drag tolerance widens the bar by 64 along and 128 across: 0
  // - 64 = -64 and 100 + 64 = 164, 0 - 128 = -128 and 17 + 128 = 145.
  const TCase cases[] = {
      {SBP_BACKARROW, {0, 0, 17, 17}, {0, 0, 17, 17}},
      {SBP_FORWARDARROW, {83, 0, 100, 17}, {0, 83, 17, 100}},
      {SBP_PAGEBACK, {17, 0, 49, 17}, {0, 17, 17, 49}},
      {SBP_PAGEFORWARD, {49, 0, 83, 17}, {0, 49, 17, 83}},
      {SBP_DRAGTOLERANCE, {-64, -128, 164, 145}, {-128, -64, 145, 164}},
      {SBP_NONE, {}, {}},
      {6, {}, {}},
  };
  // Code 6 is no part, and like SBP_NONE it must yield an empty rectangle.
  for (const TCase& c : cases) {
    EXPECT_EQ(h->GETPARTRECT(c.Part), c.Horizontal) << c.Part;
    EXPECT_EQ(v->GETPARTRECT(c.Part), c.Vertical) << c.Part;
  }
}

TEST_F(ScrollBar, HitCodes) {
  TSimpleScrollBar* h = Bar(kHorizontal, 100, 0.5f, 0.5f);
  // Placed away from the horizontal bar so that the root's hit test further down finds just that
  // one at its points.
  TSimpleScrollBar* v = Bar(kVertical, 100, 0.5f, 0.5f, {200, 20});
  struct TCase {
    int32_t Along, Across, Code;
  };
  // The right and bottom edges are exclusive: 16 is still the back arrow and 17 already the page
  // part. The thumb covers 33..66, so 33 and 65 answer none although the page rectangles reach
  // under it, while 66 is page forward.
  const TCase cases[] = {
      {0, 0, SBP_BACKARROW},      {16, 16, SBP_BACKARROW},  {83, 5, SBP_FORWARDARROW},
      {99, 16, SBP_FORWARDARROW}, {17, 5, SBP_PAGEBACK},    {32, 5, SBP_PAGEBACK},
      {33, 5, SBP_NONE},          {65, 5, SBP_NONE},  // the thumb
      {66, 5, SBP_PAGEFORWARD},   {82, 5, SBP_PAGEFORWARD}, {-1, 5, SBP_NONE},
      {100, 5, SBP_NONE},         {50, 17, SBP_NONE},       {50, -1, SBP_NONE},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(h->HITTEST(c.Along, c.Across), c.Code) << c.Along << "," << c.Across;
    EXPECT_EQ(v->HITTEST(c.Across, c.Along), c.Code) << c.Across << "," << c.Along;
  }
  // The thumb, a child, takes the hit where the bar answers none.
  TPoint pt;
  int32_t code = 0;
  // Along the bar, 40 lies within the thumb's 33..66 and 70 lies beyond it, so the first point
  // goes to the child and the second to the bar with a part code.
  EXPECT_EQ(Root->HITTESTWITHCHILDS(10 + 40, 20 + 5, pt, code), h->Thumb);
  EXPECT_EQ(Root->HITTESTWITHCHILDS(10 + 70, 20 + 5, pt, code), h);
  EXPECT_EQ(code, SBP_PAGEFORWARD);
}

// ----- Steps and repeats -------------------------------------------------------------------------

TEST_F(ScrollBar, ArrowAndPageStepsClampedToTheEnds) {
  struct TCase {
    const char* Name;
    int32_t Along;  // where the press goes, along the horizontal bar
    float From, To;
  };
  // An arrow moves the position by 0.01 and the track by 0.1. A step that would pass an end stops
  // on it: 0.995 + 0.01 gives 1, and 0.05 - 0.1 gives 0.
  const TCase cases[] = {
      {"back arrow", 5, 0.5f, 0.49f},     {"forward arrow", 95, 0.5f, 0.51f},
      {"page back", 20, 0.5f, 0.4f},      {"page forward", 80, 0.5f, 0.6f},
      {"back arrow at 0", 5, 0, 0},       {"forward arrow near 1", 95, 0.995f, 1},
      {"page back near 0", 18, 0.05f, 0}, {"forward arrow at 1", 95, 1, 1},
  };
  for (const TCase& c : cases) {
    TSimpleScrollBar* bar = Bar(kHorizontal, 100, 0.5f, c.From);
    // The press itself performs the first step, before any time has passed.
    Press({10 + c.Along, 25});
    EXPECT_FLOAT_EQ(bar->Position, c.To) << c.Name;
    Release({10 + c.Along, 25});
    EXPECT_FLOAT_EQ(bar->Position, c.To) << c.Name << ": the release does not step";
    EXPECT_EQ(bar->HotPart, SBP_NONE) << c.Name;
    Free(bar);
  }
}

TEST_F(ScrollBar, RepeatWaitsForTheFirstDelayThenStepsMoreThanFiftyMillisecondsApart) {
  // A clock just before its wrap: the mark 400 ms ahead wraps first and must still read ahead.
  for (uint32_t start : {1000u, 0xFFFFFF00u}) {
    // For the second start the mark is 0xFFFFFF00 + 400, which wraps to 144. A plain comparison
    // would take the clock to be past it at once and step too early.
    Clock::Time = start;
    TSimpleScrollBar* bar = Bar(kHorizontal, 300, 0.1f, 0.5f);
    Press({10 + 5, 25});  // the back arrow
    EXPECT_FLOAT_EQ(bar->Position, 0.49f);
    // Animation ticks at chosen times.
    struct TStep {
      uint32_t At;
      float Position;
    };
    // The press sets the mark at +400, and a step needs more than 50 ms past the mark: 450 fails,
    // 451 steps. Each step moves the mark to the current time, so 501 fails and 502 steps. At 900
    // a long gap still yields a single step, not one for each 50 ms missed.
    const TStep steps[] = {
        {16, 0.49f},  {400, 0.49f},  // at the mark
        {450, 0.49f},                // not more than 50 past it
        {451, 0.48f}, {501, 0.48f}, {502, 0.47f}, {900, 0.46f}, {901, 0.46f},
    };
    for (const TStep& s : steps) {
      // The time is set directly and DOANIMATE called by hand, which allows odd moments such as
      // +451 to be tested exactly.
      Clock::Time = start + s.At;
      bar->DOANIMATE();
      EXPECT_FLOAT_EQ(bar->Position, s.Position) << "start " << start << " at +" << s.At;
    }
    Release({10 + 5, 25});
    Free(bar);
  }
}

TEST_F(ScrollBar, TheTicksOfTheRootsNotifierDriveTheRepeat) {
  TSimpleScrollBar* bar = Bar(kHorizontal, 300, 0.1f, 0.5f);
  EXPECT_FALSE(TimerRuns());
  const uint32_t start = Clock::Time;
  Press({10 + 295, 25});  // the forward arrow
  EXPECT_TRUE(TimerRuns());
  // 16 ms ticks: the first step on the first tick past 450 ms, then on the first tick more
  // than 50 ms after the last step.
  std::vector<uint32_t> stepsAt;
  float last = bar->Position;
  for (int i = 0; i < 50; ++i) {
    // Here the fake timer calls the bar through the root's notifier, so this loop also covers the
    // subscription made by the press.
    Tick(16);
    if (bar->Position != last) stepsAt.push_back(Clock::Time - start);
    last = bar->Position;
  }
  // 448 is not past 450, so the first step falls on 464. After that 48 ms is too short and 64 ms
  // is enough, giving a step on each fourth tick. The 50 ticks end at 800, before the next one due
  // at 848.
  EXPECT_EQ(stepsAt, (std::vector<uint32_t>{464, 528, 592, 656, 720, 784}));
  Release({10 + 295, 25});
  EXPECT_FALSE(TimerRuns());
  Tick(100);
  EXPECT_FLOAT_EQ(bar->Position, last);
}

TEST_F(ScrollBar, PageRepeatEndsWhenTheThumbReachesThePressPoint) {
  // 200 long, thumb 17: the offset is 17 + 149 * position. Held at 120: at 0.5 the thumb lies at
  // 91..108, at 0.6 it covers the point (106..123).
  TSimpleScrollBar* bar = Bar(kHorizontal, 200, 0.1f, 0);
  // The press steps from 0 to 0.1 straight away, and the thumb is still well short of the held
  // point.
  Press({10 + 120, 25});
  EXPECT_FLOAT_EQ(bar->Position, 0.1f);
  EXPECT_EQ(bar->HotPart, SBP_PAGEFORWARD);
  // Passes the first delay and brings 0.2. The 51 ms ticks that follow each suffice for one step,
  // until at 0.6 the held point lies on the thumb and hits no page part any more. The remaining
  // ticks must change nothing.
  Tick(451);
  for (int i = 0; i < 20; ++i) Tick(51);
  EXPECT_NEAR(bar->Position, 0.6f, 1e-5);
  EXPECT_EQ(bar->HotPart, SBP_NONE);
  EXPECT_FALSE(TimerRuns()) << "the ticks stop with the repeat";
  EXPECT_EQ(ThumbPlace(bar).first, 106);
  // Moving the held pointer past the thumb again resumes at once.
  Move({10 + 160, 25});
  // At 0.6 the thumb ends at 123, so 160 is on the forward page part again. The move steps
  // immediately instead of waiting for a tick.
  EXPECT_NEAR(bar->Position, 0.7f, 1e-5);
  EXPECT_EQ(bar->HotPart, SBP_PAGEFORWARD);
  Release({10 + 160, 25});
}

TEST_F(ScrollBar, LeavingTheHeldPartPausesTheRepeatAndComingBackStepsAgain) {
  TSimpleScrollBar* bar = Bar(kHorizontal, 300, 0.1f, 0.5f);
  Press({10 + 295, 25});  // the forward arrow
  EXPECT_FLOAT_EQ(bar->Position, 0.51f);
  Move({10 + 20, 25});  // over the page-back part: another part than the pressed one
  EXPECT_EQ(bar->HotPart, SBP_NONE);
  EXPECT_FALSE(TimerRuns());
  // Longer than the first delay, so a repeat that had merely been left running would show up here.
  Tick(600);
  EXPECT_FLOAT_EQ(bar->Position, 0.51f);
  Move({10 + 290, 25});
  EXPECT_EQ(bar->HotPart, SBP_FORWARDARROW);
  // Coming back counts like a new press of the same part: one step at once, without the first
  // delay.
  EXPECT_FLOAT_EQ(bar->Position, 0.52f);
  Release({10 + 290, 25});
  EXPECT_EQ(bar->HotPart, SBP_NONE);
}

TEST_F(ScrollBar, AScrollStepPerformsTheThumbsOriginEventsThenTheBarsChange) {
  TSimpleScrollBar* bar = Bar(kHorizontal, 100, 0.5f, 0.5f);
  // The bar and its thumb write to one recorder, so the order between the two controls can be
  // checked as well as the events themselves.
  Recorder->WATCH(bar, "bar");
  Recorder->WATCH(bar->Thumb, "thumb");
  using E = TEventRecorder::TEntry;
  Press({10 + 95, 25});
  // The thumb is moved before the bar reports the change, so whoever handles CE_CHANGE already
  // finds the thumb in its new place.
  EXPECT_EQ(Recorder->TAKE(), (std::vector<E>{{"bar", CE_MOUSE},
                                              {"thumb", CE_BEFOREORIGIN},
                                              {"thumb", CE_AFTERORIGIN},
                                              {"bar", CE_CHANGE}}));
  Release({10 + 95, 25});
  EXPECT_EQ(Recorder->TAKE(), (std::vector<E>{{"bar", CE_MOUSE}}));
}

// ----- Drags -------------------------------------------------------------------------------------

TEST_F(ScrollBar, ADragFollowsTheMouseClampedToTheTrack) {
  // 100 long, thumb 33 at 17..50 with room 33; the bar at (10, 20).
  TSimpleScrollBar* bar = Bar(kHorizontal, 100, 0.5f, 0);
  TScrollBarThumb* thumb = bar->Thumb;
  Recorder->WATCH(bar, "bar");
  Recorder->WATCH(thumb, "thumb");
  using E = TEventRecorder::TEntry;
  Press({10 + 30, 25});
  EXPECT_TRUE(thumb->Dragging);
  // A press on the thumb starts the drag without moving anything: no origin events and no change
  // of the bar.
  EXPECT_EQ(Recorder->TAKE(), (std::vector<E>{{"thumb", CE_MOUSE}}));
  struct TStep {
    int32_t Along, Across;
    int32_t Offset;
    float Position;
  };
  // The offset is 17 plus the distance from the press point, clamped to 17..50, and the position
  // is (offset - 17) / 33. A move of 11 gives 28 and 1/3. Distances are taken from the press, not
  // added up, so after overshooting both ends a move of 22 still gives 39 and 2/3.
  const TStep steps[] = {
      {30 + 11, 5, 28, 1.0f / 3},    {30 + 33, 5, 50, 1},
      {30 + 90, 5, 50, 1},   // clamped at the forward arrow
      {30 + 90, 60, 50, 1},  // across does not move a horizontal thumb
      {30 - 90, 5, 17, 0},   // clamped at the back arrow
      {30 + 22, -100, 39, 2.0f / 3},
  };
  for (const TStep& s : steps) {
    Move({10 + s.Along, 20 + s.Across});
    EXPECT_EQ(ThumbPlace(bar).first, s.Offset) << s.Along << "," << s.Across;
    EXPECT_EQ(thumb->GETORIGIN().Y, 0);
    EXPECT_FLOAT_EQ(bar->Position, s.Position) << s.Along << "," << s.Across;
  }
  // Throws away the events of the steps above, so the next list holds those of a single move.
  Recorder->TAKE();
  // One move: the thumb's origin events, then the bar's change, and the bar does not move the
  // thumb back in answer.
  Move({10 + 30 + 1, 25});
  EXPECT_EQ(Recorder->TAKE(), (std::vector<E>{{"thumb", CE_MOUSE},
                                              {"thumb", CE_BEFOREORIGIN},
                                              {"thumb", CE_AFTERORIGIN},
                                              {"bar", CE_CHANGE}}));
  Release({10 + 31, 25});
  EXPECT_FALSE(thumb->Dragging);
  Move({10 + 80, 25});
  // The last drag left the thumb at 17 + 1 = 18, and it has to stay there.
  EXPECT_EQ(ThumbPlace(bar).first, 18) << "no drag after the release";
}

TEST_F(ScrollBar, ADragBeyondTheTolerancesSnapsBackAndResumesOnComingBack) {
  struct TCase {
    const char* Name;
    TSide Side;
    TPoint Out;  // a pointer beyond the tolerance, in the bar's coordinates
    TPoint In;   // just inside it
  };
  // The press is at 30 along, 5 across; the bar is 100 x 17.
  const TCase cases[] = {
      {"below a horizontal bar", kHorizontal, {40, 17 + 128}, {40, 17 + 127}},
      {"above a horizontal bar", kHorizontal, {40, -129}, {40, -128}},
      {"past the end of a horizontal bar", kHorizontal, {164, 5}, {163, 5}},
      {"right of a vertical bar", kVertical, {17 + 128, 40}, {17 + 127, 40}},
      {"before the start of a vertical bar", kVertical, {5, -65}, {5, -64}},
  };
  for (const TCase& c : cases) {
    TSimpleScrollBar* bar = Bar(c.Side, 100, 0.5f, 0.25f);
    const bool vertical = c.Side == kVertical;
    auto at = [&](TPoint p) { return TPoint{10 + p.X, 20 + p.Y}; };
    // Turns a point given along and across the bar into x and y, so one set of drag steps serves
    // both orientations.
    auto local = [&](int32_t along, int32_t across) {
      return vertical ? TPoint{across, along} : TPoint{along, across};
    };
    const int32_t start = ThumbPlace(bar).first;  // 17 + 8.25 -> 25
    Press(at(local(30, 5)));
    Move(at(local(40, 5)));
    EXPECT_EQ(ThumbPlace(bar).first, start + 10) << c.Name;
    // Out lies on the first pixel outside the tolerance rectangle and In on the last one within
    // it; together they pin the limit on that side.
    Move(at(c.Out));
    EXPECT_FLOAT_EQ(bar->Position, 0.25f) << c.Name << ": the saved position is back";
    EXPECT_EQ(ThumbPlace(bar).first, start) << c.Name;
    Move(at(c.In));
    const int32_t along = vertical ? c.In.Y : c.In.X;
    // Coming back inside measures from the original press again. For In at 40 along that is 25 +
    // 40 - 30 = 35; at 163 it would be 158 and is clamped to 50; at -64 it would be -69 and is
    // clamped to 17.
    EXPECT_EQ(ThumbPlace(bar).first, std::clamp(start + along - 30, 17, 50)) << c.Name;
    EXPECT_NE(bar->Position, 0.25f) << c.Name << ": the drag goes on";
    Release(at(c.In));
    Free(bar);
  }
}

TEST_F(ScrollBar, EscapeDuringADragRestoresTheSavedPosition) {
  TSimpleScrollBar* bar = Bar(kHorizontal, 100, 0.5f, 0.25f);
  TScrollBarThumb* thumb = bar->Thumb;
  Press({10 + 30, 25});
  Move({10 + 50, 25});
  // The position must have left 0.25 by now, or the restore below would prove nothing.
  ASSERT_NE(bar->Position, 0.25f);
  // Other keys and the key-down of Escape leave the drag alone.
  for (auto [action, key] : {std::pair{2, 13}, std::pair{1, 27}, std::pair{0, 27}}) {
    TRef<TTestKeyboardData> other(new TTestKeyboardData(TKeyAction(action), uint16_t(key)));
    Root->DOKEYBOARDAFTER(other.get());
    EXPECT_TRUE(thumb->Dragging) << action << " " << key;
  }
  TRef<TTestKeyboardData> escape(new TTestKeyboardData(2, 27));
  // The key is sent to the root and not to the thumb: during a drag the thumb listens to the
  // root's keys, so Escape works without the thumb having the focus.
  Root->DOKEYBOARDAFTER(escape.get());
  EXPECT_FLOAT_EQ(bar->Position, 0.25f);
  EXPECT_FALSE(thumb->Dragging);
  EXPECT_EQ(ThumbPlace(bar).first, 25);
  // The mouse is still held, but the drag is over.
  Move({10 + 70, 25});
  EXPECT_FLOAT_EQ(bar->Position, 0.25f);
  // A position other than the saved 0.25, so that a stale restore by the next Escape would be
  // seen.
  bar->SETPARAMS(0.75f, 0.5f);
  Root->DOKEYBOARDAFTER(escape.get());
  EXPECT_FLOAT_EQ(bar->Position, 0.75f) << "a second Escape restores nothing";
  Release({10 + 70, 25});
}

TEST_F(ScrollBar, ABarWithoutRoomKeepsItsThumbAndMovesOnlyByArrowsAndTrack) {
  // 40 long: two arrows and the smallest thumb need 51.
  TSimpleScrollBar* bar = Bar(kHorizontal, 40, 0.5f, 0.5f);
  // The track is 40 - 34 = 6 pixels, less than the thumb's 17, so the room would be -11. It has to
  // count as none: a negative room must neither move the thumb nor turn a drag into a position.
  ASSERT_EQ(ThumbPlace(bar), std::make_pair(17, 17));
  Press({10 + 20, 25});  // on the thumb
  for (int32_t along : {40, 0, -30, 25}) {
    Move({10 + along, 25});
    EXPECT_EQ(ThumbPlace(bar).first, 17) << along;
    EXPECT_FLOAT_EQ(bar->Position, 0.5f) << along;
  }
  Release({10 + 25, 25});
  // The arrow is partly under the thumb; the part before it still steps.
  Press({10 + 5, 25});
  EXPECT_FLOAT_EQ(bar->Position, 0.49f);
  EXPECT_EQ(ThumbPlace(bar).first, 17);
  Release({10 + 5, 25});
  // An empty page part is never hit.
  for (int32_t along = 0; along < 40; ++along)
    EXPECT_NE(bar->HITTEST(along, 5), SBP_PAGEFORWARD) << along;
}

// ----- Enable state ------------------------------------------------------------------------------

TEST_F(ScrollBar, ADisabledBarIgnoresTheMouseAndDrawsItsArrowsInTheShadowColour) {
  TSimpleScrollBar* bar = Bar(kHorizontal, 100, 0.5f, 0.5f);
  // Kinds 0 to 3 are up, right, down and left; 4 to 7 are the same directions for a disabled bar.
  // Comparing pointers works because the cache hands out the same picture for the same size,
  // colour and kind. The size S - 4 leaves two pixels of button frame on each side.
  TRef<TImage> enabledLeft(GETSCROLLARROW(S - 4, S - 4, kText, 3));
  EXPECT_EQ(bar->ArrowImage1, enabledLeft.get());
  bar->SETENABLED(false);
  TRef<TImage> left(GETSCROLLARROW(S - 4, S - 4, kShadow, 7));
  TRef<TImage> right(GETSCROLLARROW(S - 4, S - 4, kShadow, 5));
  EXPECT_EQ(bar->ArrowImage1, left.get());
  EXPECT_EQ(bar->ArrowImage2, right.get());
  EXPECT_FALSE(bar->Thumb->GETENABLED());
  // Visits both arrows, both page parts and the thumb (40 lies in 33..66). The 600 ms tick exceeds
  // the first delay, so a repeat started by mistake would step.
  for (int32_t along : {5, 95, 20, 80, 40}) {
    Press({10 + along, 25});
    Move({10 + along + 20, 25});
    Tick(600);
    Release({10 + along + 20, 25});
    EXPECT_FLOAT_EQ(bar->Position, 0.5f) << along;
    EXPECT_EQ(bar->HotPart, SBP_NONE);
    EXPECT_FALSE(bar->Thumb->Dragging);
  }
  EXPECT_FALSE(TimerRuns());
  bar->SETENABLED(true);
  EXPECT_EQ(bar->ArrowImage1, enabledLeft.get());
}

TEST_F(ScrollBar, DisablingEndsAHoldAndADrag) {
  TSimpleScrollBar* bar = Bar(kHorizontal, 300, 0.1f, 0.5f);
  Press({10 + 5, 25});
  ASSERT_TRUE(TimerRuns());
  // Disabled while the button is still down, so the hold has to end here and not with the release.
  bar->SETENABLED(false);
  EXPECT_EQ(bar->HotPart, SBP_NONE);
  EXPECT_FALSE(TimerRuns());
  Tick(1000);
  EXPECT_FLOAT_EQ(bar->Position, 0.49f);
  Release({10 + 5, 25});

  bar->SETENABLED(true);
  // Two pixels into the thumb at its present place, which makes this press start a drag and not a
  // page step.
  Press({10 + ThumbPlace(bar).first + 2, 25});
  ASSERT_TRUE(bar->Thumb->Dragging);
  bar->SETENABLED(false);
  EXPECT_FALSE(bar->Thumb->Dragging);
  TRef<TTestKeyboardData> escape(new TTestKeyboardData(2, 27));
  Root->DOKEYBOARDAFTER(escape.get());
  EXPECT_FLOAT_EQ(bar->Position, 0.49f);
}

// ----- Arrow cache -------------------------------------------------------------------------------

TFColorA PixelOf(TImage* image, int32_t x, int32_t y) {
  TBitmap* bitmap = image->GETORIGINALBITMAP();
  // Treats a scan line as an array of colours, so x and y must lie inside the picture.
  return reinterpret_cast<const TFColorA*>(bitmap->SCANLINE(y))[x];
}

TEST_F(ScrollBar, TheArrowCacheKeepsOnePictureAKind) {
  TRef<TImage> a(GETSCROLLARROW(13, 13, kText, 0));
  ASSERT_TRUE(a);
  TRef<TImage> same(GETSCROLLARROW(13, 13, kText, 0));
  // An equal request gives the same object. The references held in this test also matter for the
  // inequality checks: while an old picture is alive, a new one cannot turn up at its address.
  EXPECT_EQ(same.get(), a.get());
  TRef<TImage> otherKind(GETSCROLLARROW(13, 13, kText, 1));
  EXPECT_NE(otherKind.get(), a.get());
  TRef<TImage> again(GETSCROLLARROW(13, 13, kText, 0));
  EXPECT_EQ(again.get(), a.get()) << "each kind has its own entry";
  TRef<TImage> recoloured(GETSCROLLARROW(13, 13, kShadow, 0));
  EXPECT_NE(recoloured.get(), a.get());
  TRef<TImage> back(GETSCROLLARROW(13, 13, kText, 0));
  // Each kind has a single entry, which a request with another colour or size overwrites. Asking
  // for the first colour again therefore draws a new picture.
  EXPECT_NE(back.get(), a.get()) << "the recoloured picture replaced the entry";
  TRef<TImage> resized(GETSCROLLARROW(15, 13, kText, 0));
  EXPECT_NE(resized.get(), back.get());
  EXPECT_EQ(resized->Params.Width, 15);
  // The replaced pictures stay whole for whoever holds them.
  EXPECT_EQ(PixelOf(a.get(), 6, 6), kText);

  test::CaptureStdout capture;
  EXPECT_EQ(GETSCROLLARROW(13, 13, kText, 8), nullptr);
  EXPECT_EQ(GETSCROLLARROW(13, 13, kText, -1), nullptr);
  const std::string out = capture.Finish();
  // Kinds outside 0 to 7 give null and write one line each, hence two lines for 8 and -1.
  EXPECT_EQ(test::CountLines(out), 2u) << out;

  // After clearing, the same size, colour and kind must be drawn anew, even though the old picture
  // is still held here.
  CLEARARROWCACHE();
  TRef<TImage> fresh(GETSCROLLARROW(15, 13, kText, 0));
  EXPECT_NE(fresh.get(), resized.get());
}

TEST_F(ScrollBar, ArrowShapes) {
  // 13 x 13: up has its apex at (6.5, 4) and its base from 2.5 to 10.5 at y = 8.
  TRef<TImage> up(GETSCROLLARROW(13, 13, kText, 0));
  TRef<TImage> right(GETSCROLLARROW(13, 13, kText, 1));
  TRef<TImage> down(GETSCROLLARROW(13, 13, kText, 2));
  TRef<TImage> left(GETSCROLLARROW(13, 13, kText, 3));
  // Pixel row 7 covers y from 7 to 8, just above the base, and column 6 holds the middle of the
  // triangle, so this pixel is fully covered.
  EXPECT_EQ(PixelOf(up.get(), 6, 7), kText);
  EXPECT_EQ(PixelOf(up.get(), 0, 0).A, 0);
  for (int32_t x = 0; x < 13; ++x) {
    EXPECT_EQ(PixelOf(up.get(), x, 3).A, 0) << "above the apex, " << x;
    EXPECT_EQ(PixelOf(up.get(), x, 8).A, 0) << "below the base, " << x;
  }
  // Halfway down row 7, at y = 7.5, the triangle reaches from 3 to 10, so column 3 is at least
  // partly covered. Column 1 ends at 2, left of the base's start at 2.5.
  EXPECT_GT(PixelOf(up.get(), 3, 7).A, 0);
  EXPECT_EQ(PixelOf(up.get(), 1, 7).A, 0);
  // The four kinds are one triangle turned: mirror images of each other, and up the transpose
  // of left.
  int worst = 0;
  for (int32_t y = 0; y < 13; ++y)
    for (int32_t x = 0; x < 13; ++x) {
      const int a = PixelOf(up.get(), x, y).A;
      // Keeps the largest alpha difference over three pairings: up with down flipped top to
      // bottom, up with left with x and y exchanged, and left with right flipped side to side.
      worst = std::max({worst, std::abs(a - PixelOf(down.get(), x, 12 - y).A),
                        std::abs(a - PixelOf(left.get(), y, x).A),
                        std::abs(PixelOf(left.get(), x, y).A - PixelOf(right.get(), 12 - x, y).A)});
    }
  // Edge pixels are partly covered and may round differently in each direction, so alpha may
  // differ by up to 2.
  EXPECT_LE(worst, 2);
}

// ----- Painting ----------------------------------------------------------------------------------

struct TFill {
  TRect Rect;
  TFColorA Color;
  bool operator==(const TFill&) const = default;
};

// Keeps the filled rectangles in the order they were painted, so comparing lists also checks what
// lies on top of what.
std::vector<TFill> Fills(const std::vector<TSurfaceCall>& calls) {
  std::vector<TFill> out;
  for (const TSurfaceCall& c : calls)
    if (c.Kind == TSurfaceCall::FillRect) out.push_back({c.Rect, c.Color});
  return out;
}

TEST_F(ScrollBar, DrawingTheButtonsTrackAndThumb) {
  // Placed at the root's origin, so painted rectangles, mouse points and the bar's own coordinates
  // agree in this test.
  TSimpleScrollBar* bar = Bar(kHorizontal, 100, 0.5f, 0, {0, 0});
  const TFColorA track = MIXFCOLORSA(kFace, kLight);
  // A raised frame is two pixels deep: the outer left and top edges, the outer right and bottom,
  // then the same for the inner ring, and the face last. The light edges stop one pixel short,
  // which leaves the corners to the dark ones.
  const std::vector<TFill> raised = {
      {{0, 0, 1, 16}, kHighlight},    {{0, 0, 16, 1}, kHighlight}, {{16, 0, 17, 17}, kDarkShadow},
      {{0, 16, 17, 17}, kDarkShadow}, {{1, 1, 2, 15}, kLight},     {{1, 1, 15, 2}, kLight},
      {{15, 1, 16, 16}, kShadow},     {{1, 15, 16, 16}, kShadow},  {{2, 2, 15, 15}, kFace},
  };
  // A pressed button has a single ring in the shadow colour and a larger face, so it takes five
  // fills instead of nine.
  const std::vector<TFill> pressed = {
      {{0, 0, 1, 16}, kShadow},   {{0, 0, 16, 1}, kShadow}, {{16, 0, 17, 17}, kShadow},
      {{0, 16, 17, 17}, kShadow}, {{1, 1, 16, 16}, kFace},
  };
  auto moved = [](std::vector<TFill> fills, int32_t dx) {
    for (TFill& f : fills)
      f.Rect = {f.Rect.Left + dx, f.Rect.Top, f.Rect.Right + dx, f.Rect.Bottom};
    return fills;
  };
  auto paint = [&] {
    TRef<TRecordingSurface> surface(new TRecordingSurface);
    RootFrame->PAINT(surface.get());
    return surface->Calls;
  };

  std::vector<TSurfaceCall> calls = paint();
  std::vector<TFill> want = raised;
  // The forward button is the back button's picture shifted by 100 - 17 = 83.
  for (const TFill& f : moved(raised, 83)) want.push_back(f);
  // With the thumb at 17..50 the two track halves meet at 17 + 16 = 33. They run under the thumb,
  // which is painted after them as a child.
  want.push_back({{17, 0, 33, 17}, track});
  want.push_back({{33, 0, 83, 17}, track});
  // The thumb, 33 long, raised like a button.
  want.push_back({{17, 0, 18, 16}, kHighlight});
  want.push_back({{17, 0, 49, 1}, kHighlight});
  want.push_back({{49, 0, 50, 17}, kDarkShadow});
  want.push_back({{17, 16, 50, 17}, kDarkShadow});
  want.push_back({{18, 1, 19, 15}, kLight});
  want.push_back({{18, 1, 48, 2}, kLight});
  want.push_back({{48, 1, 49, 16}, kShadow});
  want.push_back({{18, 15, 49, 16}, kShadow});
  want.push_back({{19, 2, 48, 15}, kFace});
  EXPECT_EQ(Fills(calls), want);
  std::vector<TSurfaceCall> images;
  for (const TSurfaceCall& c : calls)
    if (c.Kind == TSurfaceCall::Image) images.push_back(c);
  ASSERT_EQ(images.size(), 2u);
  EXPECT_EQ(images[0].Object, bar->ArrowImage1);
  EXPECT_EQ(images[0].Pos, (TPoint{2, 2}));
  EXPECT_EQ(images[0].Rect, (TRect{0, 0, 17, 17}));
  EXPECT_EQ(images[1].Object, bar->ArrowImage2);
  EXPECT_EQ(images[1].Pos, (TPoint{85, 2}));
  EXPECT_EQ(images[1].Rect, (TRect{83, 0, 100, 17}));

  // Forward arrow held (the position is at 1 then): pressed frame, arrow one pixel further.
  bar->SETPARAMS(0.995f, 0.5f);
  Press({95, 5});
  ASSERT_EQ(bar->HotPart, SBP_FORWARDARROW);
  calls = paint();
  std::vector<TFill> fills = Fills(calls);
  const std::vector<TFill> forward = moved(pressed, 83);
  ASSERT_GE(fills.size(), raised.size() + forward.size());
  // Skips the nine fills of the back button, which stays raised, and compares the five that
  // follow.
  EXPECT_EQ(std::vector<TFill>(fills.begin() + long(raised.size()),
                               fills.begin() + long(raised.size() + forward.size())),
            forward);
  for (const TSurfaceCall& c : calls) {
    if (c.Kind == TSurfaceCall::Image && c.Object == bar->ArrowImage2) {
      EXPECT_EQ(c.Pos, (TPoint{86, 3}));
    }
  }
  Release({95, 5});

  // Page back held: its fill is the text colour (0.9 after the step: the thumb at 47, c = 63).
  Press({20, 5});
  ASSERT_EQ(bar->HotPart, SBP_PAGEBACK);
  fills = Fills(paint());
  // Both buttons are raised again, so the 18 fills before this one are theirs. The thumb is at 17
  // + 30 = 47, from 33 * 0.9 = 29.7, and its middle is 47 + 16 = 63.
  EXPECT_EQ(fills[2 * raised.size()], (TFill{{17, 0, 63, 17}, kText}));
  EXPECT_EQ(fills[2 * raised.size() + 1].Color, track);
  Release({20, 5});

  // Disabled: buttons and track, no thumb.
  bar->SETENABLED(false);
  fills = Fills(paint());
  // Nine fills for each button and two for the track make 20; a thumb would have added its own.
  EXPECT_EQ(fills.size(), 2 * raised.size() + 2);
}

// ----- Freed in the middle -----------------------------------------------------------------------

// A left-button event handed to a control directly: the in-memory frames keep the handler that
// holds the button, which a freed control must not stay.
void SendMouse(TFrameHandler* target, TMouseAction action, TPoint local, TPoint absolute) {
  TRef<mvInputTypes::TMouseData> mouse(new mvInputTypes::TMouseData);
  mouse->Action = action;
  mouse->Button = 1;
  mouse->Pos = local;
  mouse->AbsPos = absolute;
  // The target computes the hit code from this same mouse object, so the action, button and
  // positions are filled in beforehand.
  mouse->HitCode = target->MOUSEHITTEST(mouse.get());
  // Only a move reports a held button; for a press or release the button is named in Button alone.
  mouse->ButtonHeld = action == 0;
  mouse->HeldButton = action == 0 ? 1 : 0;
  target->DOMOUSE(mouse.get());
}

TEST_F(ScrollBar, ABarFreedDuringARepeatOrADragLeavesNothingBehind) {
  // A repeat: the bar goes while the ticks run.
  TSimpleScrollBar* repeating = Bar(kHorizontal, 300, 0.1f, 0.5f);
  SendMouse(repeating, 1, {5, 5}, {15, 25});
  // Past the first delay, so the repeat has already stepped at least once when the bar is freed.
  Tick(500);
  ASSERT_TRUE(TimerRuns());
  Free(repeating);
  TFrameControl::COLLECTGARBAGECONTROLS();
  EXPECT_FALSE(TimerRuns());
  // Would reach the freed bar if it were still subscribed to the timer.
  Tick(1000);

  // A drag: the bar goes while the thumb listens to the root's keys.
  TSimpleScrollBar* dragged = Bar(kHorizontal, 100, 0.5f, 0);
  // The thumb starts at 17 in a bar at 10, so 13 within the thumb is 40 in the root. Both points
  // have to agree, because this call bypasses the frame that would otherwise derive one from the
  // other.
  SendMouse(dragged->Thumb, 1, {13, 5}, {40, 25});
  SendMouse(dragged->Thumb, 0, {23, 5}, {50, 25});
  ASSERT_TRUE(dragged->Thumb->Dragging);
  Free(dragged);
  TFrameControl::COLLECTGARBAGECONTROLS();
  TRef<TTestKeyboardData> escape(new TTestKeyboardData(2, 27));
  // The key goes to the root's listeners, among which the freed thumb must no longer be.
  Root->DOKEYBOARDAFTER(escape.get());
}

TEST_F(ScrollBar, ARootFreedWhileABarRepeatsAndAnotherIsDragged) {
  TSimpleScrollBar* repeating = Bar(kHorizontal, 300, 0.1f, 0.5f);
  TSimpleScrollBar* dragged = Bar(kVertical, 100, 0.5f, 0, {400, 20});
  SendMouse(repeating, 1, {5, 5}, {15, 25});
  Tick(500);
  SendMouse(dragged->Thumb, 1, {5, 13}, {405, 50});
  ASSERT_TRUE(dragged->Thumb->Dragging);
  ASSERT_GT(repeating->HotPart, 0);
  // Takes both bars with it while one is subscribed to the timer and the other's thumb to the
  // root's keys. TearDown later resets the same reference, which is empty by then.
  Root.Reset();
  TFrameControl::COLLECTGARBAGECONTROLS();
  EXPECT_FALSE(TimerRuns());
  Tick(100);
}

// ----- Allocator ---------------------------------------------------------------------------------

TEST_F(ScrollBar, TheUnitInstallsItsAllocatorAndTakesItBackAtTheEnd) {
  ASSERT_TRUE(ALLOCFRAMESCROLLBAR);
  // The default styles are global, so they are put back after the two allocations for the sake of
  // later tests.
  TControlStyles* saved = DEFCONTROLSTYLES;
  DEFCONTROLSTYLES = Styles.get();
  TFrameScrollBar* plain = ALLOCFRAMESCROLLBAR(Root->ADDFRAME(), nullptr, kVertical);
  auto* simple = dynamic_cast<TSimpleScrollBar*>(plain);
  ASSERT_NE(simple, nullptr);
  EXPECT_EQ(simple->Styles.get(), Styles.get()) << "no styles given: the default styles";
  TRef<TControlStyles> own(new TControlStyles);
  auto* styled = dynamic_cast<TSimpleScrollBar*>(
      ALLOCFRAMESCROLLBAR(Root->ADDFRAME(), own.get(), kHorizontal));
  ASSERT_NE(styled, nullptr);
  EXPECT_EQ(styled->Styles.get(), own.get());
  DEFCONTROLSTYLES = saved;

  // Without the unit the hook reports itself unset and makes nothing.
  mvSimpleFrameScrollBar::DoneUnit();
  test::CaptureStdout capture;
  EXPECT_EQ(ALLOCFRAMESCROLLBAR(Root->ADDFRAME(), Styles.get(), kHorizontal), nullptr);
  const std::string out = capture.Finish();
  EXPECT_NE(out.find("AllocFrameScrollBar not Assigned at "), std::string::npos) << out;
  // Puts the hook back, which later tests in this process may need, and checks that it is again
  // the simple bar's own function.
  mvSimpleFrameScrollBar::InitUnit();
  EXPECT_EQ(TAllocFrameScrollBarFunc(ALLOCFRAMESCROLLBAR), &ALLOCSIMPLEFRAMESCROLLBAR);
}

}  // namespace
}  // namespace sp
