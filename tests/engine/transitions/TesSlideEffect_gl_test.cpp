// The custom transition on Mesa: a show packed with the container writer, its slides made as the
// loader makes them, composed by the root item and drawn by the draw manager, read back.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "ComposedSlides.h"
#include "CustomTransitionShow.h"
#include "DrawerFixtures.h"
#include "SpyRenderer.h"
#include "TempFolder.h"
#include "base/containers/mvLists.h"
#include "engine/transitions/TesSlideEffect.h"
#include "imaging/images/mvImage.h"
#include "presentation/objects/ImageObject.h"
#include "presentation/show/PresentationPaths.h"
#include "render/targets/Dev3DRTPool.h"

namespace sp {
namespace {

using test::TClockSlide;

constexpr int32_t kWidth = 64, kHeight = 48;
constexpr double kLength = 1000;

constexpr TFColorA RED{0, 0, 200, 255};
constexpr TFColorA BLUE{200, 0, 0, 255};
constexpr TFColorA GREEN{0, 200, 0, 255};
constexpr TFColorA BLACK{0, 0, 0, 255};

bool Near(TFColorA a, TFColorA b, int tolerance = 6) { return test::NearColour(a, b, tolerance); }

std::string Text(TFColorA c) { return test::ColourText(c); }

// Every picture of the effect slides reachable from the show's image cache that holds a cell.
int32_t CellsInTags(TTesSlide* slide) {
  int32_t cells = 0;
  if (!slide) return 0;
  for (TTesObject* object : slide->Items) {
    auto* image = dynamic_cast<TTesImage*>(object);
    if (!image || !image->Image) continue;
    TList* tags = image->Image->GETTAGS();
    for (int32_t i = 0; i < tags->GetCount(); ++i)
      cells += dynamic_cast<TCustomTexture*>(tags->GETITEMS(i)) != nullptr;
  }
  return cells;
}

// Stands for a slide: counts how often it is drawn and answers for its changes.
class TCountingSlide : public TDrawItem {
 public:
  explicit TCountingSlide(TDrawItem* slide) : Slide(slide) {}
  bool GETMODIFIED() override { return Slide->GETMODIFIED(); }
  void DRAWTO(TDeviceDrawer* drawer) override {
    ++Draws;
    drawer->DRAWITEM(Slide);
  }
  TDrawItem* Slide;
  int32_t Draws = 0;
};

class CustomTransitionGl : public ::testing::Test {
 protected:
  CustomTransitionGl() {
    Locator = test::PackCustomTransitionShow(Folder.Path() + "/Show.app", kWidth, kHeight);
    if (Locator && Locator->GETSOURCE())
      Show = std::make_unique<test::TCustomTransitionShow>(Locator->GETSOURCE(), kWidth, kHeight);
  }
  ~CustomTransitionGl() override {
    Transition.Reset();
    Show.reset();
    TesSlideEffect::DROPPRODUCER();
    Locator.Reset();
    SETPATHMODIFIERSLIST(SavedModifiers);
  }
  // The frame at phase ms into the custom transition of that section.
  std::vector<TFColorA> Frame(const char16_t* section, double phase) {
    if (!Transition || Section != section) {
      Transition.Reset(new TTesFilter(Show->Effect(section).get(), kLength, 0));
      Section = section;
    }
    double clock = 1000 + phase;
    // As the engine's containers do, the slides follow the show time.
    Show->Outgoing->SETTIME(clock, true);
    Show->Incoming->SETTIME(clock, true);
    TDrawItem* outgoing = Stand[0] ? Stand[0] : Show->Outgoing.get();
    TDrawItem* incoming = Stand[1] ? Stand[1] : Show->Incoming.get();
    TClockSlide a(clock, {0, 1000, 0, kLength, 1000 + kLength}, outgoing, nullptr);
    TClockSlide b(clock, {1000, 3000, kLength, 0, 3000}, incoming, Transition.get());
    std::vector<TComposedSlide*> slides{&a, &b};
    TRef<TRootItem> root(new TRootItem(true));
    EXPECT_TRUE(root->SETPARAMS(slides, nullptr));
    EXPECT_TRUE(Drawer->DRAWITEM(root.get()));
    return Drawer.Pixels();
  }
  // The filter is made for the show's own slides; then counters stand in for the slides.
  void CountDraws() {
    Frame(u"Effect0", 50);
    ASSERT_TRUE(Filter());
    Out.Reset(new TCountingSlide(Show->Outgoing.get()));
    In.Reset(new TCountingSlide(Show->Incoming.get()));
    Stand[0] = Out.get();
    Stand[1] = In.get();
  }
  TRealSlideFilter* Filter() const {
    return Transition ? dynamic_cast<TRealSlideFilter*>(Transition->Filter) : nullptr;
  }

  test::TDisplayHooksScope Monitors{{{{0, 0, 1920, 1080}, 0, 60}}};
  TPathModifiersList SavedModifiers = GETPATHMODIFIERSLIST();
  test::TempFolder Folder;
  TRef<TTesShowLocator> Locator;
  std::unique_ptr<test::TCustomTransitionShow> Show;
  test::THeadlessDrawer Drawer{kWidth, kHeight};
  TRef<TTesFilter> Transition;
  const char16_t* Section = nullptr;
  // Items composed in place of the show's slides, when set.
  TDrawItem* Stand[2] = {};
  TRef<TCountingSlide> Out, In;
};

TEST_F(CustomTransitionGl, TheEffectSlidesPicturesShowBothSlidesAsItsKeyFramesMoveThem) {
  ASSERT_TRUE(Show);
  ASSERT_TRUE(Drawer->GETINITED());
  // The outgoing slide's picture stays in the left half at half size; the incoming one's moves
  // down the right half; the effect slide's own green shows around them.
  struct Probe {
    double phase;
    TPoint at;
    TFColorA colour;
  };
  const Probe probes[] = {
      {0, {16, 24}, RED},     {0, {48, 12}, BLUE},   {0, {48, 36}, GREEN},  {0, {16, 4}, GREEN},
      {500, {16, 24}, RED},   {500, {48, 24}, BLUE}, {500, {48, 4}, GREEN}, {999, {48, 36}, BLUE},
      {999, {48, 12}, GREEN}, {999, {16, 24}, RED},
  };
  for (const Probe& p : probes) {
    SCOPED_TRACE(testing::Message() << p.phase << " at " << p.at.X << "," << p.at.Y);
    const std::vector<TFColorA> pixels = Frame(u"Effect0", p.phase);
    ASSERT_TRUE(Filter());
    const TFColorA got = Drawer.At(pixels, p.at.X, p.at.Y);
    EXPECT_TRUE(Near(got, p.colour)) << Text(got) << " for " << Text(p.colour);
    EXPECT_EQ(Filter()->PUSHEDCOUNT(), 0);
    EXPECT_EQ(CellsInTags(Filter()->EffectSlide), 0);
  }
}

TEST_F(CustomTransitionGl, BackgroundModesAndTransparentSlides) {
  ASSERT_TRUE(Show);
  struct Case {
    const char16_t* section;
    double phase;
    TFColorA around;
  };
  const Case cases[] = {
      {u"Effect1", 300, RED},  {u"Effect2", 300, BLUE},
      {u"Effect3", 0, RED},    {u"Effect3", 500, {100, 0, 100, 255}},
      {u"Effect3", 999, BLUE},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&k - cases));
    const std::vector<TFColorA> pixels = Frame(k.section, k.phase);
    EXPECT_TRUE(Near(Drawer.At(pixels, 16, 4), k.around, 8)) << Text(Drawer.At(pixels, 16, 4));
  }
  // Without their backgrounds the slides leave their pictures empty: what shows through is the
  // cells' cleared black.
  const std::vector<TFColorA> clear = Frame(u"Clear", 300);
  EXPECT_TRUE(Near(Drawer.At(clear, 16, 24), BLACK)) << Text(Drawer.At(clear, 16, 24));
  EXPECT_TRUE(Near(Drawer.At(clear, 16, 4), GREEN));
  // Afterwards the slides draw their backgrounds again.
  EXPECT_FALSE(Show->Outgoing->ObjectsOnly);
  EXPECT_FALSE(Show->Incoming->ObjectsOnly);
}

TEST_F(CustomTransitionGl, StillSlidesAreRenderedOnceATransitionAndAgainWhenOneChanges) {
  ASSERT_TRUE(Show);
  ASSERT_NO_FATAL_FAILURE(CountDraws());
  auto expectPictures = [&](TFColorA incoming) {
    const std::vector<TFColorA> pixels = Frame(u"Effect0", 500);
    EXPECT_TRUE(Near(Drawer.At(pixels, 16, 24), RED)) << Text(Drawer.At(pixels, 16, 24));
    EXPECT_TRUE(Near(Drawer.At(pixels, 48, 24), incoming)) << Text(Drawer.At(pixels, 48, 24));
    EXPECT_TRUE(Near(Drawer.At(pixels, 48, 4), GREEN)) << Text(Drawer.At(pixels, 48, 4));
  };
  for (double phase : {100.0, 300.0}) Frame(u"Effect0", phase);
  expectPictures(BLUE);
  EXPECT_EQ(Out->Draws, 1);
  EXPECT_EQ(In->Draws, 1);

  // A slide that changes reports it, and both pictures are made again.
  Show->Incoming->Background.Color1 = Show->Incoming->Background.ProfiledColor1 = {0, 200, 200};
  Show->Incoming->ParamsModified = true;
  expectPictures({0, 200, 200, 255});
  EXPECT_EQ(In->Draws, 2);
  expectPictures({0, 200, 200, 255});
  EXPECT_EQ(In->Draws, 2);

  // A device change takes a cell's picture with its GPU target.
  ASSERT_NE(Drawer->EFFECTER()->GETBUFFER(1), nullptr);
  Drawer->EFFECTER()->GETBUFFER(1)->CLEAR3DOBJECTS();
  expectPictures({0, 200, 200, 255});
  EXPECT_EQ(In->Draws, 3);

  // So does another transition between the same slides.
  Stand[0] = Stand[1] = nullptr;
  Frame(u"Effect3", 50);
  Stand[0] = Out.get();
  Stand[1] = In.get();
  Frame(u"Effect3", 500);
  EXPECT_EQ(In->Draws, 4);
  EXPECT_NE(Drawer->EFFECTER()->GETBUFFER(1), nullptr);

  // Once a frame shows no transition the cells go back to the shared pool.
  const int32_t free = Drawer->SHAREDPOOL()->FREECOUNT();
  Frame(u"Effect3", 1500);
  EXPECT_EQ(Drawer->EFFECTER()->GETBUFFER(0), nullptr);
  EXPECT_EQ(Drawer->EFFECTER()->GETBUFFER(1), nullptr);
  EXPECT_EQ(Drawer->SHAREDPOOL()->FREECOUNT(), free + 2);
}

TEST_F(CustomTransitionGl, CellsRenderedDuringTheStillServeTheFirstFrameUnlessASlideChanges) {
  ASSERT_TRUE(Show);
  ASSERT_NO_FATAL_FAILURE(CountDraws());
  // A frame past the transition (which draws the incoming slide and gives the cells back), then
  // the still before the transition: both slides at its start, as the engine holds them.
  auto still = [&] {
    Frame(u"Effect0", 1500);
    Show->Outgoing->SETTIME(1000, true);
    Show->Incoming->SETTIME(1000, true);
  };
  const std::vector<TFColorA> unprepared = Frame(u"Effect0", 0);
  ASSERT_EQ(Out->Draws, 1);
  ASSERT_EQ(In->Draws, 1);
  still();
  ASSERT_EQ(In->Draws, 2);

  // During the still the slides are rendered once, however often the engine asks.
  Drawer->PREPARESLIDECELLS(Out.get(), In.get(), Transition.get());
  Drawer->PREPARESLIDECELLS(Out.get(), In.get(), Transition.get());
  EXPECT_EQ(Out->Draws, 2);
  EXPECT_EQ(In->Draws, 3);
  // The first frame finds them and shows the same pixels.
  EXPECT_TRUE(Frame(u"Effect0", 0) == unprepared);
  EXPECT_EQ(Out->Draws, 2);
  EXPECT_EQ(In->Draws, 3);

  // A slide that changes after them is rendered again by the first frame.
  still();
  Drawer->PREPARESLIDECELLS(Out.get(), In.get(), Transition.get());
  EXPECT_EQ(In->Draws, 5);
  Show->Incoming->Background.Color1 = Show->Incoming->Background.ProfiledColor1 = {0, 200, 200};
  Show->Incoming->ParamsModified = true;
  const std::vector<TFColorA> pixels = Frame(u"Effect0", 500);
  EXPECT_EQ(In->Draws, 6);
  EXPECT_TRUE(Near(Drawer.At(pixels, 48, 24), {0, 200, 200, 255}))
      << Text(Drawer.At(pixels, 48, 24));

  // A transition without an effect slide renders nothing ahead.
  still();
  TRef<TTesFilter> plain(new TTesFilter(nullptr, kLength, 0));
  Drawer->PREPARESLIDECELLS(Out.get(), In.get(), plain.get());
  EXPECT_EQ(In->Draws, 7);
  EXPECT_EQ(Drawer->EFFECTER()->GETBUFFER(1), nullptr);
}

// A custom filter whose effect item raises while it draws.
class TRaisingItem : public TDrawItem {
 public:
  void DRAWTO(TDeviceDrawer*) override { throw std::runtime_error("effect item"); }
};

TEST_F(CustomTransitionGl, TheLoaderMakesTheEffectSlideAndTheFirstFrameTakesIt) {
  ASSERT_TRUE(Show);
  TTesSlide* incoming = Show->Incoming.get();
  TRef<TTesEffect> effect = Show->Effect(u"Effect0");
  sp::_ADDREF(effect.get());
  incoming->SETEFFECT(effect.get());
  incoming->EffectInLength = kLength;
  // Preparing the slide, as its loader does, makes the filter and preloads its effect slide.
  incoming->PRELOAD(Drawer.get());
  auto* prepared = dynamic_cast<TRealSlideFilter*>(incoming->EffectFilter);
  ASSERT_TRUE(prepared);
  ASSERT_TRUE(prepared->EffectSlide);
  EXPECT_EQ(prepared->EffectSlide->PreloadedFor, Drawer.get());
  // The transition's first frame plays the slide's filter instead of making one.
  Transition.Reset(new TTesFilter(effect.get(), kLength, 0));
  Section = u"Effect0";
  const std::vector<TFColorA> pixels = Frame(u"Effect0", 0);
  EXPECT_EQ(Transition->Filter, prepared);
  EXPECT_EQ(incoming->EffectFilter, nullptr);
  EXPECT_TRUE(Near(Drawer.At(pixels, 16, 24), RED)) << Text(Drawer.At(pixels, 16, 24));
  EXPECT_TRUE(Near(Drawer.At(pixels, 48, 12), BLUE)) << Text(Drawer.At(pixels, 48, 12));
}

TEST_F(CustomTransitionGl, PreparedBuffersServeTheFirstFrame) {
  ASSERT_TRUE(Show);
  Drawer->PREPARETRANSITIONBUFFERS();
  ASSERT_TRUE(Drawer->EFFECTER());
  TRenderTargetManager* pool = Drawer->SHAREDPOOL();
  ASSERT_TRUE(pool);
  const int32_t ready = pool->FREECOUNT();
  ASSERT_GE(ready, 2);
  // The first frame borrows the two cells it found, where it would have made new ones.
  const std::vector<TFColorA> pixels = Frame(u"Effect0", 0);
  EXPECT_EQ(pool->FREECOUNT(), ready - 2);
  EXPECT_TRUE(Near(Drawer.At(pixels, 48, 12), BLUE)) << Text(Drawer.At(pixels, 48, 12));
  // Made once: a second call leaves the pools alone.
  Drawer->PREPARETRANSITIONBUFFERS();
  EXPECT_EQ(pool->FREECOUNT(), ready - 2);
}

TEST_F(CustomTransitionGl, NoCellStaysInAPicturesTagsWhenTheEffectRaises) {
  ASSERT_TRUE(Show);
  Frame(u"Effect0", 200);
  TRealSlideFilter* filter = Filter();
  ASSERT_TRUE(filter);
  TRef<TRaisingItem> raising(new TRaisingItem);
  filter->EffectItem = raising.get();
  // The root item ends the frame's drawing quietly.
  Frame(u"Effect0", 400);
  EXPECT_EQ(filter->PUSHEDCOUNT(), 0);
  EXPECT_EQ(CellsInTags(filter->EffectSlide), 0);
  filter->EffectItem = filter->EffectSlide;
  const std::vector<TFColorA> pixels = Frame(u"Effect0", 500);
  EXPECT_TRUE(Near(Drawer.At(pixels, 48, 24), BLUE)) << Text(Drawer.At(pixels, 48, 24));
}

}  // namespace
}  // namespace sp
