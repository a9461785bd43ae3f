/*
 * Tests how a box on a slide turns its keys into drawing calls. A box is described as project
 * text, produced as part of a one-slide show and drawn with a drawer that records the calls it
 * gets. The tests then look at the recorded style, colours, place and order, with the shadow
 * coming before its box. The colour test swaps global colour hooks and has to put them back.
 */
#include "presentation/objects/BoxObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ImageCacheFixtures.h"
#include "RecordingDrawer.h"
#include "SlideFixtures.h"
#include "imaging/colour/mvColorProfile.h"

namespace sp {
namespace {

using test::Block;
using test::KeyAt;
using test::Lines;
using test::SlideSection;
using test::TDrawCallKind;

const std::string kTimes = Lines({"[Times]", "opt_slidescount=1", "opt_synchpos1=10000"});

class BoxTest : public ::testing::Test {
 protected:
  // A slide holding one box with the keys, at time 0.
  TTesBox* LoadBox(const std::vector<std::string>& keys, const std::string& nested = KeyAt(0)) {
    // The returned box belongs to Slide, which the next LoadBox replaces, so an earlier pointer
    // must not be used after that. The result is nullptr when the slide has no items or its first
    // one is not a box, and callers check for it.
    std::string body = "GUID=b\r\n";
    for (const std::string& key : keys) body.append(key).append("\r\n");
    Doc = test::ProjectOf(kTimes + SlideSection(1, "", Block("Box", body + nested, "b")));
    Slide = Stage.Produce(Doc.get(), 0, 0, 0);
    Slide->SETTIME(0, true);
    return Slide->Items.empty() ? nullptr : dynamic_cast<TTesBox*>(Slide->Items[0]);
  }

  // The calls of one frame after the background.
  std::vector<test::TDrawCall> Draw() {
    // Old calls are dropped first, so the result is one frame. Just boxes and images are kept, and
    // the first of these is the slide's own background, which is left out.
    Drawer->Calls.clear();
    Drawer->DRAWITEM(Slide.get());
    std::vector<test::TDrawCall> calls;
    bool background = true;
    for (const test::TDrawCall& call : Drawer->Calls) {
      if (call.Kind != TDrawCallKind::Box && call.Kind != TDrawCallKind::Image) continue;
      if (background) {
        background = false;
        continue;
      }
      calls.push_back(call);
    }
    return calls;
  }

  // Source, Accessor and Stage are each built from the one before, so their order is fixed. Slide
  // comes last and is therefore released first, while the things it was made from still exist.
  TRef<test::TMemoryFileSource> Source{new test::TMemoryFileSource};
  TRef<TFileAccessor> Accessor{new TFileAccessor(Source.get())};
  test::TSlideStage Stage{Accessor.get()};
  TRef<TIniFile> Doc;
  TRef<test::TRecordingDrawer> Drawer{new test::TRecordingDrawer};
  TRef<TTesSlide> Slide;
};

TEST_F(BoxTest, FillStylesAndPlacement) {
  struct Case {
    const char* fill;
    uint8_t style;
  };
  // The names of the fill modes are read without regard to case, and a name that is not known,
  // here "Radial", ends up as a solid fill.
  const Case cases[] = {{"Solid", 8},        {"HGradient", 6},    {"vgradient", 5},
                        {"TLBRGradient", 0}, {"TRBLGradient", 1}, {"Radial", 8}};
  for (const Case& c : cases) {
    // Size matters by its proportions: the scale is the smaller of 800 / 200 = 4 and 600 / 100 =
    // 6. That makes 800 × 400, and the spare 200 rows are shared above and below, so the top is at
    // 100.
    TTesBox* box = LoadBox({"Size=200,100", std::string("FillMode=") + c.fill, "Color1=1,2,3",
                            "Color2=4,5,6", "Alpha2=7", "Antialiased=1"});
    ASSERT_TRUE(box) << c.fill;
    const auto calls = Draw();
    ASSERT_EQ(calls.size(), 1u) << c.fill;
    const test::TDrawCall& call = calls[0];
    EXPECT_EQ(call.BoxParams.Style, c.style) << c.fill;
    EXPECT_EQ(call.BoxParams.Color1, FCOLORA(1, 2, 3, 255)) << c.fill;
    // A solid box carries its first colour twice.
    EXPECT_EQ(call.BoxParams.Color2, c.style == 8 ? FCOLORA(1, 2, 3, 7) : FCOLORA(4, 5, 6, 7))
        << c.fill;
    EXPECT_EQ(call.BoxParams.Opacity, 100) << c.fill;
    for (bool edge : call.BoxParams.EdgeAntialias) EXPECT_TRUE(edge) << c.fill;
    // 200 × 100 fit 800 × 600 by 4: the top-left corner and the two edges.
    EXPECT_TRUE(test::Same(call.Pos, T3DPoint{0, 100, 0})) << c.fill;
    EXPECT_TRUE(test::Same(call.Center, TFloatPoint{0, 0})) << c.fill;
    EXPECT_TRUE(test::Same(call.U, T3DVector{800, 0, 0})) << c.fill;
    EXPECT_TRUE(test::Same(call.V, T3DVector{0, 400, 0})) << c.fill;
  }
}

// A transform that turns every colour into its complement.
class TComplementTransform : public TColorTransform {
 public:
  using TColorTransform::TColorTransform;
  // Assumes three bytes a pixel and stops at Width * 3, so any padding at the end of a row is left
  // alone.
  void APPLYPROFILE(TSysBitmap* bitmap) override {
    for (int32_t y = 0; y < bitmap->Height; ++y) {
      uint8_t* row = bitmap->SCANLINE(y);
      for (int32_t x = 0; x < bitmap->Width * 3; ++x) row[x] = uint8_t(255 - row[x]);
    }
  }
};

TEST_F(BoxTest, ColoursInTheShowsProfile) {
  // The hook and the default profile are global. Both are set before a box is loaded, because its
  // profiled colours are already worked out when LoadBox returns.
  const THook<TColorTransformFunc> savedTransform = COLORTRANSFORMFUNC;
  COLORTRANSFORMFUNC = [](TColorProfile* source, TColorProfile* dest) -> TColorTransform* {
    return new TComplementTransform(source, dest);
  };
  SETDEFCOLORPROFILE(FUNKYRGB, false);
  struct Case {
    const char* what;
    std::vector<std::string> keys;
    TFColorA profiled1, profiled2;
  };
  // The complement makes the numbers easy to check: 10 becomes 255 - 10 = 245. Alpha does not pass
  // through the profile, so the solid box shows its first colour twice but keeps 128 from its
  // second.
  const Case cases[] = {
      {"gradient",
       {"FillMode=HGradient", "Color1=10,20,30", "Color2=40,50,60", "Alpha2=128"},
       FCOLORA(245, 235, 225, 255),
       FCOLORA(215, 205, 195, 128)},
      {"solid takes the first colour twice",
       {"Color1=10,20,30", "Color2=40,50,60", "Alpha2=128"},
       FCOLORA(245, 235, 225, 255),
       FCOLORA(245, 235, 225, 128)},
      {"transparent colours are left as written",
       {"FillMode=VGradient", "Color1=10,20,30", "Alpha1=0", "Color2=40,50,60", "Alpha2=0"},
       FCOLORA(10, 20, 30, 0),
       FCOLORA(40, 50, 60, 0)},
  };
  for (const Case& c : cases) {
    TTesBox* box = LoadBox(c.keys);
    ASSERT_TRUE(box) << c.what;
    // A channel may be off by one from rounding, but alpha has to match exactly.
    auto near = [&](TFColorA a, TFColorA b) {
      EXPECT_NEAR(a.R, b.R, 1) << c.what;
      EXPECT_NEAR(a.G, b.G, 1) << c.what;
      EXPECT_NEAR(a.B, b.B, 1) << c.what;
      EXPECT_EQ(a.A, b.A) << c.what;
    };
    near(box->ProfiledColor1, c.profiled1);
    near(box->ProfiledColor2, c.profiled2);
    EXPECT_EQ(box->GETBOXPARAMS().Color1, box->ProfiledColor1);
  }
  // The slide goes first, while the profile it was made with is still in place. Then the hook and
  // the default are put back, and the table cached in FUNKYRGB is dropped, or later tests would
  // get complemented colours from it.
  Slide.Reset();
  COLORTRANSFORMFUNC = savedTransform;
  SETDEFCOLORPROFILE(nullptr, false);
  FreeAndNil(FUNKYRGB->LUT);
  FUNKYRGB->LUTTried = false;
}

TEST_F(BoxTest, TransparentBoxesAreSkippedWithTheirShadows) {
  struct Case {
    const char* what;
    std::vector<std::string> keys;
    std::string key;
    bool drawn;
  };
  // A gradient is drawn if either end can be seen, while a solid box goes by its first alpha
  // alone, so Alpha2=255 does not save it. The last two cases place the opacity limit between
  // 0.001 and 0.002 %.
  const Case cases[] = {
      {"gradient from nothing", {"FillMode=HGradient", "Alpha1=0", "Alpha2=255"}, KeyAt(0), true},
      {"gradient of nothing", {"FillMode=HGradient", "Alpha1=0", "Alpha2=0"}, KeyAt(0), false},
      {"solid of nothing", {"Alpha1=0", "Alpha2=255"}, KeyAt(0), false},
      {"opacity 0.001 %", {}, KeyAt(0, {"Opacity=0.001"}), false},
      {"opacity 0.002 %", {}, KeyAt(0, {"Opacity=0.002"}), true},
  };
  for (const Case& c : cases) {
    std::vector<std::string> keys = c.keys;
    // With the shadow switched on, a visible box gives two calls, shadow and box. An invisible one
    // gives none and does not even make the shadow object.
    keys.insert(keys.end(), {"Size=200,100", "ShadowEnable=1"});
    TTesBox* box = LoadBox(keys, c.key);
    ASSERT_TRUE(box) << c.what;
    const auto calls = Draw();
    EXPECT_EQ(calls.size(), c.drawn ? 2u : 0u) << c.what;
    EXPECT_EQ(box->Shadow != nullptr, c.drawn) << c.what;
  }
}

TEST_F(BoxTest, ShadowUnderTheBoxFollowsItsParameters) {
  TTesBox* box = LoadBox({"Size=200,100", "ShadowEnable=1", "FillMode=VGradient", "Alpha1=200",
                          "Alpha2=100", "ShadowSize=10"});
  ASSERT_TRUE(box);
  Drawer->Calls.clear();
  // Preloading makes the shadow before any frame is drawn and hands its image to the drawer.
  box->PRELOAD(Drawer.get());
  TShadow* shadow = box->Shadow;
  ASSERT_TRUE(shadow);
  // Held, so that a new shadow cannot take the old one's address.
  sp::_ADDREF(shadow);
  TRef<TShadow> held(shadow);
  ASSERT_EQ(Drawer->Find(TDrawCallKind::Preload).size(), 1u);
  EXPECT_EQ(Drawer->Find(TDrawCallKind::Preload)[0].Image, shadow->Image.get());
  // Made at about 40000 pixels whatever the box's size.
  EXPECT_TRUE(test::Same(shadow->Params.CropRect, TFloatRect{0, 0, 283, 141}));
  EXPECT_EQ(shadow->Params.AlphaFrom, 200);
  EXPECT_EQ(shadow->Params.AlphaTo, 100);
  // The direction has the same number as the box style of the fill: 5 for the vertical gradient
  // here, 6 for the horizontal one below.
  EXPECT_EQ(shadow->Params.Direction, 5);
  EXPECT_TRUE(shadow->IsBox);

  auto calls = Draw();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].Kind, TDrawCallKind::Image);
  EXPECT_EQ(calls[0].Image, shadow->Image.get());
  EXPECT_FLOAT_EQ(shadow->DistanceScale, std::sqrt(283.0f * 141.0f));
  EXPECT_EQ(calls[1].Kind, TDrawCallKind::Box);
  Draw();
  EXPECT_EQ(box->Shadow, shadow) << "unchanged parameters keep the shadow";

  // The field is set without reloading, so it is the next draw that has to notice the difference
  // and replace the shadow. The alphas and size stay the same; the direction alone changes.
  box->FillMode = bfHGradient;
  Draw();
  ASSERT_TRUE(box->Shadow);
  EXPECT_NE(box->Shadow, shadow) << "another fill, another shadow";
  EXPECT_EQ(box->Shadow->Params.Direction, 6);

  Drawer->Calls.clear();
  // Unloading gives the drawer the image of the new shadow, and the box still holds that shadow
  // afterwards.
  box->UNLOAD(Drawer.get());
  ASSERT_EQ(Drawer->Find(TDrawCallKind::Unload).size(), 1u);
  EXPECT_EQ(Drawer->Find(TDrawCallKind::Unload)[0].Image, box->Shadow->Image.get());

  // From here on the old slide is gone, and box with it. A box without area gets no shadow from
  // either preloading or drawing, although the shadow is enabled.
  TTesBox* empty = LoadBox({"Size=0,0", "ShadowEnable=1"});
  ASSERT_TRUE(empty);
  empty->PRELOAD(Drawer.get());
  Draw();
  EXPECT_EQ(empty->Shadow, nullptr);
}

}  // namespace
}  // namespace sp
