/*
 * Exercises the panel and picture controls: text layout, brushes, mouse modes, hit tests by alpha,
 * painting and reference ownership. The fixture puts known colours in the shared styles before a
 * control is built, and its helpers hang each new control on a fresh child frame of the root.
 * Painting goes to a recording surface, so tests compare recorded calls with expected rectangles,
 * colours and objects instead of pixels. Refreshes are read as a count with a rectangle, and
 * reading them starts a new count, so a test reads once to clear and again to measure.
 */
#include "ui/controls/mvCommFrameControls.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ControlTreeFixture.h"
#include "RecordingSurface.h"
#include "imaging/bitmaps/SysBitmap.h"
#include "imaging/images/mvImage.h"

namespace sp {
namespace {

using test::TEventRecorder;
using test::TFrameTree;
using test::TMemoryFrame;
using test::TRecordingSurface;
using test::TSurfaceCall;

// Paints its rectangle in one colour.
class TSolidBrush : public TFrameBrush {
 public:
  explicit TSolidBrush(TFColorA color) : Color(color) {}
  void PAINT(TDrawSurface* surface, const TRect& r) override { surface->FILLRECT(r, Color); }
  TFColorA Color;
};

const TFColorA kFace = FCOLORA(200, 200, 200, 255);
// The text and shadow colours differ, so the font colour alone tells whether a panel drew its text
// as enabled or disabled.
const TFColor kText = FCOLOR(1, 2, 3);
const TFColor kShadow = FCOLOR(120, 130, 140);

// A picture of w × h in format with the given alpha per pixel, row by row (BGRA8 only); colour
// bytes are (x, y, 7).
TRef<TImage> Picture(int32_t w, int32_t h, TPixelFormat* format,
                     const std::vector<uint8_t>& alphas = {}) {
  TSysBitmap* bitmap = ALLOCSYSBITMAP(w, h, format);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      uint8_t* p = bitmap->SCANLINE(y) + x * bitmap->PIXELSIZE();
      // The coordinates stored in the colour bytes show which pixel a test got back, as the dimmed
      // picture's test checks.
      p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = 7;
      // Alpha is written only when a pixel has four bytes; with three, p[3] would already be the
      // next pixel's first byte. The list is indexed by row, so in a picture 4 wide pixel (1, 1)
      // takes entry 5. An empty list makes the picture opaque.
      if (bitmap->PIXELSIZE() == 4) p[3] = alphas.empty() ? 255 : alphas[size_t(y * w + x)];
    }
  return TRef<TImage>(ALLOCIMAGEFROMBITMAP(bitmap, true, u"picture"));
}

class CommControls : public test::ControlTreeTest {
 protected:
  void SetUp() override {
    ControlTreeTest::SetUp();
    // Set before any panel is built, because a panel keeps the brush it got at creation even when
    // the styles later change theirs.
    Styles->ControlFont.Colors.Text = kText;
    Styles->ShadowColor = FCOLORTOFCOLORA(kShadow, 255);
    // The styles hold the brush's first reference, so the tests expect a count of 2 with one panel
    // using it and 1 once that panel is gone.
    Styles->CtrlBrush = new TSolidBrush(kFace);
  }
  TFramePanel* Panel(int32_t w, int32_t h, const std::u16string& text = u"") {
    TFramePanel* p = ALLOCFRAMEPANEL(Root->ADDFRAME(), nullptr);
    p->SETSIZE(w, h);
    p->SETTEXT(text);
    return p;
  }
  TFrameImage* Image(int32_t w, int32_t h) {
    TFrameImage* i = ALLOCFRAMEIMAGE(Root->ADDFRAME(), nullptr);
    i->SETSIZE(w, h);
    return i;
  }
  static std::vector<TSurfaceCall> Paint(TFrameControl* c) {
    TRef<TRecordingSurface> surface(new TRecordingSurface);
    c->DOPAINT(surface.get());
    // The calls are returned as a copy, since the surface goes away with this function.
    return surface->Calls;
  }
  // The invalidations since the last call and their union.
  static int32_t Refreshes(TFrameControl* c, TRect* rect = nullptr) {
    // The count has to be read first, because fetching the paint rectangle resets it. A call whose
    // result is ignored therefore serves to clear earlier invalidations.
    const int32_t count = c->PaintCount;
    const TRect r = c->DOGETPAINTRECT();
    if (rect) *rect = r;
    return count;
  }

};

TEST_F(CommControls, AllocatorsAndWhatTheyMake) {
  TFramePanel* panel = ALLOCFRAMEPANEL(Root->ADDFRAME(), nullptr);
  EXPECT_EQ(panel->Brush, Styles->CtrlBrush) << "DEFCONTROLSTYLES without styles";
  EXPECT_EQ(panel->Brush->GetRefCount(), 2) << "shared with the styles";
  EXPECT_EQ(panel->MouseMode, 1);
  TRef<TControlStyles> other(new TControlStyles);
  TFramePanel* withOther = ALLOCFRAMEPANEL(Root->ADDFRAME(), other.get());
  // Styles passed in explicitly are used as they are; a missing brush is not filled in from the
  // default styles.
  EXPECT_EQ(withOther->Brush, nullptr) << "styles without a brush";
  EXPECT_EQ(withOther->Styles.get(), other.get());

  TFrameImage* image = ALLOCFRAMEIMAGE(Root->ADDFRAME(), other.get());
  ASSERT_NE(image, nullptr);
  // One more than the highest alpha a pixel can have, so no pixel reaches it. The point (5, 5)
  // below lies inside the 10 × 10 control, which leaves the threshold as the reason for the miss.
  EXPECT_EQ(image->AlphaThreshold, 256);
  image->SETSIZE(10, 10);
  EXPECT_EQ(image->HITTEST(5, 5), 0) << "a new image control lets the mouse through";
  Free(panel);
  // Only the first panel shared this brush, so freeing it brings the count from 2 back to the
  // styles' own reference.
  EXPECT_EQ(Styles->CtrlBrush->GetRefCount(), 1);
}

TEST_F(CommControls, PanelTextPlaceAndBaseline) {
  struct TCase {
    const char* Name;
    std::u16string Text;
    uint8_t Align;
    int32_t Width, Height;
    TPoint Pos;
    int32_t Baseline;
  };
  // "Hello" is 50 wide, the font 10 high with ascent 8.
  const TCase cases[] = {
      {"left", u"Hello", 1, 100, 30, {0, 10}, 18},
      {"right", u"Hello", 2, 100, 30, {50, 10}, 18},
      {"centred", u"Hello", 0, 100, 30, {25, 10}, 18},
      {"any other value centres", u"Hello", 7, 101, 25, {25, 7}, 15},
      {"wider, left", u"Hello, world", 1, 100, 30, {0, 10}, 18},
      {"wider, right", u"Hello, world", 2, 100, 30, {0, 10}, 18},
      {"wider, centred", u"Hello, world", 0, 100, 30, {0, 10}, 18},
      {"lower than the text", u"Hello", 1, 100, 5, {0, -2}, 6},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TFramePanel* p = Panel(c.Width, c.Height, c.Text);
    p->SETTEXTALIGN(c.Align);
    // Centred, x is (100 - 50) / 2 = 25, y is (30 - 10) / 2 = 10 and the baseline 10 + 8 = 18. At
    // 101 × 25 the halves 25.5 and 7.5 are cut to 25 and 7. Text 120 wide in a panel of 100 starts
    // at 0 in each alignment, so its beginning stays in view. Only the height may go negative: (5
    // - 10) / 2 gives -2, with the baseline at 6.
    EXPECT_EQ(p->TextPos, c.Pos);
    EXPECT_EQ(p->Baseline, c.Baseline);
    // The required size follows the text, 10 per character, and not the width of the control, so
    // it may exceed the panel.
    EXPECT_EQ(p->GETREQUIREDWIDTH(), int32_t(c.Text.size()) * 10);
    EXPECT_EQ(p->GETREQUIREDHEIGHT(0), 10);
    Free(p);
  }

  // Resizing lays the text out again; without text the sizes are the control's.
  TFramePanel* p = Panel(100, 30, u"Hi");
  p->SETTEXTALIGN(2);
  p->SETSIZE(60, 20);
  // "Hi" is 20 wide, so right alignment gives 60 - 20 = 40, and the new height gives (20 - 10) / 2
  // = 5.
  EXPECT_EQ(p->TextPos, (TPoint{40, 5}));
  p->SETTEXT(u"");
  EXPECT_EQ(p->TextElement, nullptr);
  EXPECT_EQ(p->Baseline, -1);
  EXPECT_EQ(p->GETREQUIREDWIDTH(), 60);
  EXPECT_EQ(p->GETREQUIREDHEIGHT(0), 20);
}

TEST_F(CommControls, PanelPaintsItsBrushThenItsText) {
  TFramePanel* p = Panel(100, 30, u"Hello");
  p->SETORIGIN(20, 40);
  TRef<TRecordingSurface> surface(new TRecordingSurface);
  // Painting from the root brings in the panel's origin: the fill ends at 20 + 100 and 40 + 30,
  // and the text at (25, 10) in the panel lands at (45, 50).
  RootFrame->PAINT(surface.get());
  ASSERT_EQ(surface->Calls.size(), 2u);
  EXPECT_EQ(surface->Calls[0].Kind, TSurfaceCall::FillRect);
  EXPECT_EQ(surface->Calls[0].Rect, (TRect{20, 40, 120, 70}));
  EXPECT_EQ(surface->Calls[0].Color, kFace);
  EXPECT_EQ(surface->Calls[1].Kind, TSurfaceCall::Text);
  EXPECT_EQ(surface->Calls[1].ElementText, u"Hello");
  EXPECT_EQ(surface->Calls[1].Pos, (TPoint{45, 50}));
  // The text's bounds are one pixel wider than its 50 pixel width, hence 45 + 51 = 96.
  EXPECT_EQ(surface->Calls[1].Rect, (TRect{45, 50, 96, 60})) << "clipped to the text's bounds";

  // A panel without a brush paints its text only.
  p->SETBRUSH(nullptr, false);
  const std::vector<TSurfaceCall> calls = Paint(p);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].Kind, TSurfaceCall::Text);
}

TEST_F(CommControls, SetBrushRefreshesOnce) {
  TFramePanel* p = Panel(100, 30, u"Hello");
  TRef<TSolidBrush> red(new TSolidBrush(FCOLORA(255, 0, 0, 255)));
  struct TStep {
    const char* Name;
    TFrameBrush* Brush;
  };
  const TStep steps[] = {{"another brush", red.get()}, {"none", nullptr}, {"from none", red.get()}};
  for (const TStep& s : steps) {
    SCOPED_TRACE(s.Name);
    // Drops the invalidations left by building the panel or by the previous step, so that only
    // SETBRUSH is counted.
    Refreshes(p);
    p->SETBRUSH(s.Brush, false);
    TRect r;
    EXPECT_EQ(Refreshes(p, &r), 1 + 1) << "one refresh: the control and the text's bounds";
    // The text's bounds lie inside the panel, so the union of both invalidations is the panel's
    // rectangle.
    EXPECT_EQ(r, (TRect{0, 0, 100, 30}));
    EXPECT_EQ(p->Brush, s.Brush);
  }
  // One reference is the test's and one the panel's. Setting the brush twice with none in between
  // must have released the first reference, or the count would be 3.
  EXPECT_EQ(red->GetRefCount(), 2);

  // The brush the panel alone holds, set again, stays alive.
  TFramePanel* q = Panel(50, 20);
  // The styles let go of the brush that q got from them, which leaves q as its sole holder.
  ASSIGNBRUSH(Styles->CtrlBrush, red.get());
  ASSERT_EQ(q->Brush->GetRefCount(), 1);
  TFrameBrush* only = q->Brush;
  // Releasing the old brush before taking the new one would destroy it here, as both are the same
  // object with a single reference.
  q->SETBRUSH(only, false);
  EXPECT_EQ(q->Brush, only);
  EXPECT_EQ(only->GetRefCount(), 1);
  EXPECT_EQ(Paint(q)[0].Color, kFace);

  // An owned brush is taken over without a new reference.
  auto* owned = new TSolidBrush(CLA_BLACK);
  // With true the panel takes the reference the brush was created with, so the count stays 1 and
  // the test must not release it.
  q->SETBRUSH(owned, true);
  EXPECT_EQ(owned->GetRefCount(), 1);
}

TEST_F(CommControls, PanelMouseModes) {
  TFramePanel* p = Panel(100, 30);
  p->SETORIGIN(10, 10);
  Recorder->WATCH(p, "panel");
  struct TCase {
    uint8_t Mode;
    TMouseAction Action;
    int32_t Button;
    bool Reaches, Clicks;
  };
  const TCase cases[] = {{0, 1, 1, false, false}, {1, 1, 1, true, false}, {2, 1, 1, true, true},
                         {2, 0, 0, true, false},  {2, 1, 2, true, false}, {2, 3, 1, true, false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.Mode) << " " << int(c.Action) << " " << c.Button);
    p->MouseMode = c.Mode;
    // Mode 0 makes the panel miss, so the mouse goes past it; the other modes hit over the panel's
    // rectangle.
    EXPECT_EQ(p->HITTEST(5, 5), c.Mode == 0 ? 0 : 1);
    // Empties the recorder so that clicks from the previous case are not counted again.
    Recorder->TAKE();
    TFrameHandler* got = RootFrame->MOUSE(c.Action, c.Button, {20, 20});
    // Completes the action above. Only action 1 followed by 2, with button 1 and in mode 2, gives
    // a click. The point (20, 20) in the root is (10, 10) in the panel.
    RootFrame->MOUSE(2, c.Button, {20, 20});
    EXPECT_EQ(got == p, c.Reaches);
    int32_t clicks = 0;
    for (const TEventRecorder::TEntry& e : Recorder->TAKE()) clicks += e.Id == CE_CLICK;
    EXPECT_EQ(clicks, c.Clicks ? 1 : 0);
  }
}

TEST_F(CommControls, PanelClipsItsChildrenWhenAsked) {
  TFramePanel* p = Panel(100, 30);
  EXPECT_FALSE(p->Frame->ClipEnabled);
  p->ClipChildren = 1;
  // The flag is a plain field, so the clip is checked after a resize, which must give the frame
  // the new size and not the old 100 × 30.
  p->SETSIZE(80, 40);
  EXPECT_TRUE(p->Frame->ClipEnabled);
  EXPECT_EQ(p->Frame->ClipRect, (TRect{0, 0, 80, 40}));
}

TEST_F(CommControls, DisabledPanelTextTakesTheShadowColour) {
  TFramePanel* p = Panel(100, 30, u"Hello");
  ASSERT_NE(p->TextElement, nullptr);
  EXPECT_EQ(p->TextElement->GetFont().Colors.Text, kText);
  Refreshes(p);
  p->SETENABLED(false);
  EXPECT_EQ(p->TextElement->GetFont().Colors.Text, kShadow);
  TRect r;
  // The number of invalidations is left open, but their union must be exact: disabling repaints
  // the text and not the whole panel.
  EXPECT_GE(Refreshes(p, &r), 1);
  EXPECT_EQ(r, (TRect{25, 10, 76, 20})) << "the text's bounds";
  p->SETENABLED(true);
  EXPECT_EQ(p->TextElement->GetFont().Colors.Text, kText);

  // A panel with its own font keeps its colours.
  TFontParams font = Styles->ControlFont;
  font.Colors.Text = FCOLOR(9, 9, 9);
  // A font set on the panel itself replaces the one from the styles, and from then on disabling no
  // longer switches its text to the shadow colour.
  p->SETFONT(font);
  p->SETENABLED(false);
  EXPECT_EQ(p->TextElement->GetFont().Colors.Text, FCOLOR(9, 9, 9));
}

// A 4 × 2 picture: alphas 0, 127, 128, 255 on the first row, 255 on the second.
class ImageHitTest : public CommControls {
 protected:
  void SetUp() override {
    CommControls::SetUp();
    // Alphas 127 and 128 lie on either side of the threshold 128 used below, which pins the
    // comparison as "at least".
    Pic = Picture(4, 2, PF_BGRA8, {0, 127, 128, 255, 255, 255, 255, 255});
    // Larger than the picture, so a point can lie inside the control but outside the picture.
    Ctrl = Image(20, 20);
    Ctrl->SETIMAGE(Pic.get(), false);
  }
  TRef<TImage> Pic;
  TFrameImage* Ctrl = nullptr;
};

TEST_F(ImageHitTest, Table) {
  struct TCase {
    const char* Name;
    int32_t Threshold;
    uint8_t BkAlpha;
    int32_t X, Y;
    int32_t Hit;
  };
  const TCase cases[] = {
      {"at creation nothing takes the mouse", 256, 0, 3, 0, 0},
      {"above 255", 1000, 0, 3, 0, 0},
      {"0: the rectangle, even over alpha 0", 0, 0, 0, 0, 1},
      {"0: the rectangle, outside the picture", 0, 0, 15, 15, 1},
      {"0: outside the control", 0, 0, 20, 5, 0},
      {"below 0: the rectangle", -7, 0, 15, 15, 1},
      {"alpha 127 at 128 misses", 128, 0, 1, 0, 0},
      {"alpha 128 at 128 hits", 128, 0, 2, 0, 1},
      {"alpha 255", 255, 0, 3, 1, 1},
      {"alpha 0 at 1", 1, 0, 0, 0, 0},
      {"right of the picture", 1, 0, 4, 0, 0},
      {"left of the picture", 1, 0, -1, 0, 0},
      {"background alpha reaches the threshold", 100, 100, 15, 15, 1},
      {"background alpha below the threshold", 101, 100, 15, 15, 0},
      {"background alpha below, the picture above", 101, 100, 3, 0, 1},
      {"background, outside the control", 100, 100, 25, 1, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Ctrl->AlphaThreshold = c.Threshold;
    Ctrl->SETBKCOLOR(FCOLORA(0, 0, 0, c.BkAlpha));
    // Above 255 nothing hits, and at 0 or below the control's rectangle decides alone. In between,
    // a point in the rectangle hits if either the background's or the picture's alpha reaches the
    // threshold. At 101 with background alpha 100, (15, 15) misses, while (3, 0) hits through the
    // picture's 255.
    EXPECT_EQ(Ctrl->HITTEST(c.X, c.Y), c.Hit);
  }
  Ctrl->AlphaThreshold = 1;
  // With the background transparent only the picture can answer, so the two misses below come from
  // the draw mode and from the missing picture.
  Ctrl->SETBKCOLOR(CLA_TRANSPARENT);
  Ctrl->DrawMode = -1;
  EXPECT_EQ(Ctrl->HITTEST(3, 0), 0) << "nothing drawn, nothing hit";
  Ctrl->DrawMode = 0;
  Ctrl->SETIMAGE(nullptr, false);
  EXPECT_EQ(Ctrl->HITTEST(3, 0), 0) << "no picture";
}

TEST_F(ImageHitTest, APictureWithoutAlphaHitsInsideItsPixels) {
  TRef<TImage> opaque = Picture(4, 2, PF_BGR8);
  Ctrl->SETIMAGE(opaque.get(), false);
  for (int32_t threshold : {1, 128, 255}) {
    Ctrl->AlphaThreshold = threshold;
    EXPECT_EQ(Ctrl->HITTEST(0, 0), 1) << threshold;
    EXPECT_EQ(Ctrl->HITTEST(3, 1), 1) << threshold;
    // The right and bottom edges are exclusive: in a 4 × 2 picture x = 4 and y = 2 are already
    // outside.
    EXPECT_EQ(Ctrl->HITTEST(4, 1), 0) << threshold;
    EXPECT_EQ(Ctrl->HITTEST(0, 2), 0) << threshold;
  }
  EXPECT_EQ(GETIMAGEALPHA(opaque.get(), 2, 1), 255);
  EXPECT_EQ(GETIMAGEALPHA(Pic.get(), 1, 0), 127);
  // A point outside the picture, or no picture at all, reads as alpha 0, so callers need no range
  // check of their own.
  EXPECT_EQ(GETIMAGEALPHA(Pic.get(), 0, -1), 0);
  EXPECT_EQ(GETIMAGEALPHA(nullptr, 0, 0), 0);
}

TEST_F(ImageHitTest, ThroughTheBasis) {
  Ctrl->DrawMode = 1;
  Ctrl->AlphaThreshold = 128;
  struct TCase {
    const char* Name;
    // Picture (u, v) lies at Origin + u * X + v * Y, and the hit test solves this for u and v.
    // Scaled by 2 from (10, 10), control (12, 10) gives u = 1 with alpha 127, a miss at 128, and
    // (8, 10) gives u = -1, outside.
    TFloatPoint Origin;
    TFlatVector X, Y;
    int32_t CX, CY;
    int32_t Hit;
  };
  const TCase cases[] = {
      // Twice the size from (10, 10): control (14, 10) is picture (2, 0).
      {"scaled onto alpha 128", {10, 10}, {2, 0}, {0, 2}, 14, 10, 1},
      {"scaled onto alpha 127", {10, 10}, {2, 0}, {0, 2}, 12, 10, 0},
      // 2.5 rounds to even: picture (2, 0).
      {"scaled, a half rounds to even", {10, 10}, {2, 0}, {0, 2}, 15, 10, 1},
      {"scaled, outside the picture", {10, 10}, {2, 0}, {0, 2}, 8, 10, 0},
      // A quarter turn: picture (u, v) lies at control (10 - v, u).
      {"rotated onto alpha 128", {10, 0}, {0, 1}, {-1, 0}, 10, 2, 1},
      {"rotated onto alpha 127", {10, 0}, {0, 1}, {-1, 0}, 10, 1, 0},
      {"rotated onto the second row", {10, 0}, {0, 1}, {-1, 0}, 9, 1, 1},
      {"parallel axes", {0, 0}, {1, 1}, {2, 2}, 3, 0, 0},
      {"zero axes", {0, 0}, {0, 0}, {0, 0}, 0, 0, 0},
      {"a NaN origin", {NAN, 0}, {1, 0}, {0, 1}, 3, 0, 0},
      {"coordinates beyond any integer", {0, 0}, {1e-18f, 0}, {0, 1e-18f}, 19, 19, 0},
      {"beyond any float", {0, 0}, {1e-19f, 0}, {0, 1e-19f}, 19, 19, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The axes (1, 1) and (2, 2) have determinant 1 * 2 - 1 * 2 = 0, so there is no inverse to
    // use. With axes of 1e-18, control 19 maps to about 1.9e19, more than a signed 64-bit integer
    // holds. Such values and NaN must be refused before conversion to an integer, which C++ leaves
    // undefined for them.
    Ctrl->SETBASIS(c.Origin, c.X, c.Y);
    EXPECT_EQ(Ctrl->HITTEST(c.CX, c.CY), c.Hit);
  }
}

TEST_F(ImageHitTest, DisabledPictureAtHalfAlpha) {
  EXPECT_EQ(Paint(Ctrl)[0].Object, Pic.get());
  Ctrl->SETENABLED(false);
  const std::vector<TSurfaceCall> calls = Paint(Ctrl);
  ASSERT_EQ(calls.size(), 1u);
  TImage* dimmed = Ctrl->DisabledImage;
  ASSERT_NE(dimmed, nullptr);
  EXPECT_EQ(calls[0].Object, dimmed);
  EXPECT_EQ(Ctrl->GETDISIMAGE(), dimmed) << "made once";
  TBitmap* bitmap = dimmed->Store->GETBITMAP(0, PF_BGRA8, nullptr);
  ASSERT_NE(bitmap, nullptr);
  // Each alpha is halved and cut: 127 gives 63, 128 gives 64 and 255 gives 127. The colour bytes
  // stay as they were.
  const uint8_t want[8] = {0, 63, 64, 127, 127, 127, 127, 127};
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 4; ++x) {
      TFColorA px[1];
      ASSERT_GT(bitmap->GETPIXELS32(px, 0, x, y, 1), 0);
      EXPECT_EQ(px[0], (TFColorA{uint8_t(x), uint8_t(y), 7, want[y * 4 + x]})) << x << "," << y;
    }
  // The hit test reads the picture itself.
  Ctrl->AlphaThreshold = 128;
  // This pixel has alpha 128 in the picture but 64 in the dimmed copy, which would miss at this
  // threshold.
  EXPECT_EQ(Ctrl->HITTEST(2, 0), 1);
  // A new picture drops the dimmed one.
  TRef<TImage> other = Picture(2, 2, PF_BGRA8);
  Ctrl->SETIMAGE(other.get(), false);
  EXPECT_EQ(Ctrl->DisabledImage, nullptr);
}

TEST_F(ImageHitTest, SetBkColorRefreshesOnlyOnAChange) {
  struct TStep {
    TFColorA Color;
    int32_t Refreshes;
  };
  // When the colour changes, the old and the new colour each add one refresh if their alpha is
  // above 0: alpha 0 to 10 gives 1, 10 to 255 gives 2, and 255 to transparent gives 1. The steps
  // build on each other, so their order matters.
  const TStep steps[] = {
      {CLA_TRANSPARENT, 0},           {FCOLORA(0, 0, 0, 0), 0},
      {FCOLORA(9, 9, 9, 0), 0},       {FCOLORA(9, 9, 9, 10), 1},
      {FCOLORA(9, 9, 9, 10), 0},      {FCOLORA(9, 9, 9, 255), 2},
      {FCOLORA(1, 9, 9, 255), 2},     {CLA_TRANSPARENT, 1},
  };
  for (const TStep& s : steps) {
    Refreshes(Ctrl);
    Ctrl->SETBKCOLOR(s.Color);
    TRect r;
    EXPECT_EQ(Refreshes(Ctrl, &r), s.Refreshes) << int(s.Color.A);
    if (s.Refreshes) {
      EXPECT_EQ(r, (TRect{0, 0, 20, 20}));
    }
  }
}

TEST_F(ImageHitTest, Painting) {
  Ctrl->SETBKCOLOR(FCOLORA(10, 20, 30, 128));
  std::vector<TSurfaceCall> calls = Paint(Ctrl);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].Kind, TSurfaceCall::FillRect);
  EXPECT_EQ(calls[0].Rect, (TRect{0, 0, 20, 20}));
  EXPECT_EQ(calls[0].Color, FCOLORA(10, 20, 30, 128));
  EXPECT_EQ(calls[1].Kind, TSurfaceCall::Image);
  EXPECT_EQ(calls[1].Rect, (TRect{0, 0, 4, 2})) << "clipped to the picture";
  EXPECT_EQ(calls[1].Pos, (TPoint{0, 0}));

  Ctrl->DrawMode = 1;
  Ctrl->Smooth = 1;
  Ctrl->SourceRect = {1, 0, 3, 2};
  Ctrl->SETBASIS({5, 6}, {2, 0}, {0, 3});
  calls = Paint(Ctrl);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].Kind, TSurfaceCall::TransformedImage);
  EXPECT_EQ(calls[1].Object, Pic.get());
  EXPECT_EQ(calls[1].Rect, (TRect{1, 0, 3, 2}));
  EXPECT_EQ(calls[1].Basis.Origin.X, 5);
  EXPECT_EQ(calls[1].Basis.Y.Y, 3);
  // The determinant is 2 * 3 - 0 * 0 = 6, and the surface receives its inverse ready made.
  EXPECT_DOUBLE_EQ(calls[1].Basis.InvDet, 1.0 / 6);
  EXPECT_EQ(calls[1].Smooth, 1);

  // A basis without area draws nothing; mode -1 only the background.
  Ctrl->SETBASIS({5, 6}, {2, 0}, {4, 0});
  EXPECT_EQ(Paint(Ctrl).size(), 1u);
  Ctrl->DrawMode = -1;
  EXPECT_EQ(Paint(Ctrl).size(), 1u);
  Ctrl->SETBKCOLOR(CLA_TRANSPARENT);
  EXPECT_TRUE(Paint(Ctrl).empty());
}

TEST_F(CommControls, AnOwnedPictureGoesWithTheControl) {
  TRef<TImage> pic = Picture(2, 2, PF_BGRA8);
  TFrameImage* ctrl = Image(10, 10);
  // Share adds a reference and Detach gives it up without releasing it, so each call hands the
  // control a reference of its own to keep.
  ctrl->SETIMAGE(TRef<TImage>::Share(pic.get()).Detach(), true);
  ctrl->SETIMAGE(TRef<TImage>::Share(pic.get()).Detach(), true);
  EXPECT_EQ(pic->GetRefCount(), 2) << "the same picture handed over twice is held once";
  ctrl->SETENABLED(false);
  // Makes the dimmed copy exist before the control is freed, so the count below also shows that
  // the copy leaves no reference to the picture behind.
  ASSERT_NE(ctrl->GETDISIMAGE(), nullptr);
  Free(ctrl);
  EXPECT_EQ(pic->GetRefCount(), 1);
}

}  // namespace
}  // namespace sp
