// Filling the outlines of a page of glyphs at 48 pixels with the player's rasteriser, beside
// FreeType's own anti-aliasing renderer (FT_Outline_Render) on the same outlines.
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/BaseUnits.h"
#include "imaging/ImagingUnits.h"
#include "imaging/mvRasterizerUtils.h"

namespace sp {
namespace {

constexpr int32_t kPixelSize = 48, kCell = 64, kColumns = 12, kRows = 8;
constexpr int32_t kPageWidth = kCell * kColumns, kPageHeight = kCell * kRows;
constexpr const char* kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kPageText =
    "The quick brown fox jumps over the lazy dog. PACK MY BOX WITH FIVE DOZEN LIQUOR JUGS! "
    "0123456789 sphinx of black quartz, judge my vow?";

// One glyph placed on the page: its outline in FreeType's form (moved to its cell, y up from the
// page's bottom) and in the player's form (pixels, y down).
struct TPlacedGlyph {
  FT_Outline Outline{};
  TPath Path;
};

struct TPage {
  FT_Library Library = nullptr;
  FT_Face Face = nullptr;
  std::vector<TPlacedGlyph> Glyphs;
};
TPage* gPage = nullptr;

struct TDecompose {
  TPath* Path;
  float X0, Y0;
  TFloatPoint Map(const FT_Vector* v) const { return {X0 + v->x / 64.0f, Y0 - v->y / 64.0f}; }
  void Add(const FT_Vector* v, int32_t kind) {
    const TFloatPoint p = Map(v);
    ALLOCPATHITEMEX(*Path, p.X, p.Y, kind);
  }
};

int MoveTo(const FT_Vector* to, void* user) {
  auto* d = static_cast<TDecompose*>(user);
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
  const FT_Outline_Funcs funcs{MoveTo, LineTo, ConicTo, CubicTo, 0, 0};
  int32_t cell = 0;
  for (const char* c = kPageText; *c && cell < kColumns * kRows; ++c) {
    if (*c == ' ') continue;
    if (FT_Load_Char(page.Face, FT_ULong(*c), FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING)) continue;
    const int32_t left = (cell % kColumns) * kCell + 4, baseline = (cell / kColumns) * kCell + 50;
    TPlacedGlyph g;
    FT_Outline& src = page.Face->glyph->outline;
    FT_Outline_New(page.Library, src.n_points, src.n_contours, &g.Outline);
    FT_Outline_Copy(&src, &g.Outline);
    TDecompose d{&g.Path, float(left), float(baseline)};
    FT_Outline_Decompose(&g.Outline, &funcs, &d);
    FT_Outline_Translate(&g.Outline, left * 64, (kPageHeight - baseline) * 64);
    page.Glyphs.push_back(std::move(g));
    ++cell;
  }
  return page;
}

void FreePage() {
  if (!gPage) return;
  for (TPlacedGlyph& g : gPage->Glyphs) FT_Outline_Done(gPage->Library, &g.Outline);
  FT_Done_Face(gPage->Face);
  FT_Done_FreeType(gPage->Library);
  delete gPage;
}

void Report(benchmark::State& state, double inked) {
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(Page().Glyphs.size()));
  state.counters["ink"] = inked;
}

void BM_PlayerRasterizer(benchmark::State& state) {
  TPage& page = Page();
  TRef<TRasterHelper> helper(new TRasterHelper);
  double inked = 0;
  for (auto _ : state) {
    helper->BEGINPAINT(kPageWidth, kPageHeight);
    for (const TPlacedGlyph& g : page.Glyphs) helper->ADDPATH(g.Path, false);
    TRef<TDirectBitmap> b(helper->ENDPAINT());
    benchmark::DoNotOptimize(b->SCANLINE(0));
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
  target.pitch = kPageWidth;
  target.buffer = pixels.data();
  target.num_grays = 256;
  target.pixel_mode = FT_PIXEL_MODE_GRAY;
  FT_Raster_Params params{};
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

}  // namespace
}  // namespace sp

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  sp::InitializeBaseUnits();
  sp::InitializeImagingUnits();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  sp::FreePage();
  sp::FinalizeImagingUnits();
  sp::FinalizeBaseUnits();
  return 0;
}
