/*
 * Drives a TThemedControlImages object as a control would and checks its cache, its instant
 * changes and its timed fades. The fixture answers OnNeedImage with plain coloured pictures and
 * logs the start, stop and done callbacks, while the tests set the clock by hand. A typical test
 * calls SETIMAGE, moves the clock, calls ANIMATE, then compares the snapshot and the order of
 * events. Take empties the log, so events of the set-up must be taken before the ones under test.
 */
#include "ui/controls/mvThemedControlImages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "AnimationClock.h"
#include "CaptureStdout.h"
#include "ControlImageFixtures.h"

namespace sp {
namespace {

using test::ImagePixel;
using test::SolidImage;

// Returns a reference, so a test sets the time by assigning to the call.
uint32_t& gNow() { return test::TAnimationClock::Now(); }

constexpr TFColorA kRed = FCOLORA(255, 0, 0, 255);
constexpr TFColorA kBlue = FCOLORA(0, 0, 255, 255);
constexpr TFColorA kGreen = FCOLORA(0, 255, 0, 255);

struct TPicture {
  int32_t W, H;
  TFColorA Colour;
};

// The images object as a control drives it: callbacks that log, a theme of fixed pictures at
// (1, 1) that counts what it is asked, and a clock the test sets.
class ControlImages : public testing::Test {
 protected:
  void SetUp() override {
    Images.Reset(new TThemedControlImages);
    Sender = Images.get();
    Images->OnNeedImage = [this](const std::u16string& tag, TPoint& offset, TImage*& image) {
      // Counted before the lookup, so a request for an unknown tag counts as well. Such a request
      // leaves the image and offset as they came in.
      ++Asked[tag];
      auto it = Pictures.find(tag);
      if (it == Pictures.end()) return;
      offset = {1, 1};
      image = SolidImage(it->second.W, it->second.H, it->second.Colour);
    };
    Images->OnStartAnimate = [this](TRefObject* s) { Log(s, "start"); };
    Images->OnStopAnimate = [this](TRefObject* s) { Log(s, "stop"); };
    Images->OnDoneAnimate = [this](TRefObject* s) { Log(s, "done"); };
  }
  void TearDown() override {
    // The callbacks capture this fixture and write to Events, which is declared after Images and
    // so destroyed before it. Releasing the object here lets a callback made during its
    // destruction still find the log.
    Images.Reset();
  }
  void Log(TRefObject* sender, const char* what) {
    EXPECT_EQ(sender, Sender);
    Events.push_back(what);
  }
  std::vector<std::string> Take() { return std::exchange(Events, {}); }
  // Advances the clock and ticks.
  void TickTo(uint32_t elapsedSinceStart) {
    // Time is counted from the current StartTime, which a new fade sets again. After an
    // interruption TickTo(50) therefore means 50 ms into the new fade, not the old one.
    gNow() = Images->StartTime + elapsedSinceStart;
    Images->ANIMATE();
  }
  TImage* Snapshot(TPoint* offset = nullptr) {
    TImage* image = nullptr;
    TPoint at;
    Images->GETSNAPSHOT(image, at);
    if (offset) *offset = at;
    return image;
  }
  TFColorA Shown() {
    TPoint at;
    TImage* image = Snapshot(&at);
    EXPECT_NE(image, nullptr);
    // The pictures lie at (1, 1); the snapshot's pixel over (2, 2) of the control.
    return image ? ImagePixel(image, 2 - at.X, 2 - at.Y) : TFColorA{};
  }
  // Looks in the cache without asking OnNeedImage. A test compares the result with Snapshot to see
  // that the cached picture itself is shown and not a mix. Null means either no entry or a nil
  // picture.
  TImage* Cached(const std::u16string& tag) {
    TImage* image = nullptr;
    TPoint at;
    GETIMAGEFROMCACHE(Images->Cache, tag, image, at);
    return image;
  }

  test::TAnimationClock Clock;
  TRef<TThemedControlImages> Images;
  TRefObject* Sender = nullptr;
  std::map<std::u16string, TPicture> Pictures{{u"A", {4, 4, kRed}},
                                              {u"B", {4, 4, kBlue}},
                                              {u"C", {4, 4, kGreen}},
                                              {u"Flat", {4, 0, kGreen}},
                                              {u"Thin", {0, 4, kGreen}}};
  std::map<std::u16string, int32_t> Asked;
  std::vector<std::string> Events;
};

using TSteps = std::vector<std::string>;

// Each channel within 2 of a + (b - a) × share.
void ExpectMix(TFColorA got, TFColorA a, TFColorA b, double share) {
  auto near = [&](uint8_t g, uint8_t x, uint8_t y) {
    EXPECT_NEAR(double(g), x + (double(y) - x) * share, 2.0);
  };
  near(got.R, a.R, b.R);
  near(got.G, a.G, b.G);
  near(got.B, a.B, b.B);
}

TEST_F(ControlImages, EachTagIsDrawnOnceUntilCleared) {
  TImage* image = nullptr;
  TPoint offset;
  Images->NEEDIMAGE(u"A", offset, image);
  TImage* first = image;
  Images->NEEDIMAGE(u"A", offset, image);
  EXPECT_EQ(image, first);
  EXPECT_EQ(offset, (TPoint{1, 1}));
  Images->NEEDIMAGE(u"Missing", offset, image);
  Images->NEEDIMAGE(u"Missing", offset, image);
  EXPECT_EQ(image, nullptr);
  EXPECT_EQ(Asked, (std::map<std::u16string, int32_t>{{u"A", 1}, {u"Missing", 1}}))
      << "a nil answer is cached too";

  test::gCountedImagesFreed = 0;
  Images->CLEAR();
  // Two tags were cached, but Missing holds a nil picture, so clearing frees just the one of A.
  EXPECT_EQ(test::gCountedImagesFreed, 1);
  Images->NEEDIMAGE(u"A", offset, image);
  EXPECT_EQ(Asked[u"A"], 2);
}

TEST_F(ControlImages, ChangesWithoutAFadeHappenAtOnce) {
  // No duration.
  Images->SETIMAGE(u"A", 0, false);
  // Even an instant change reports stop before done, and it never reports start.
  EXPECT_EQ(Take(), (TSteps{"stop", "done"}));
  TPoint at;
  EXPECT_EQ(Snapshot(&at), Cached(u"A"));
  EXPECT_EQ(at, (TPoint{1, 1}));
  Images->SETIMAGE(u"B", 0, false);
  EXPECT_EQ(Take(), (TSteps{"stop", "done"}));
  EXPECT_EQ(Snapshot(), Cached(u"B"));

  // Targets without area, or none at all.
  for (const char16_t* tag : {u"Flat", u"Thin", u"Missing"}) {
    // Puts a picture with area back first, so that the target's missing area is the one reason the
    // 100 ms fade does not run.
    Images->SETIMAGE(u"A", 0, false);
    Take();
    Images->SETIMAGE(tag, 100, false);
    EXPECT_EQ(Take(), (TSteps{"stop", "done"}));
    EXPECT_EQ(Snapshot(), Cached(tag));
  }

  // The first change after CLEAR has no picture to fade from.
  Images->SETIMAGE(u"A", 0, false);
  Images->CLEAR();
  EXPECT_EQ(Snapshot(), nullptr);
  // Drops the events of both the change to A and the CLEAR, so that the next check sees those of B
  // alone.
  Take();
  Images->SETIMAGE(u"B", 100, false);
  EXPECT_EQ(Take(), (TSteps{"stop", "done"}));
  EXPECT_EQ(Snapshot(), Cached(u"B"));
  EXPECT_FALSE(Images->GETRUNNING());
}

TEST_F(ControlImages, AFadeRunsOverItsDurationAndEndsOnce) {
  Images->SETIMAGE(u"A", 0, false);
  Take();
  Images->SETIMAGE(u"B", 100, false);
  EXPECT_EQ(Take(), (TSteps{"stop", "start"}));
  EXPECT_EQ(Images->StartTime, 1000u);
  EXPECT_EQ(Images->Duration, 100u);
  EXPECT_EQ(Snapshot(), Cached(u"A")) << "the still picture until the first tick";

  // The last tick, 99, is one short of the duration: the fade must still be running, with a share
  // of 0.99.
  for (uint32_t elapsed : {0u, 25u, 50u, 99u}) {
    SCOPED_TRACE(elapsed);
    TickTo(elapsed);
    EXPECT_TRUE(Take().empty());
    EXPECT_TRUE(Images->UseAnimator);
    ExpectMix(Shown(), kRed, kBlue, elapsed / 100.0);
  }
  // The end is reached at elapsed equal to the duration, not one tick later.
  TickTo(100);
  EXPECT_EQ(Take(), (TSteps{"stop", "done"}));
  EXPECT_EQ(Shown(), kBlue);
  EXPECT_TRUE(Images->UseAnimator) << "the mix at phase 1 stays the picture";
  TickTo(150);
  EXPECT_TRUE(Take().empty()) << "no tick after the end";
  EXPECT_EQ(Shown(), kBlue);
}

TEST_F(ControlImages, AnInterruptedFadeGoesOnFromThePictureShown) {
  Images->SETIMAGE(u"A", 0, false);
  Images->SETIMAGE(u"B", 100, false);
  TickTo(50);
  const TFColorA halfway = Shown();
  ExpectMix(halfway, kRed, kBlue, 0.5);

  Images->SETIMAGE(u"C", 100, false);
  EXPECT_TRUE(Images->GETRUNNING());
  // Checked before any tick: the new fade must take the red and blue mix as its start at once,
  // without a jump back to A or on to B.
  EXPECT_EQ(Shown(), halfway);
  TickTo(0);
  EXPECT_EQ(Shown(), halfway);
  TickTo(50);
  ExpectMix(Shown(), halfway, kGreen, 0.5);

  // After the end too, the next fade starts from the mix shown.
  TickTo(100);
  Take();
  // The fade to C has ended, so the mix shown is pure green and the next fade must run from green
  // to red.
  Images->SETIMAGE(u"A", 100, false);
  EXPECT_EQ(Take(), (TSteps{"stop", "start"}));
  TickTo(50);
  ExpectMix(Shown(), kGreen, kRed, 0.5);
}

TEST_F(ControlImages, ACyclicFadeRunsUntilTheNextChange) {
  Images->SETIMAGE(u"A", 0, false);
  Images->SETIMAGE(u"B", 100, true);
  Take();
  // Back and forth once per duration.
  const std::pair<uint32_t, double> ticks[] = {
      {25, 0.5}, {50, 1.0}, {100, 0.0}, {150, 1.0}, {175, 0.5}, {1050, 1.0}};
  for (auto [elapsed, share] : ticks) {
    SCOPED_TRACE(elapsed);
    TickTo(elapsed);
    ExpectMix(Shown(), kRed, kBlue, share);
  }
  // A cyclic fade has no end of its own, so even ten durations on neither stop nor done was
  // logged.
  EXPECT_TRUE(Take().empty());
  EXPECT_TRUE(Images->GETRUNNING());
  Images->SETIMAGE(u"C", 0, false);
  EXPECT_EQ(Take(), (TSteps{"stop", "done"}));
  EXPECT_FALSE(Images->GETRUNNING());
  EXPECT_EQ(Shown(), kGreen);

  Images->SETIMAGE(u"A", 100, true);
  TickTo(500);
  Take();
  Images->CLEAR();
  // CLEAR breaks the fade off: stop is reported without done, since no target picture was reached.
  EXPECT_EQ(Take(), (TSteps{"stop"}));
  EXPECT_FALSE(Images->GETRUNNING());
  EXPECT_EQ(Snapshot(), nullptr);
}

TEST_F(ControlImages, AFadeRunsAcrossTheClocksWrap) {
  // This is 32 ms before the 32-bit clock wraps. The 32 ms up to the wrap and 0x12 = 18 after it
  // make 50; with 0x44 = 68 they make 100. Elapsed time must be an unsigned difference, as a plain
  // comparison of the two times would fail here.
  gNow() = 0xFFFFFFE0u;
  Images->SETIMAGE(u"A", 0, false);
  Images->SETIMAGE(u"B", 100, false);
  Take();
  gNow() = 0x12;  // 50 ms later
  Images->ANIMATE();
  EXPECT_TRUE(Take().empty());
  ExpectMix(Shown(), kRed, kBlue, 0.5);
  gNow() = 0x44;  // 100 ms after the start
  Images->ANIMATE();
  EXPECT_EQ(Take(), (TSteps{"stop", "done"}));
  EXPECT_EQ(Shown(), kBlue);
}

TEST_F(ControlImages, UnassignedCallbacksAreReported) {
  Images->OnDoneAnimate = nullptr;
  // The capture must begin before SETIMAGE, which writes the report. The missing callback must not
  // keep the picture from changing.
  test::CaptureStdout out;
  Images->SETIMAGE(u"A", 0, false);
  EXPECT_NE(out.Finish().find("OnDoneAnimate is not assigned"), std::string::npos);
  EXPECT_EQ(Snapshot(), Cached(u"A"));
}

}  // namespace
}  // namespace sp
