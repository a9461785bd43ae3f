/*
 * Checks how a brush image is tiled over a rectangle, and what the form hooks answer by default
 * and around a teardown. A recording surface keeps one call for each tile, which is reduced to
 * position and clip and compared in drawing order. The last test clears global state and has to
 * set it up again.
 */
#include "ui/controls/mvDrawSurface.h"

#include <gtest/gtest.h>

#include <vector>

#include "RecordingSurface.h"
#include "imaging/bitmaps/SysBitmap.h"
#include "imaging/images/mvImage.h"
#include "imaging/pixels/mvPixelFormat.h"
#include "ui/controls/MVFRAMEFORMS.h"
#include "ui/controls/mvInputTypes.h"

namespace sp {
namespace {

using test::TRecordingSurface;
using test::TSurfaceCall;

TRef<TImage> MakeImage(int32_t w, int32_t h) {
  return TRef<TImage>(ALLOCIMAGEFROMBITMAP(ALLOCSYSBITMAP(w, h, PF_BGRA8), true, u"tile"));
}

// A picture whose store reports no pixels.
class TEmptyStore : public TBitmapStore {
 public:
  // An empty result leaves an image built on this store with no size.
  TMipLevelResult GETMIPLEVEL(int32_t, TPixelFormat*, TBitmapClass) override { return {}; }
};

struct TTile {
  TPoint At;
  TRect Clip;
  bool operator==(const TTile&) const = default;
};

std::vector<TTile> Tiles(const TRecordingSurface& s) {
  std::vector<TTile> out;
  for (const TSurfaceCall& c : s.Calls) {
    // Not fatal, so a call of another kind is reported and still listed.
    EXPECT_EQ(c.Kind, TSurfaceCall::Image);
    out.push_back({c.Pos, c.Rect});
  }
  return out;
}

struct TBrushCase {
  const char* Name;
  TRect R;
  TPoint Org;
  int32_t W, H;
  std::vector<TTile> Expected;
};

TEST(DrawSurfaceFillBrush, TilesOnTheGridAnchoredAtTheOrigin) {
  // The first tile starts on the last grid line at or before R: with org 3 and width 4 the lines
  // are -1, 3 and 7, so an R from 0 starts at -1. This has to round down: for R.left -5, -5 / 4
  // cut towards zero would start at -4 and leave a column bare, while the right start is -8. Tiles
  // run left to right, then down.
  const TBrushCase cases[] = {
      {"R 5 right of org: first tile partly drawn", {5, 0, 37, 16}, {0, 0}, 16, 16,
       {{{0, 0}, {5, 0, 16, 16}}, {{16, 0}, {16, 0, 32, 16}}, {{32, 0}, {32, 0, 37, 16}}}},
      {"R inside one tile", {3, 3, 5, 5}, {0, 0}, 8, 8, {{{0, 0}, {3, 3, 5, 5}}}},
      {"org inside R: grid reaches back before org", {0, 0, 10, 4}, {3, 0}, 4, 4,
       {{{-1, 0}, {0, 0, 3, 4}}, {{3, 0}, {3, 0, 7, 4}}, {{7, 0}, {7, 0, 10, 4}}}},
      {"R left of and above org", {-5, -3, 2, 1}, {0, 0}, 4, 4,
       {{{-8, -4}, {-5, -3, -4, 0}}, {{-4, -4}, {-4, -3, 0, 0}}, {{0, -4}, {0, -3, 2, 0}},
        {{-8, 0}, {-5, 0, -4, 1}}, {{-4, 0}, {-4, 0, 0, 1}}, {{0, 0}, {0, 0, 2, 1}}}},
      {"R left of org by a whole tile", {-8, 0, -4, 4}, {0, 0}, 4, 4,
       {{{-8, 0}, {-8, 0, -4, 4}}}},
      {"a 1 x 1 image fills every pixel", {2, 3, 4, 5}, {0, 0}, 1, 1,
       {{{2, 3}, {2, 3, 3, 4}}, {{3, 3}, {3, 3, 4, 4}}, {{2, 4}, {2, 4, 3, 5}},
        {{3, 4}, {3, 4, 4, 5}}}},
      {"empty R draws nothing", {5, 5, 5, 9}, {0, 0}, 4, 4, {}},
  };
  for (const TBrushCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TRef<TImage> image = MakeImage(c.W, c.H);
    TRef<TRecordingSurface> surface(new TRecordingSurface);
    surface->FILLBRUSH(c.R, image.get(), c.Org);
    EXPECT_EQ(Tiles(*surface), c.Expected);
    for (const TSurfaceCall& call : surface->Calls) EXPECT_EQ(call.Object, image.get());
  }
}

TEST(DrawSurfaceFillBrush, MissingImageOrOneWithoutPixelsDrawsNothing) {
  TRef<TRecordingSurface> surface(new TRecordingSurface);
  surface->FILLBRUSH({0, 0, 10, 10}, nullptr, {0, 0});
  TRef<TBitmapStore> store(new TEmptyStore);
  TRef<TImage> empty(new TImage(store.get()));
  // Confirms the case is the intended one: a width of 0 gives no step from one tile to the next.
  ASSERT_EQ(empty->Params.Width, 0);
  surface->FILLBRUSH({0, 0, 10, 10}, empty.get(), {0, 0});
  EXPECT_TRUE(surface->Calls.empty());
}

TEST(FrameFormHooks, DefaultsAnswerNotSupported) {
  // The default hooks can be called without a form and simply answer false.
  EXPECT_FALSE(SETFORMPROGRESS(nullptr, 0, 0.5f));
  EXPECT_FALSE(SETFORMTRANSPARENCY(nullptr, 128));
  EXPECT_FALSE(SETFORMIMAGE(nullptr, nullptr));
  EXPECT_NE(FORMSTYLENONE, nullptr);
  EXPECT_NE(FORMSTYLEPOPUP, FORMSTYLENONE);
  EXPECT_NE(FORMSTYLEHINT, FORMSTYLEPOPUP);
  EXPECT_TRUE(KEYNAMES.empty());
}

TEST(FrameFormHooks, FinalisationFreesTheStylesAndEmptiesTheHooks) {
  MVFRAMEFORMS::DoneUnit();
  EXPECT_EQ(FORMSTYLENONE, nullptr);
  EXPECT_EQ(FORMSTYLEHINT, nullptr);
  // The hook is now empty, and calling it in this state would fail, so it is only tested for a
  // target.
  EXPECT_FALSE(static_cast<bool>(SETFORMIMAGE));
  // Restores the styles and hooks for tests that run later in the same process.
  MVFRAMEFORMS::InitUnit();
  EXPECT_FALSE(SETFORMIMAGE(nullptr, nullptr));
}

}  // namespace
}  // namespace sp
