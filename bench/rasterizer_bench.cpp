// Filling the outlines of a page of glyphs at 48 pixels with the player's rasteriser, beside
// FreeType's own anti-aliasing renderer (FT_Outline_Render) on the same outlines. Both sides do the
// same work: flatten the curves, rasterise, and write 8-bit coverage into one page buffer made
// once and cleared on every iteration. A third figure paints the page through the player's
// painter as text does (a new 32-bit bitmap each time, blended colour).
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BenchMain.h"
#include "base/math/mvSplines.h"
#include "imaging/vector/mvRasterizer.h"
#include "imaging/vector/mvRasterizerUtils.h"

namespace sp {
namespace {

// Times three ways of filling one page of glyph outlines. The first call of Page loads the font
// and lays the characters out in a grid of cells, keeping each outline twice: FreeType's form for
// FT_Outline_Render, and a path that BuildOutline or the painter reads. All three benchmarks share
// that page, so loading and conversion stay outside the timed loops. Each also sums the coverage
// it produced, so that the figures can be checked for having drawn about the same ink. FreePage
// runs after the last benchmark.
constexpr int32_t kPixelSize = 48, kCell = 64, kColumns = 12, kRows = 8;
constexpr int32_t kPageWidth = kCell * kColumns, kPageHeight = kCell * kRows;
constexpr const char* kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// The 110 characters that are not spaces outnumber the 96 cells, so the page is full as long as
// the font loads them; the rest of the text is dropped.
constexpr const char* kPageText =
    "The quick brown fox jumps over the lazy dog. PACK MY BOX WITH FIVE DOZEN LIQUOR JUGS! "
    "0123456789 sphinx of black quartz, judge my vow?";

// One glyph placed on the page: its outline in FreeType's form (moved to its cell, y up from the
// page's bottom) and in the player's form (pixels, y down).
struct TPlacedGlyph {
  // Its arrays are allocated by FT_Outline_New and have no destructor here: FreePage releases
  // them, and a copy of the struct shares them.
  FT_Outline Outline{};
  TPath Path;
};

struct TPage {
  FT_Library Library = nullptr;
  FT_Face Face = nullptr;
  std::vector<TPlacedGlyph> Glyphs;
};
// Built by the first call of Page and shared by the benchmarks.
TPage* gPage = nullptr;

// The state handed through FreeType's user pointer while an outline is walked: the path to fill
// and the glyph's origin on the page, in pixels.
struct TDecompose {
  TPath* Path;
  float X0, Y0;
  // FreeType counts 64 units to the pixel with y up, so y is subtracted: with the origin at (68,
  // 114), the point (128, 320) becomes (70, 109).
  TFloatPoint Map(const FT_Vector* v) const { return {X0 + v->x / 64.0f, Y0 - v->y / 64.0f}; }
  void Add(const FT_Vector* v, int32_t kind) {
    const TFloatPoint p = Map(v);
    ALLOCPATHITEMEX(*Path, p.X, p.Y, kind);
  }
};

int MoveTo(const FT_Vector* to, void* user) {
  auto* d = static_cast<TDecompose*>(user);
  // A new contour closes the one before it; the first has none to close.
  if (d->Path->Count > 0) ALLOCPATHITEMEX(*d->Path, 0, 0, PK_CLOSE);
  d->Add(to, PK_MOVETO);
  return 0;
}
int LineTo(const FT_Vector* to, void* user) {
  static_cast<TDecompose*>(user)->Add(to, PK_LINETO);
  return 0;
}
int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
  auto* d = static_cast<TDecompose*>(user);
  // The control point carries the curve's kind, and the end point follows as a plain line item.
  // BuildOutline reads the two together, so their number and order must match what it skips.
  d->Add(control, PK_QUADRATIC);
  d->Add(to, PK_LINETO);
  return 0;
}
int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
  auto* d = static_cast<TDecompose*>(user);
  d->Add(c1, PK_CUBIC);
  d->Add(c2, PK_LINETO);
  d->Add(to, PK_LINETO);
  return 0;
}

TPage& Page() {
  if (gPage) return *gPage;
  gPage = new TPage;
  TPage& page = *gPage;
  if (FT_Init_FreeType(&page.Library) || FT_New_Face(page.Library, kFontFile, 0, &page.Face) ||
      FT_Set_Pixel_Sizes(page.Face, 0, kPixelSize)) {
    std::fprintf(stderr, "cannot load %s\n", kFontFile);
    std::exit(1);
  }
  // The two zeros are shift and delta: coordinates reach the callbacks unchanged.
  const FT_Outline_Funcs funcs{MoveTo, LineTo, ConicTo, CubicTo, 0, 0};
  int32_t cell = 0;
  for (const char* c = kPageText; *c && cell < kColumns * kRows; ++c) {
    if (*c == ' ') continue;
    // Without embedded bitmaps or hinting the glyph comes as its plain scaled outline. A character
    // that fails to load uses up no cell.
    if (FT_Load_Char(page.Face, FT_ULong(*c), FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING)) continue;
    // For cell 13, column 1 of row 1, left is 64 + 4 = 68 and the baseline 64 + 50 = 114.
    const int32_t left = (cell % kColumns) * kCell + 4, baseline = (cell / kColumns) * kCell + 50;
    TPlacedGlyph g;
    FT_Outline& src = page.Face->glyph->outline;
    // The glyph slot is overwritten by the next FT_Load_Char, so the outline needs a copy of its
    // own.
    FT_Outline_New(page.Library, src.n_points, src.n_contours, &g.Outline);
    FT_Outline_Copy(&src, &g.Outline);
    TDecompose d{&g.Path, float(left), float(baseline)};
    // Must come before the translation: Map adds the cell's position itself, and a moved outline
    // would be shifted twice.
    FT_Outline_Decompose(&g.Outline, &funcs, &d);
    // Measured from the page's bottom in 64ths of a pixel: a baseline of 114 on the 512-pixel page
    // lies 398 pixels up.
    FT_Outline_Translate(&g.Outline, left * 64, (kPageHeight - baseline) * 64);
    page.Glyphs.push_back(std::move(g));
    ++cell;
  }
  return page;
}

void FreePage() {
  if (!gPage) return;
  // Outlines and face go before the library, whose memory manager they were allocated from.
  for (TPlacedGlyph& g : gPage->Glyphs) FT_Outline_Done(gPage->Library, &g.Outline);
  FT_Done_Face(gPage->Face);
  FT_Done_FreeType(gPage->Library);
  delete gPage;
}

void Report(benchmark::State& state, double inked) {
  // Items are glyphs, so the rate reads as glyphs per second.
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(Page().Glyphs.size()));
  state.counters["ink"] = inked;
}

// The painter's curve flattening: pieces under 2 pixels both ways are not divided further.
bool FlatEnough(double dx, double dy, void*) { return std::fabs(dx) < 2.0 && std::fabs(dy) < 2.0; }

// Builds the outline of a glyph path as the painter does, curves flattened on the way.
void BuildOutline(TOutline& outline, T2DSplineParams& flatten, const TPath& path) {
  outline.RESET();
  TFloatPoint current;
  // Curve branches consume their extra items and set the current point themselves, hence the
  // continue past the common assignment. A close item adds no point; the move that follows it sets
  // the current point anew.
  for (int32_t i = 0; i < path.Count; ++i) {
    const TPathItem& item = path.Items[i];
    const TFloatPoint p{item.X, item.Y};
    if (item.Kind == PK_MOVETO) {
      outline.STARTPOINT(p);
    } else if (item.Kind == PK_LINETO) {
      outline.ADDPOINT(p);
    } else if (item.Kind == PK_QUADRATIC) {
      flatten.P0 = current;
      flatten.P1 = p;
      flatten.P2 = {path.Items[i + 1].X, path.Items[i + 1].Y};
      // The points of the divided curve arrive through flatten.AddPoint, which the caller must
      // have bound to this same outline.
      RECSQUARESPLINE2D(flatten, flatten.P0, flatten.P2, 1.0, 0.0, 32);
      current = flatten.P2;
      ++i;
      continue;
    } else if (item.Kind == PK_CUBIC) {
      flatten.P0 = current;
      flatten.P1 = p;
      flatten.P2 = {path.Items[i + 1].X, path.Items[i + 1].Y};
      flatten.P3 = {path.Items[i + 2].X, path.Items[i + 2].Y};
      RECCUBICSPLINE2D(flatten, flatten.P0, flatten.P3, 1.0, 0.0, 32);
      current = flatten.P3;
      i += 2;
      continue;
    }
    current = p;
  }
}

void BM_PlayerRasterizer(benchmark::State& state) {
  TPage& page = Page();
  std::vector<uint8_t> pixels(size_t(kPageWidth) * kPageHeight);
  TRef<TOutline> outline(new TOutline);
  TRef<TRasterizer> rasterizer(new TRasterizer);
  outline->OnScanLine = [&pixels](TOutline*, int32_t y, int32_t x1, int32_t x2,
                                  std::span<uint16_t> coverage) {
    uint8_t* row = pixels.data() + size_t(y) * kPageWidth;
    // The span includes x2, and coverage is indexed by page column. Values are 16 bits wide, so
    // they are capped first: 256 would otherwise wrap to 0.
    for (int32_t x = x1; x <= x2; ++x) row[x] = uint8_t(std::min<uint32_t>(coverage[x], 255));
  };
  T2DSplineParams flatten;
  flatten.AddPoint = [&outline](TFloatPoint p) { outline->ADDPOINT(p); };
  flatten.Barrier = FlatEnough;
  double inked = 0;
  for (auto _ : state) {
    std::memset(pixels.data(), 0, pixels.size());
    for (const TPlacedGlyph& g : page.Glyphs) {
      BuildOutline(*outline, flatten, g.Path);
      rasterizer->RASTERIZEOUTLINE(outline.get(), kPageWidth, kPageHeight);
    }
    benchmark::DoNotOptimize(pixels.data());
    // Summed on the first iteration only, as long as that one leaves ink; a full pixel counts 1.
    if (inked == 0)
      for (uint8_t a : pixels) inked += a / 255.0;
  }
  Report(state, inked);
}

void BM_PlayerPainterPage(benchmark::State& state) {
  TPage& page = Page();
  TRef<TRasterHelper> helper(new TRasterHelper);
  double inked = 0;
  for (auto _ : state) {
    helper->BEGINPAINT(kPageWidth, kPageHeight);
    for (const TPlacedGlyph& g : page.Glyphs) helper->ADDPATH(g.Path, false);
    TRef<TDirectBitmap> b(helper->ENDPAINT());
    benchmark::DoNotOptimize(b->SCANLINE(0));
    // The fourth byte of each 32-bit pixel is its alpha, which stands for the coverage here.
    if (inked == 0)
      for (int32_t y = 0; y < kPageHeight; ++y)
        for (int32_t x = 0; x < kPageWidth; ++x) inked += b->SCANLINE(y)[x * 4 + 3] / 255.0;
  }
  Report(state, inked);
}

void BM_FreeTypeOutlineRender(benchmark::State& state) {
  TPage& page = Page();
  std::vector<uint8_t> pixels(size_t(kPageWidth) * kPageHeight);
  FT_Bitmap target{};
  target.rows = kPageHeight;
  target.width = kPageWidth;
  // A positive pitch puts the top row first in the buffer, while the outlines count y from the
  // bottom.
  target.pitch = kPageWidth;
  target.buffer = pixels.data();
  target.num_grays = 256;
  target.pixel_mode = FT_PIXEL_MODE_GRAY;
  FT_Raster_Params params{};
  // The source is left unset, since FT_Outline_Render fills it in from the outline it is given.
  params.target = &target;
  params.flags = FT_RASTER_FLAG_AA;
  double inked = 0;
  for (auto _ : state) {
    std::memset(pixels.data(), 0, pixels.size());
    for (TPlacedGlyph& g : page.Glyphs) FT_Outline_Render(page.Library, &g.Outline, &params);
    benchmark::DoNotOptimize(pixels.data());
    if (inked == 0)
      for (uint8_t a : pixels) inked += a / 255.0;
  }
  Report(state, inked);
}

BENCHMARK(BM_FreeTypeOutlineRender)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlayerRasterizer)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlayerPainterPage)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace sp

int main(int argc, char** argv) {
  sp::bench::TImagingUnits units;
  const int result = sp::bench::RunBenchmarks(argc, argv);
  sp::FreePage();
  return result;
}
