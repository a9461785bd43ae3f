// A text object drawn end to end with an installed font: identifier, text image store, platform
// vectoriser, rasteriser, bitmap, compared with a committed golden image of its alpha channel.
//
// To regenerate the golden image after an intended change, run
//   SP_WRITE_GOLDEN=1 build/default/tests/platform_tests --gtest_filter='TextRendering.*'
// and look at tests/platform/data/text_liberation_sans.pgm before committing it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "imaging/pixels/SysPixelFormat.h"
#include "imaging/text/MVTEXTIDENTPARSER.h"
#include "imaging/text/mvGlyphCache.h"
#include "imaging/text/mvTextImage.h"

namespace sp {
namespace {

const char* const kGolden = SP_PLATFORM_TEST_DATA "/text_liberation_sans.pgm";

struct GreyImage {
  int32_t Width = 0, Height = 0;
  std::vector<uint8_t> Pixels;
};

GreyImage Alphas(TBitmap* b) {
  GreyImage image{b->Width, b->Height, {}};
  for (int32_t y = 0; y < b->Height; ++y) {
    const auto* row = reinterpret_cast<const TFColorA*>(b->SCANLINE(y));
    for (int32_t x = 0; x < b->Width; ++x) image.Pixels.push_back(row[x].A);
  }
  return image;
}

void WritePgm(const char* path, const GreyImage& image) {
  std::ofstream out(path, std::ios::binary);
  out << "P5\n" << image.Width << " " << image.Height << "\n255\n";
  out.write(reinterpret_cast<const char*>(image.Pixels.data()), std::streamsize(image.Pixels.size()));
}

GreyImage ReadPgm(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int32_t maxValue = 0;
  GreyImage image;
  in >> magic >> image.Width >> image.Height >> maxValue;
  in.get();
  if (magic != "P5" || maxValue != 255 || image.Width <= 0 || image.Height <= 0) return {};
  image.Pixels.resize(size_t(image.Width) * size_t(image.Height));
  in.read(reinterpret_cast<char*>(image.Pixels.data()), std::streamsize(image.Pixels.size()));
  return in ? image : GreyImage{};
}

std::u16string Identifier(std::initializer_list<std::u16string> lines, const TTextParams& p) {
  TRef<TStringList> l(new TStringList);
  for (const auto& s : lines) l->ADD(s);
  TRef<TStringList> marked(MARKUPPERCASE(l.get()));
  return TXTPARAMSTOSTRING(marked.get(), p);
}

// The text drawn from its identifier by a show that stores nothing for it, so that the platform
// vectorises it.
GreyImage Draw(std::initializer_list<std::u16string> lines, TFontStyleSet style) {
  GLYPHSTORAGE->CLEAR();
  TTextParams params = DEFTEXTPARAMS;
  params.FontName = u"Liberation Sans";
  params.Scale = 0.3;
  params.Style = style;
  TRef<TTextBitmapStore> store(TTextBitmapStore::CREATE(
      Identifier(lines, params), [](const std::u16string&) -> TStream* { return nullptr; },
      DEFLOADFILTER));
  TBitmap* bitmap = store ? store->GETBITMAP(0, PF_BGRA8, nullptr) : nullptr;
  GreyImage drawn = bitmap ? Alphas(bitmap) : GreyImage{};
  GLYPHSTORAGE->CLEAR();
  return drawn;
}

double Ink(const GreyImage& image) {
  double sum = 0;
  for (uint8_t a : image.Pixels) sum += a / 255.0;
  return sum;
}

TEST(TextRendering, ATextWithoutStoredOutlinesIsDrawnInItsInstalledFont) {
  const GreyImage drawn = Draw({u"Fog 12", u"Wavy"}, 0);
  ASSERT_FALSE(drawn.Pixels.empty());

  if (std::getenv("SP_WRITE_GOLDEN")) WritePgm(kGolden, drawn);
  const GreyImage golden = ReadPgm(kGolden);
  ASSERT_EQ(drawn.Width, golden.Width);
  ASSERT_EQ(drawn.Height, golden.Height);
  // Room for rounding in another FreeType or rasteriser build, not for another font or layout.
  int32_t worst = 0;
  double total = 0, ink = 0;
  for (size_t i = 0; i < drawn.Pixels.size(); ++i) {
    const int32_t d = std::abs(int32_t(drawn.Pixels[i]) - int32_t(golden.Pixels[i]));
    worst = std::max(worst, d);
    total += d;
    ink += golden.Pixels[i];
  }
  EXPECT_GT(ink, 255.0 * 150);
  EXPECT_LE(worst, 48);
  EXPECT_LE(total, ink * 0.02);
}

TEST(TextRendering, UnderlineAndStrikeOutBarsAreDrawnWithTheFontsThickness) {
  const double plain = Ink(Draw({u"Fog 12"}, 0));
  // About 60 pixels of bar at 1.6 pixels thick; the strike-out partly covers ink already there.
  EXPECT_GT(Ink(Draw({u"Fog 12"}, fsUnderline)), plain + 60);
  EXPECT_GT(Ink(Draw({u"Fog 12"}, fsStrikeOut)), plain + 30);
}

}  // namespace
}  // namespace sp
