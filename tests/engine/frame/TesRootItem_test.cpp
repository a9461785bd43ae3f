#include "engine/frame/TesRootItem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "RecordingDrawer.h"
#include "ShowSourceFixtures.h"
#include "engine/slides/mvTesSlideUtils3.h"
#include "presentation/effects/mvTesTypes2.h"
#include "presentation/objects/mvTesObjects4.h"

namespace sp {
namespace {

using test::TDrawCall;
using test::TDrawCallKind;
using test::TRecordingDrawer;

// An item that draws one rectangle whose colour names it, so the drawer's record shows the order.
class TTagItem : public TDrawItem {
 public:
  explicit TTagItem(uint8_t tag) : Tag(tag) {}
  void DRAWTO(TDeviceDrawer* drawer) override {
    drawer->DRAWRECT({0, 0}, {1, 1}, {Tag, 0, 0, 255});
  }
  bool GETMODIFIED() override { return Changed; }
  void PERFORMENDDRAW(TDeviceDrawer*) override { ++EndDraws; }
  uint8_t Tag;
  bool Changed = false;
  int32_t EndDraws = 0;
};

// A prepared slide with its times, its item (nil: its section is missing) and its transition.
class TFakeSlide : public TComposedSlide {
 public:
  TFakeSlide(const double& clock, TSlideTimes times, TTagItem* item, TTesFilter* effect)
      : Clock(clock), Times(times), Item(item), Effect(effect) {}
  const TSlideTimes& GETTIMES() const override { return Times; }
  double GETTIME() const override { return Clock; }
  TDrawItem* GETSLIDE() const override { return Item.get(); }
  TTesFilter* GETEFFECT() const override { return Effect.get(); }
  void SETITEMTIME(double time) override {
    ItemTime = time;
    if (Effect) Effect->Time = time - Times.Start;
  }
  const double& Clock;
  TSlideTimes Times;
  TRef<TTagItem> Item;
  TRef<TTesFilter> Effect;
  double ItemTime = NAN;
};

// Three slides: A 0..1000; B 1000..2000 coming in with a 500 ms effect; C 2000..3000 coming in
// with a 400 ms transition without effect.
class Composition : public ::testing::Test {
 protected:
  Composition() {
    TRef<TTesEffect> dissolve(new TTesEffect(1));
    A = new TFakeSlide(Clock, {0, 1000, 0, 500, 1500}, new TTagItem(1), nullptr);
    B = new TFakeSlide(Clock, {1000, 2000, 500, 400, 2400}, new TTagItem(2),
                       new TTesFilter(dissolve.get(), 500, 0));
    C = new TFakeSlide(Clock, {2000, 3000, 400, 0, 3000}, new TTagItem(3),
                       new TTesFilter(nullptr, 400, 0));
    Slides = {A, B, C};
  }
  ~Composition() override {
    for (TComposedSlide* slide : Slides) delete slide;
  }
  bool At(double t) {
    Clock = t;
    return Root->SETPARAMS(Slides, Overlay.get());
  }
  // The drawer's record of one frame of the root item.
  std::vector<TDrawCall> Frame() {
    Drawer->Calls.clear();
    Drawer->DRAWITEM(Root.get());
    return Drawer->Calls;
  }
  // What the frame drew, in order: rectangles by tag, and the other calls by kind.
  static std::vector<std::string> Script(const std::vector<TDrawCall>& calls) {
    std::vector<std::string> script;
    for (const TDrawCall& c : calls) {
      switch (c.Kind) {
        case TDrawCallKind::Rect:
          script.push_back("item " + std::to_string(c.Color.B));
          break;
        case TDrawCallKind::Filtered:
          script.push_back("filtered");
          break;
        case TDrawCallKind::StartUnsharping:
          script.push_back("unsharp");
          break;
        case TDrawCallKind::EndUnsharping:
          script.push_back("end unsharp");
          break;
        case TDrawCallKind::ClearEx:
          if (script.empty() || script.back() != "hider") script.push_back("hider");
          break;
        default:
          break;
      }
    }
    return script;
  }

  double Clock = 0;
  TFakeSlide *A, *B, *C;
  std::vector<TComposedSlide*> Slides;
  TRef<TTagItem> Overlay{new TTagItem(9)};
  TRef<TRootItem> Root{new TRootItem(true)};
  TRef<TRecordingDrawer> Drawer{new TRecordingDrawer};
};

TEST_F(Composition, ChoosesTheVisibleSlidesAndTheTransitionForTheShowTime) {
  struct Case {
    double T;
    TDrawItem* Slot0;
    TDrawItem* Slot1;
    bool Filtered;
    double Phase;
  };
  TDrawItem* a = A->Item.get();
  TDrawItem* b = B->Item.get();
  TDrawItem* c = C->Item.get();
  TDrawItem* o = Overlay.get();
  const Case cases[] = {
      {0, a, o, false, 0},
      {999, a, o, false, 0},
      {1000, a, b, true, 0},
      {1250, a, b, true, 250},
      // The exact end of the transition is still its last frame ...
      {1500, a, b, true, 500},
      // ... and the next one shows the incoming slide alone.
      {1501, b, o, false, 0},
      // A transition without effect shows the outgoing slide until the overlap ends.
      {2000, b, o, false, 0},
      {2400, b, o, false, 0},
      {2401, c, o, false, 0},
      // Past the last slide's end it stays on its last frame.
      {5000, c, o, false, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.T);
    ASSERT_TRUE(At(k.T));
    EXPECT_EQ(Root->GETITEM(0), k.Slot0);
    EXPECT_EQ(Root->GETITEM(1), k.Slot1);
    EXPECT_EQ(Root->TWOSLIDES(), k.Filtered);
    EXPECT_EQ(Root->COUNT(), k.Filtered ? 3 : 2);
    if (k.Filtered) {
      EXPECT_EQ(Root->GETITEM(2), o);
      ASSERT_EQ(Root->FILTER(), B->Effect.get());
      EXPECT_EQ(Root->FILTER()->Time, k.Phase);
    } else {
      EXPECT_EQ(Root->FILTER(), nullptr);
    }
  }
}

TEST_F(Composition, SetsEachVisibleSlideToTheShowTimeAndClampsTheIncomingOne) {
  // Two slides overlap: both follow the show time.
  ASSERT_TRUE(At(1200));
  EXPECT_EQ(A->ItemTime, 1200);
  EXPECT_EQ(B->ItemTime, 1200);
  EXPECT_TRUE(std::isnan(C->ItemTime));
  // The last slide stops at its full end.
  ASSERT_TRUE(At(4000));
  EXPECT_EQ(C->ItemTime, 3000);
  // Before any slide started there is nothing to compose, and no slides at all neither.
  for (TComposedSlide* slide : Slides) static_cast<TFakeSlide*>(slide)->Times.Start += 10;
  EXPECT_FALSE(At(5));
  EXPECT_FALSE(Root->SETPARAMS({}, Overlay.get()));
  EXPECT_EQ(Root->COUNT(), 0);
}

TEST_F(Composition, ATransitionWhoseOutgoingSlideIsMissingHasNoEffect) {
  A->Item.Reset();
  ASSERT_TRUE(At(1250));
  EXPECT_FALSE(Root->TWOSLIDES());
  EXPECT_EQ(Root->FILTER(), nullptr);
  EXPECT_EQ(Root->GETITEM(0), nullptr);
  EXPECT_EQ(Root->GETITEM(1), Overlay.get());
  // Nothing reaches the transition; the overlay is still drawn.
  EXPECT_EQ(Script(Frame()), std::vector<std::string>{"item 9"});
  // Once the overlap ends the incoming slide shows.
  ASSERT_TRUE(At(1600));
  EXPECT_EQ(Script(Frame()), (std::vector<std::string>{"item 2", "item 9"}));
}

TEST_F(Composition, DrawsTheTransitionThenTheOverlayAfterTheUnsharpPass) {
  ASSERT_TRUE(At(1250));
  const std::vector<TDrawCall> plain = Frame();
  EXPECT_EQ(Script(plain), (std::vector<std::string>{"filtered", "item 9"}));
  const std::vector<TDrawCall> filtered = Drawer->Find(TDrawCallKind::Filtered);
  ASSERT_EQ(filtered.size(), 1u);
  EXPECT_EQ(filtered[0].First, A->Item.get());
  EXPECT_EQ(filtered[0].Second, B->Item.get());

  Root->UnsharpAmount = 0.5f;
  const std::vector<TDrawCall> sharpened = Frame();
  EXPECT_EQ(Script(sharpened),
            (std::vector<std::string>{"unsharp", "filtered", "end unsharp", "item 9"}));
  EXPECT_FLOAT_EQ(Drawer->Find(TDrawCallKind::EndUnsharping)[0].Opacity, 0.5f);
  ASSERT_TRUE(At(500));
  EXPECT_EQ(Script(Frame()),
            (std::vector<std::string>{"unsharp", "item 1", "end unsharp", "item 9"}));
}

TEST_F(Composition, WithoutOverlayTheHiderIsDrawnLastAndOnlyWhenEnabled) {
  Overlay.Reset();
  Root->UnsharpAmount = 0.5f;
  Root->HiderColor = {10, 20, 30};
  ASSERT_TRUE(At(1250));
  const std::vector<TDrawCall> calls = Frame();
  EXPECT_EQ(Script(calls),
            (std::vector<std::string>{"unsharp", "filtered", "end unsharp", "hider"}));
  for (const TDrawCall& c : Drawer->Find(TDrawCallKind::ClearEx))
    EXPECT_EQ(c.Color, (TFColorA{10, 20, 30, 255}));

  TRef<TRootItem> bare(new TRootItem(false));
  Clock = 500;
  ASSERT_TRUE(bare->SETPARAMS(Slides, nullptr));
  Drawer->Calls.clear();
  Drawer->DRAWITEM(bare.get());
  EXPECT_EQ(Script(Drawer->Calls), std::vector<std::string>{"item 1"});
}

TEST_F(Composition, ReportsAChangeOnlyWhenTheFrameDiffers) {
  ASSERT_TRUE(At(500));
  EXPECT_TRUE(Root->GETMODIFIED());
  // The same slide again, nothing animated: a still frame.
  ASSERT_TRUE(At(600));
  EXPECT_FALSE(Root->GETMODIFIED());
  A->Item->Changed = true;
  EXPECT_TRUE(Root->GETMODIFIED());
  A->Item->Changed = false;
  // A transition starts, moves on, holds, ends.
  ASSERT_TRUE(At(1100));
  EXPECT_TRUE(Root->GETMODIFIED());
  ASSERT_TRUE(At(1200));
  EXPECT_TRUE(Root->GETMODIFIED());
  ASSERT_TRUE(At(1200));
  EXPECT_FALSE(Root->GETMODIFIED());
  ASSERT_TRUE(At(1600));
  EXPECT_TRUE(Root->GETMODIFIED());
  // Another overlay is another frame.
  TRef<TTagItem> other(new TTagItem(8));
  Clock = 1600;
  ASSERT_TRUE(Root->SETPARAMS(Slides, other.get()));
  EXPECT_TRUE(Root->GETMODIFIED());
}

TEST_F(Composition, AFailingTransitionEndsTheFrameQuietly) {
  ASSERT_TRUE(At(1250));
  Drawer->FailNext(TDrawCallKind::Filtered);
  std::vector<TDrawCall> calls;
  EXPECT_NO_THROW(calls = Frame());
  EXPECT_EQ(Script(calls), std::vector<std::string>{"filtered"});
  // The frame still ends, and every item hears of it.
  EXPECT_EQ(calls.back().Kind, TDrawCallKind::EndDraw);
  EXPECT_EQ(A->Item->EndDraws, 1);
  EXPECT_EQ(Overlay->EndDraws, 1);
}

// The loader's own slides, as the engine hands them over. Three slides of a second each in a
// repeating show: a cut into the second, a dissolve into the third, a cut into the first again.
TEST(CompositionOfLoadedSlides, ACutShowsTheOutgoingSlideUpToTheBoundary) {
  test::ProjectTextBuilder b;
  b.Section("Main").Key("opt_repeat", "repeat");
  test::AddSlides(b, {1000, 2000, 3000}, {{"quick", ""}, {"quick", ""}, {"dissolve", "400"}});
  TRef<TTesSource> source = test::MakeSource(b.Text());
  TRef<TSlideProducer> producer(new TSlideProducer(source.get(), nullptr, {800, 600}, false));
  producer->Timing.Reset(new TTiming);
  producer->SETSIZE({800, 600}, 100, 100, false);
  std::vector<TRef<TDrawContainer>> containers;
  std::vector<TContainerSlide> views;
  for (int32_t index = 0; index < 4; ++index) {
    containers.emplace_back(producer->GETDRAWCONTAINER(index));
    TDrawContainer* c = containers.back().get();
    ASSERT_TRUE(c->Slide);
    views.emplace_back(c, c->Slide, c->Effect.get());
  }
  std::vector<TComposedSlide*> slides;
  for (TContainerSlide& view : views) slides.push_back(&view);
  auto slide = [&](int32_t index) -> TDrawItem* { return containers[index]->Slide; };

  constexpr double kFrame = 1000.0 / 60;
  struct Case {
    double T;
    int32_t Slot0;
    bool Filtered;
  };
  const Case cases[] = {
      // The cut into the second slide: the first stands at the boundary itself, ...
      {1000, 0, false},
      // ... the second shows from the next frame on.
      {1000 + kFrame, 1, false},
      // The dissolve starts from the second slide.
      {2000, 1, true},
      {2400 + kFrame, 2, false},
      // From the last slide to the first of the next pass, a cut again.
      {3000, 2, false},
      {3000 + kFrame, 3, false},
  };
  TRef<TTagItem> overlay(new TTagItem(9));
  TRef<TRootItem> root(new TRootItem(true));
  for (const Case& k : cases) {
    SCOPED_TRACE(k.T);
    producer->Timing->Time = k.T;
    ASSERT_TRUE(root->SETPARAMS(slides, overlay.get()));
    EXPECT_EQ(root->GETITEM(0), slide(k.Slot0));
    EXPECT_EQ(root->TWOSLIDES(), k.Filtered);
    EXPECT_EQ(root->GETITEM(1), k.Filtered ? slide(k.Slot0 + 1) : overlay.get());
  }
}

}  // namespace
}  // namespace sp
