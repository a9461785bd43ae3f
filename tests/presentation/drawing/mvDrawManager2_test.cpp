/*
 * Checks the frame logic and the drawing helpers of the device drawer without a real device. A
 * TRecordingDrawer stands in for the device and keeps the calls that reach it, which the tests
 * read back by kind or by image name. DRAWITEM is the centre: the outermost call opens a frame,
 * runs the item's DRAWTO and PERFORMENDDRAW and closes the frame, while a call made from inside
 * DRAWTO only joins the frame already open. DrawNesting counts these levels and has to be back at
 * 0 after each outermost call, even a failed one. The remaining tests cover viewports, boxes,
 * images, offsets and size arithmetic.
 */
#include "presentation/drawing/mvDrawManager2.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "RecordingDrawer.h"
#include "imaging/bitmaps/SysBitmap.h"
#include "imaging/images/mvImage.h"
#include "imaging/pixels/mvPixelFormat.h"

namespace sp {
namespace {

using test::TDrawCallKind;
using test::TRecordingDrawer;
using Kind = TDrawCallKind;

// An item that records its calls and may draw a child through the same drawer.
class TProbeItem : public TDrawItem {
 public:
  std::vector<const char*> Log;
  TDrawItem* Child = nullptr;
  bool ChildResult = false;
  bool Throw = false;

  void DRAWTO(TDeviceDrawer* drawer) override {
    Log.push_back("drawto");
    // Read inside DRAWTO, where the counter already includes this item's own level: 1 for a root,
    // 2 for its child.
    NestingSeen = drawer->DrawNesting;
    if (Child) ChildResult = drawer->DRAWITEM(Child);
    // Thrown last, so the log entry, the nesting level and the child's drawing are in place before
    // the failure.
    if (Throw) throw std::runtime_error("item failed");
  }
  void PERFORMENDDRAW(TDeviceDrawer*) override { Log.push_back("enddraw"); }
  int32_t NestingSeen = -1;
};

// Other calls start from these records and change only some fields: the box and image tests below
// find Style 8 and the default Filtering in calls that never set them. A changed default therefore
// shows in those calls as well.
TEST(DrawManager, RecordDefaults) {
  const TBitmapExtParams& b = DEFBITMAPEXTPARAMS;
  EXPECT_FALSE(b.Antialias);
  EXPECT_FALSE(b.Premultiplied);
  EXPECT_EQ(b.Opacity, 100.0f);
  EXPECT_EQ(b.Filtering, 2);
  EXPECT_TRUE(ISEQUALFLOATRECTS(b.SrcRect, NULLFLOATRECT));
  EXPECT_FALSE(b.UseColor);
  EXPECT_EQ(b.Color, CL_WHITE);
  EXPECT_EQ(b.Level, 0);
  EXPECT_EQ(b.LodBias, 0.0f);
  EXPECT_FALSE(b.Animated);
  EXPECT_EQ(b.Columns, 1);
  EXPECT_EQ(b.Rows, 1);
  EXPECT_EQ(b.BorderColor, (TFColorA{255, 255, 255, 255}));
  EXPECT_EQ(b.ColorGrade.Kind, 0);
  EXPECT_EQ(b.ColorGrade.Blend, 0.0f);
  EXPECT_EQ(b.ColorGrade.GradeA, nullptr);

  const TBoxExtParams& x = DEFBOXEXTPARAMS;
  for (bool edge : x.EdgeAntialias) EXPECT_FALSE(edge);
  EXPECT_EQ(x.Style, 8);
  EXPECT_EQ(x.Color1, (TFColorA{0, 0, 0, 255}));
  EXPECT_EQ(x.Color2, (TFColorA{0, 0, 0, 255}));
  EXPECT_EQ(x.ScaleU, 1.0f);
  EXPECT_EQ(x.ScaleV, 1.0f);
  EXPECT_EQ(x.Opacity, 100.0f);
}

TEST(DrawManager, OutermostDrawIsAFrame) {
  TRef<TRecordingDrawer> drawer(new TRecordingDrawer);
  TRef<TProbeItem> item(new TProbeItem);
  // The item draws normally, yet DRAWITEM returns false: the outermost call passes on the result
  // of ENDDRAW.
  drawer->EndDrawResult = false;
  EXPECT_FALSE(drawer->DRAWITEM(item.get()));
  drawer->EndDrawResult = true;
  EXPECT_TRUE(drawer->DRAWITEM(item.get()));
  EXPECT_EQ(drawer->Kinds(),
            (std::vector<Kind>{Kind::BeginDraw, Kind::EndDraw, Kind::BeginDraw, Kind::EndDraw}));
  EXPECT_EQ(item->Log, (std::vector<const char*>{"drawto", "enddraw", "drawto", "enddraw"}));
  EXPECT_EQ(item->NestingSeen, 1);
  EXPECT_EQ(drawer->DrawNesting, 0);
}

TEST(DrawManager, NestedDrawIsPartOfTheFrame) {
  TRef<TRecordingDrawer> drawer(new TRecordingDrawer);
  TRef<TProbeItem> child(new TProbeItem);
  TRef<TProbeItem> root(new TProbeItem);
  root->Child = child.get();
  EXPECT_TRUE(drawer->DRAWITEM(root.get()));
  EXPECT_TRUE(root->ChildResult);
  EXPECT_EQ(child->NestingSeen, 2);
  // The child takes part in the root's frame: no frame of its own, no end-of-frame call.
  EXPECT_EQ(child->Log, (std::vector<const char*>{"drawto"}));
  EXPECT_EQ(drawer->Kinds(), (std::vector<Kind>{Kind::BeginDraw, Kind::EndDraw}));
}

// The two levels differ here. An outermost call still opens and closes the frame, runs
// PERFORMENDDRAW and returns true, and only DRAWTO is skipped. A nested call returns false and
// leaves the item untouched.
TEST(DrawManager, DrawerNotInitialisedDrawsNothing) {
  TRef<TRecordingDrawer> drawer(new TRecordingDrawer);
  drawer->Inited = false;
  TRef<TProbeItem> item(new TProbeItem);
  EXPECT_TRUE(drawer->DRAWITEM(item.get()));
  EXPECT_EQ(drawer->Kinds(), (std::vector<Kind>{Kind::BeginDraw, Kind::EndDraw}));
  EXPECT_EQ(item->Log, (std::vector<const char*>{"enddraw"}));

  // Nested on a drawer that lost its device mid-frame: false and no drawing.
  class TLosingItem : public TDrawItem {
   public:
    TDrawItem* Child = nullptr;
    // Starts as true, so the false checked below must come from the nested DRAWITEM.
    bool Result = true;
    void DRAWTO(TDeviceDrawer* d) override {
      static_cast<TRecordingDrawer*>(d)->Inited = false;
      Result = d->DRAWITEM(Child);
    }
  };
  TRef<TLosingItem> root(new TLosingItem);
  TRef<TProbeItem> child(new TProbeItem);
  root->Child = child.get();
  // The root needs an initialised drawer to reach its DRAWTO, which then clears the flag before it
  // draws the child.
  drawer->Inited = true;
  drawer->DRAWITEM(root.get());
  EXPECT_FALSE(root->Result);
  EXPECT_TRUE(child->Log.empty());
}

// The exception starts two levels deep, in the child's DRAWTO, and has to pass through both
// DRAWITEM calls. Each level must take back its own step of the counter, or the next outermost
// draw would be treated as nested and get no frame.
TEST(DrawManager, FailureRestoresCounterAndLock) {
  TRef<TRecordingDrawer> drawer(new TRecordingDrawer);
  TRef<TProbeItem> child(new TProbeItem);
  child->Throw = true;
  TRef<TProbeItem> root(new TProbeItem);
  root->Child = child.get();
  EXPECT_THROW(drawer->DRAWITEM(root.get()), std::runtime_error);
  EXPECT_EQ(drawer->DrawNesting, 0);
  // The end-of-frame call still ran; ENDDRAW did not, the frame failed.
  EXPECT_EQ(root->Log, (std::vector<const char*>{"drawto", "enddraw"}));
  EXPECT_EQ(drawer->Kinds(), (std::vector<Kind>{Kind::BeginDraw}));

  // A failing ENDDRAW passes on too, and the next frame draws normally.
  drawer->Calls.clear();
  drawer->FailNext(Kind::EndDraw);
  TRef<TProbeItem> plain(new TProbeItem);
  EXPECT_THROW(drawer->DRAWITEM(plain.get()), std::runtime_error);
  EXPECT_EQ(plain->Log, (std::vector<const char*>{"drawto", "enddraw"}));
  EXPECT_TRUE(drawer->DRAWITEM(plain.get()));
  EXPECT_EQ(drawer->DrawNesting, 0);
}

TEST(DrawManager, ViewportFallsBackToDevice) {
  TRef<TRecordingDrawer> drawer(new TRecordingDrawer);
  drawer->DeviceRect = {0, 0, 800, 600};
  EXPECT_EQ(drawer->GETVIEWPORT(), (TRect{0, 0, 800, 600}));
  drawer->SETVIEWPORT({100, 50, 700, 550});
  EXPECT_EQ(drawer->GETVIEWPORT(), (TRect{100, 50, 700, 550}));
  // Left equals right, so the rectangle has no width; it counts as no viewport, and the device
  // rectangle is returned again.
  drawer->SETVIEWPORT({10, 10, 10, 20});
  EXPECT_EQ(drawer->GETVIEWPORT(), (TRect{0, 0, 800, 600}));

  // Until SETEDITORPARAMS is called, the editor rectangle and the slide size follow the 800 × 600
  // device.
  EXPECT_TRUE(ISEQUALFLOATRECTS(drawer->GETEDITORRECT(), FLOATRECT_(0, 0, 800, 600)));
  EXPECT_EQ(drawer->GETEDITORSLIDESIZE().Width, 800);
  drawer->SETEDITORPARAMS(FLOATRECT_(1, 2, 3, 4), FLOATSIZE(5, 6), _3DPOINT(7, 8, 9), true);
  EXPECT_TRUE(ISEQUALFLOATRECTS(drawer->GETEDITORRECT(), FLOATRECT_(1, 2, 3, 4)));
  EXPECT_EQ(drawer->GETEDITORSLIDESIZE().Height, 6);
  EXPECT_EQ(drawer->Camera.Z, 9);
}

// The hider covers what lies outside the viewport with four fills in the order top, left, right,
// bottom. The fills reach one pixel beyond the device on each side, hence -1, 801 and 601. With
// the viewport {100, 50, 700, 550} the top bar ends at y = 50, the side bars run from 50 to 550
// and the bottom bar starts at 550, so that no two bars overlap.
TEST(DrawManager, HiderBars) {
  struct Case {
    TRect viewport;
    std::vector<TRect> bars;
  };
  const Case cases[] = {
      // Empty: the whole device is the viewport, only the pixel frame around it is covered.
      {{0, 0, 0, 0}, {{-1, -1, 801, 0}, {-1, 0, 0, 600}, {800, 0, 801, 600}, {-1, 600, 801, 601}}},
      {{0, 0, 800, 600},
       {{-1, -1, 801, 0}, {-1, 0, 0, 600}, {800, 0, 801, 600}, {-1, 600, 801, 601}}},
      {{100, 50, 700, 550},
       {{-1, -1, 801, 50}, {-1, 50, 100, 550}, {700, 50, 801, 550}, {-1, 550, 801, 601}}},
  };
  for (const Case& c : cases) {
    TRef<TRecordingDrawer> drawer(new TRecordingDrawer);
    drawer->DeviceRect = {0, 0, 800, 600};
    drawer->SETVIEWPORT(c.viewport);
    drawer->DRAWHIDER(TFColor{1, 2, 3});
    const auto fills = drawer->Find(Kind::ClearEx);
    ASSERT_EQ(fills.size(), c.bars.size());
    for (size_t i = 0; i < fills.size(); ++i) {
      EXPECT_EQ(fills[i].Rect, c.bars[i]) << i;
      // The colour is given without alpha and is filled as opaque.
      EXPECT_EQ(fills[i].Color, (TFColorA{1, 2, 3, 255}));
    }
  }
}

// The three points are the origin corner and the ends of the two sides. The sides become vectors
// by subtraction: U = 110 - 10 = 100 across and V = 70 - 20 = 50 down. The alpha of the colour
// also sets the opacity on a scale of 0 to 100, so 255 gives 100 and 0 gives 0.
TEST(DrawManager, ParallelogramBox) {
  TRef<TRecordingDrawer> drawer(new TRecordingDrawer);
  drawer->DRAWPARALLBOX({10, 20}, {110, 20}, {10, 70}, TFColorA{1, 2, 3, 255});
  drawer->DRAWPARALLBOX({0, 0}, {1, 0}, {0, 1}, TFColorA{1, 2, 3, 0});
  const auto boxes = drawer->Find(Kind::Box);
  ASSERT_EQ(boxes.size(), 2u);
  const test::TDrawCall& b = boxes[0];
  EXPECT_EQ(b.Pos.X, 10);
  EXPECT_EQ(b.Pos.Y, 20);
  EXPECT_EQ(b.Pos.Z, 0);
  EXPECT_EQ(b.Center.X, 0);
  EXPECT_EQ(b.U.X, 100);
  EXPECT_EQ(b.U.Y, 0);
  EXPECT_EQ(b.V.X, 0);
  EXPECT_EQ(b.V.Y, 50);
  EXPECT_EQ(b.BoxParams.Opacity, 100.0f);
  EXPECT_EQ(b.BoxParams.Color1, (TFColorA{1, 2, 3, 255}));
  EXPECT_EQ(b.BoxParams.Style, 8);
  // A box with zero alpha is still sent to the drawer, with opacity 0, and not dropped.
  EXPECT_EQ(boxes[1].BoxParams.Opacity, 0.0f);
}

TEST(DrawManager, ImageOfTheFrame) {
  TRef<TRecordingDrawer> drawer(new TRecordingDrawer);
  drawer->DeviceRect = {0, 0, 64, 32};
  EXPECT_EQ(drawer->GETIMAGE(), nullptr);
  drawer->BufferAvailable = true;
  TImage* image = drawer->GETIMAGE();
  ASSERT_NE(image, nullptr);
  TBitmap* bitmap = image->GETORIGINALBITMAP();
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(bitmap->Width, 64);
  EXPECT_EQ(bitmap->Height, 32);
  // The caller owns the returned image and has to free it.
  Free(image);
  // The first request, which found no buffer and returned null, is recorded too.
  EXPECT_EQ(drawer->Find(Kind::GetBuffer).size(), 2u);
}

// Shadows draw through the imaging library's interface: their per-pixel axes stay the picture's
// per-pixel vectors with its corner at the origin, their tint and opacity the image parameters.
TEST(DrawManager, ShadowCallsReachTheDrawer) {
  TRef<TRecordingDrawer> drawer(new TRecordingDrawer);
  TRef<TImage> image(ALLOCIMAGEFROMBITMAP(ALLOCSYSBITMAP(40, 20, PF_BGRA8), true, u"shadow"));
  ASSERT_TRUE(image);
  // The calls go through the base interface on purpose, since that is the way shadows reach the
  // drawer.
  TImageDrawer* imageDrawer = drawer.get();
  TImageDrawParams params;
  params.Opacity = 40;
  params.Tinted = true;
  params.TintColor = TFColor{1, 2, 3};
  imageDrawer->PRELOADIMAGE(image.get());
  imageDrawer->DRAWIMAGE(params, _3DPOINT(5, 6, 7), _3DVECTOR(0.5f, 0, 0), _3DVECTOR(0, 2, 0),
                         FLOATPOINT(1, 1), image.get());
  imageDrawer->UNLOADIMAGE(image.get());
  EXPECT_EQ(drawer->Kinds(), (std::vector<Kind>{Kind::Preload, Kind::Image, Kind::Unload}));
  const auto drawn = drawer->FindImage(Kind::Image, u"shadow");
  ASSERT_EQ(drawn.size(), 1u);
  const test::TDrawCall& d = drawn[0];
  EXPECT_EQ(d.Pos.X, 5);
  EXPECT_EQ(d.Pos.Z, 7);
  EXPECT_EQ(d.Center.X, 0);
  EXPECT_EQ(d.Center.Y, 0);
  // The axis arrives as given, 0.5 per pixel, and is not multiplied by the picture's width of 40.
  EXPECT_EQ(d.U.X, 0.5f);
  EXPECT_EQ(d.V.Y, 2);
  EXPECT_EQ(d.ImageParams.Opacity, 40);
  EXPECT_TRUE(d.ImageParams.UseColor);
  EXPECT_EQ(d.ImageParams.Color, (TFColor{1, 2, 3}));
  // A field that the imaging parameters did not set keeps its value from the default record.
  EXPECT_EQ(d.ImageParams.Filtering, DEFBITMAPEXTPARAMS.Filtering);
  EXPECT_TRUE(drawer->FindImage(Kind::Image, u"other").empty());
}

// The flag follows the offset: one component other than zero sets it, whatever its sign, and only
// a zero offset in both directions clears it.
TEST(DrawManager, DrawOffsetFlag) {
  TRef<TRecordingDrawer> drawer(new TRecordingDrawer);
  drawer->SETDRAWOFFSET({0, 0.5f});
  EXPECT_TRUE(drawer->HasDrawOffset);
  EXPECT_EQ(drawer->DrawOffset.Y, 0.5f);
  drawer->SETDRAWOFFSET({0, 0});
  EXPECT_FALSE(drawer->HasDrawOffset);
  drawer->SETDRAWOFFSET({-3, 0});
  EXPECT_TRUE(drawer->HasDrawOffset);
}

// Both functions keep the aspect ratio of a within the bounds b. MINSIZEKEEPASPECT only shrinks,
// while FITSIZEKEEPASPECT also enlarges: 100 × 50 in 400 × 400 stays 100 × 50 for the first and
// becomes 400 × 200 for the second, as 400 × 50 / 100 = 200. The last case uses the largest 32-bit
// sides, whose products need a wider type; its height of 1 / 2147483647 rounds to 0.
TEST(DrawManager, SizeFunctions) {
  struct Case {
    TSize a, b, min, fit;
  };
  const Case cases[] = {
      {{100, 50}, {400, 400}, {100, 50}, {400, 200}},
      {{400, 200}, {100, 100}, {100, 50}, {100, 50}},
      // Equal aspect ratios take the height branch.
      {{200, 100}, {100, 50}, {100, 50}, {100, 50}},
      {{50, 100}, {400, 400}, {50, 100}, {200, 400}},
      // Halves round to even: 2 × 5 / 4 = 2.5 → 2, 6 × 5 / 4 = 7.5 → 8.
      {{5, 4}, {100, 2}, {2, 2}, {2, 2}},
      {{5, 4}, {100, 6}, {5, 4}, {8, 6}},
      // Sizes without area give the zero size.
      {{0, 50}, {400, 400}, {0, 0}, {0, 0}},
      {{100, 50}, {400, 0}, {0, 0}, {0, 0}},
      {{2147483647, 1}, {1, 2147483647}, {1, 0}, {1, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MINSIZEKEEPASPECT(c.a, c.b), c.min) << c.a.cx << "x" << c.a.cy;
    EXPECT_EQ(FITSIZEKEEPASPECT(c.a, c.b), c.fit) << c.a.cx << "x" << c.a.cy;
  }
}

}  // namespace
}  // namespace sp
