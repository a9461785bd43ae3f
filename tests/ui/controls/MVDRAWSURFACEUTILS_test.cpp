/*
 * Checks how a one-pixel frame is painted with a pattern, by drawing onto surfaces that record
 * calls instead of pixels. The brush surface notes each fill and passes it on to its base, whose
 * record then shows the single tiles. The tests cover the clipped strips, the pattern's alignment
 * round a corner and patterns that have nothing to draw.
 */
#include "ui/controls/MVDRAWSURFACEUTILS.h"

#include <gtest/gtest.h>

#include <vector>

#include "RecordingSurface.h"
#include "imaging/bitmaps/SysBitmap.h"
#include "imaging/images/mvImage.h"
#include "imaging/pixels/mvPixelFormat.h"

namespace sp {
namespace {

using test::TRecordingSurface;
using test::TSurfaceCall;

// The tests look at where the image is drawn, so only its size matters, not its pixels.
TRef<TImage> MakeImage(int32_t w, int32_t h) {
  return TRef<TImage>(ALLOCIMAGEFROMBITMAP(ALLOCSYSBITMAP(w, h, PF_BGRA8), true, u"pattern"));
}

// A picture whose store reports no pixels.
class TEmptyStore : public TBitmapStore {
 public:
  TMipLevelResult GETMIPLEVEL(int32_t, TPixelFormat*, TBitmapClass) override { return {}; }
};

struct TBrushFill {
  TRect R;
  TPoint Org;
  // Lets EXPECT_EQ compare whole vectors of fills, order included.
  bool operator==(const TBrushFill&) const = default;
};

// Keeps every brush fill; the tiles still reach the recording of images.
class TBrushSurface : public TRecordingSurface {
 public:
  void FILLBRUSH(const TRect& r, TImage* image, TPoint org) override {
    Fills.push_back({r, org});
    Images.push_back(image);
    // Without this call the surface would record no image tiles, and the pattern test below reads
    // them.
    TRecordingSurface::FILLBRUSH(r, image, org);
  }
  std::vector<TBrushFill> Fills;
  std::vector<TImage*> Images;
};

struct TFrameCase {
  const char* Name;
  TRect R, Clip;
  std::vector<TBrushFill> Expected;
};

TEST(DrawFrameBrush, FillsTheFourStripsClippedWithTheBrushAnchoredAtTheCorner) {
  const TPoint o{10, 20};
  // Right and bottom are exclusive: the frame 10, 20, 30, 26 has its top row at y 20, its sides
  // from 21 to 25 and its bottom row at 25. Fills are expected in the order top, left, right,
  // bottom, without strips that clip to nothing. The origin stays at 10, 20 even when the clip
  // moves a strip's left edge to 20. At a height of one pixel, top and bottom are the same row,
  // filled twice.
  const TFrameCase cases[] = {
      {"whole frame", {10, 20, 30, 26}, {0, 0, 100, 100},
       {{{10, 20, 30, 21}, o}, {{10, 21, 11, 25}, o}, {{29, 21, 30, 25}, o},
        {{10, 25, 30, 26}, o}}},
      {"clip cuts the left half away", {10, 20, 30, 26}, {20, 0, 100, 100},
       {{{20, 20, 30, 21}, o}, {{29, 21, 30, 25}, o}, {{20, 25, 30, 26}, o}}},
      {"clip inside the frame's hole", {10, 20, 30, 26}, {12, 22, 28, 24}, {}},
      {"clip beside the frame", {10, 20, 30, 26}, {40, 0, 60, 100}, {}},
      {"one pixel high: top and bottom only", {10, 20, 30, 21}, {0, 0, 100, 100},
       {{{10, 20, 30, 21}, o}, {{10, 20, 30, 21}, o}}},
      {"two pixels high: top and bottom rows", {10, 20, 30, 22}, {0, 0, 100, 100},
       {{{10, 20, 30, 21}, o}, {{10, 21, 30, 22}, o}}},
      {"empty rectangle", {10, 20, 10, 20}, {0, 0, 100, 100}, {}},
  };
  TRef<TImage> image = MakeImage(4, 4);
  for (const TFrameCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TRef<TBrushSurface> surface(new TBrushSurface);
    DRAWFRAMEBRUSH(surface.get(), c.R, c.Clip, image.get());
    EXPECT_EQ(surface->Fills, c.Expected);
    for (TImage* i : surface->Images) EXPECT_EQ(i, image.get());
  }
}

TEST(DrawFrameBrush, ThePatternRunsOnFromTheTopStripIntoTheRightOne) {
  // A 3-pixel pattern along a frame 7 wide: the top strip's last tile starts at x 11, where the
  // right strip's tiles start too, so the pattern does not restart at the corner.
  TRef<TImage> image = MakeImage(3, 3);
  TRef<TBrushSurface> surface(new TBrushSurface);
  DRAWFRAMEBRUSH(surface.get(), {5, 5, 12, 11}, {0, 0, 100, 100}, image.get());
  std::vector<TPoint> topTiles, rightTiles;
  for (const TSurfaceCall& c : surface->Of(TSurfaceCall::Image)) {
    if (c.Rect.Top == 5) topTiles.push_back(c.Pos);
    // The limits on top and bottom leave out the corner tiles of the top and bottom strips, which
    // also start at x 11.
    if (c.Rect.Left == 11 && c.Rect.Top > 5 && c.Rect.Bottom < 11) rightTiles.push_back(c.Pos);
  }
  EXPECT_EQ(topTiles, (std::vector<TPoint>{{5, 5}, {8, 5}, {11, 5}}));
  // Pos is the tile's own origin, Rect the part of it inside the strip. Tiles anchored at y 5
  // start at 5, 8 and 11; the right strip covers y 6 to 10, so its first tile starts above it, at
  // 5.
  EXPECT_EQ(rightTiles, (std::vector<TPoint>{{11, 5}, {11, 8}}));
}

// A focused caption under styles made without a focus pattern must paint, not crash.
TEST(DrawFrameBrush, NoPatternOrOneWithoutPixelsDrawsNothing) {
  TRef<TBrushSurface> surface(new TBrushSurface);
  DRAWFRAMEBRUSH(surface.get(), {0, 0, 10, 10}, {0, 0, 10, 10}, nullptr);
  TRef<TBitmapStore> store(new TEmptyStore);
  // An image object that exists but has no pixels takes another path than the null pointer above,
  // so both are tried on the same surface.
  TRef<TImage> empty(new TImage(store.get()));
  DRAWFRAMEBRUSH(surface.get(), {0, 0, 10, 10}, {0, 0, 10, 10}, empty.get());
  EXPECT_TRUE(surface->Fills.empty());
  // Calls holds what the base surface recorded, so this also rules out drawing that did not go
  // through FILLBRUSH.
  EXPECT_TRUE(surface->Calls.empty());
}

}  // namespace
}  // namespace sp
