/*
 * Tests an animated themed part in a small frame tree: which pictures it asks its theme for, what
 * it paints and invalidates, and when it wants ticks. The fixture puts one part under a root; the
 * part logs the pictures it is asked for, and a recorder logs its events. Tests move time on
 * through Tick, and read from CE_ANIMATE on a root's RefreshNotifier whether a fade is waiting for
 * ticks. The set-up's resize has already drawn "A" once before a test body starts.
 */
#include "ui/controls/mvThemedAnimatedControl.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "AnimationClock.h"
#include "ControlImageFixtures.h"
#include "FrameTreeFixtures.h"
#include "RecordingSurface.h"

namespace sp {
namespace {

using test::ImagePixel;
using test::SolidImage;
using test::TAnimationClock;
using test::TEventRecorder;
using test::TFrameTree;
using test::TMemoryFrame;
using test::TRecordingSurface;
using test::TSurfaceCall;

constexpr TFColorA kRed = FCOLORA(255, 0, 0, 255);
constexpr TFColorA kBlue = FCOLORA(0, 0, 255, 255);

// A part whose theme draws a picture one pixel inside the part, red for "A" and blue for
// anything else, and logs every picture it is asked for with the part's size.
class TTestPart : public TThemedControlAnimatedPart {
 public:
  using TThemedControlAnimatedPart::TThemedControlAnimatedPart;
  void UPDATEBOUNDS() override { ++BoundsUpdates; }
  void UPDATEIMAGE() override { SETIMAGE(Tag, Duration); }
  void NEEDIMAGE(const std::u16string& tag, TPoint& offset, TImage*& image) override {
    Asked.push_back(std::string(tag.begin(), tag.end()) + " " + std::to_string(Width) + "x" +
                    std::to_string(Height));
    // With this offset and a picture two pixels smaller each way, a 10x10 part shows its picture
    // from (1, 1) to (9, 9).
    offset = {1, 1};
    image = SolidImage(Width - 2, Height - 2, tag == u"A" ? kRed : kBlue);
  }
  void DONEANIMATEEVENT(TRefObject*) override { ++Done; }

  std::u16string Tag = u"A";
  // Length of the fade in milliseconds; 0 changes the picture at once.
  uint32_t Duration = 0;
  int32_t BoundsUpdates = 0;
  int32_t Done = 0;
  std::vector<std::string> Asked;
};

class AnimatedPart : public testing::Test {
 protected:
  void SetUp() override {
    Root.Reset(new TRootControl(new TMemoryFrame(&Tree)));
    Root->SETSIZE(100, 100);
    Part = new TTestPart(Root->ADDFRAME());
    Part->SETORIGIN(5, 6);
    Part->SETSIZE(10, 10);
    Recorder.Reset(new TEventRecorder);
    Recorder->WATCH(Part, "P");
  }
  void TearDown() override {
    Root.Reset();
    Recorder.Reset();
    TFrameControl::COLLECTGARBAGECONTROLS();
  }
  bool Ticked() { return Root->RefreshNotifier->ISEVENTASSIGNED(CE_ANIMATE); }
  void Tick(uint32_t ms) { Clock.Tick(ms); }
  // TAKE also empties the recorder, so each call counts only the events since the one before.
  int32_t AnimateEvents() {
    int32_t n = 0;
    for (const auto& e : Recorder->TAKE()) n += e.Id == CE_ANIMATE;
    return n;
  }

  TAnimationClock Clock;
  TFrameTree Tree;
  TRef<TRootControl> Root;
  TTestPart* Part = nullptr;
  TRef<TEventRecorder> Recorder;
};

using TSteps = std::vector<std::string>;

TEST_F(AnimatedPart, PicturesAreAskedOncePerSizeAndTheme) {
  EXPECT_EQ(Part->Asked, (TSteps{"A 10x10"}));
  // Of these four calls only "B" leads to a request: "A" is answered from the pictures already
  // kept, and setting an unchanged size draws nothing.
  Part->SETIMAGE(u"A", 0);
  Part->SETIMAGE(u"B", 0);
  Part->SETIMAGE(u"A", 0);
  Part->SETSIZE(10, 10);
  EXPECT_EQ(Part->Asked, (TSteps{"A 10x10", "B 10x10"}));
  // A new size makes the kept pictures useless. The resize asks for Tag, still "A", at 12x10, and
  // "B" must then be drawn again too.
  Part->SETSIZE(12, 10);
  Part->SETIMAGE(u"B", 0);
  EXPECT_EQ(Part->Asked, (TSteps{"A 10x10", "B 10x10", "A 12x10", "B 12x10"}));
  // "B" exists at 12x10 already, yet a theme change must ask for it afresh, which makes the fifth
  // request.
  Part->Tag = u"B";
  Part->DODEVTHEMECHANGE();
  EXPECT_EQ(Part->BoundsUpdates, 1);
  EXPECT_EQ(Part->Asked.back(), "B 12x10");
  EXPECT_EQ(Part->Asked.size(), 5u);
}

TEST_F(AnimatedPart, PaintsAndInvalidatesOnlyItsSnapshot) {
  // Taking the paint rectangle empties it, so the next one holds only what REFRESH adds.
  Part->DOGETPAINTRECT();
  Part->REFRESH();
  EXPECT_EQ(Part->DOGETPAINTRECT(), (TRect{1, 1, 9, 9}));

  TImage* shown = nullptr;
  TPoint at;
  ASSERT_TRUE(Part->Images->GETSNAPSHOT(shown, at));
  TRecordingSurface surface;
  static_cast<TMemoryFrame*>(Root->Frame)->PAINT(&surface);
  const auto images = surface.Of(TSurfaceCall::Image);
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].Object, shown);
  // The part's origin (5, 6) plus the offset (1, 1) gives (6, 7); eight pixels on it ends at (14,
  // 15).
  EXPECT_EQ(images[0].Rect, (TRect{6, 7, 14, 15}));
  EXPECT_EQ(images[0].Pos, (TPoint{6, 7}));

  // Nothing to show: nothing painted, nothing invalidated.
  Part->Images->CLEAR();
  const int32_t before = Tree.Invalidations;
  Part->REFRESH();
  EXPECT_EQ(Tree.Invalidations, before);
  TRecordingSurface empty;
  static_cast<TMemoryFrame*>(Root->Frame)->PAINT(&empty);
  EXPECT_TRUE(empty.Of(TSurfaceCall::Image).empty());
}

TEST_F(AnimatedPart, AFadeTicksThePartUntilItEnds) {
  Recorder->TAKE();
  Part->Done = 0;
  Part->SETIMAGE(u"B", 0);
  EXPECT_FALSE(Ticked()) << "a change at once never asks for ticks";
  EXPECT_EQ(Part->Done, 1);
  Part->SETIMAGE(u"A", 100);
  EXPECT_TRUE(Ticked());
  Tick(50);
  EXPECT_EQ(AnimateEvents(), 1);
  Part->DOGETPAINTRECT();
  TImage* shown = nullptr;
  TPoint at;
  ASSERT_TRUE(Part->Images->GETSNAPSHOT(shown, at));
  // Half of the 100 ms from blue to red has passed, so red stands midway between 0 and 255; the
  // tolerance allows for rounding.
  EXPECT_NEAR(ImagePixel(shown, 0, 0).R, 127, 2);
  // This completes the 100 ms. The last tick still reaches the part, Done goes from 1 to 2, and
  // the part lets go of the notifier.
  Tick(50);
  EXPECT_EQ(AnimateEvents(), 1);
  EXPECT_EQ(Part->Done, 2);
  EXPECT_FALSE(Ticked());
  EXPECT_EQ(Part->DOGETPAINTRECT(), (TRect{1, 1, 9, 9})) << "the end is repainted";
  Tick(50);
  EXPECT_EQ(AnimateEvents(), 0);
}

TEST_F(AnimatedPart, APartMovedWhileItFadesTakesTheTicksOfItsNewTree) {
  Part->SETIMAGE(u"B", 100);
  TFrameTree otherTree;
  TRef<TRootControl> other(new TRootControl(new TMemoryFrame(&otherTree)));
  // The move must unhook the part from the old root and hook it to the new one without ending the
  // fade, which then finishes on the new tree's ticks.
  Part->SETFRAME(other->ADDFRAME());
  EXPECT_FALSE(Ticked());
  EXPECT_TRUE(other->RefreshNotifier->ISEVENTASSIGNED(CE_ANIMATE));
  Part->Done = 0;
  Tick(100);
  EXPECT_EQ(Part->Done, 1);
  EXPECT_FALSE(other->RefreshNotifier->ISEVENTASSIGNED(CE_ANIMATE));
  EXPECT_EQ(Clock.TimerEvents(), 0);
  other.Reset();
}

TEST_F(AnimatedPart, APartFreedWhileItFadesStopsItsTicks) {
  Part->SETIMAGE(u"B", 100);
  ASSERT_TRUE(Ticked());
  Free(Part);
  Part = nullptr;
  EXPECT_FALSE(Ticked());
  // One tick before the garbage is collected and one after, since neither may reach the freed
  // part.
  Tick(50);
  TFrameControl::COLLECTGARBAGECONTROLS();
  Tick(50);
}

}  // namespace
}  // namespace sp
