// Pictures the system's decoders read for us: TIFFs with each kind of alpha, and 32-bit BMPs
// whose bit fields the built-in decoder leaves to this loader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BmpHeaderWriter.h"
#include "LoaderFixtures.h"
#include "TiffWriter.h"
#include "platform/pixbuf/macImageLoaders.h"

namespace sp {
namespace {

// What premultiplying (c × a / 255) and dividing back (× 255 / a), each rounded, leaves of a
// straight colour channel: the precision the loader's bitmaps keep.
uint8_t RoundTrip(uint32_t c, uint32_t a) {
  if (a == 0) return 0;
  const uint32_t multiplied = (2 * c * a + 255) / 510;
  return uint8_t((2 * multiplied * 255 + a) / (2 * a));
}

// Straight R, G, B, A samples as the loader's B, G, R, A pixels.
std::vector<TFColorA> AsLoaded(const std::vector<uint8_t>& rgba) {
  std::vector<TFColorA> out;
  for (size_t i = 0; i < rgba.size(); i += 4) {
    const uint8_t a = rgba[i + 3];
    out.push_back({RoundTrip(rgba[i + 2], a), RoundTrip(rgba[i + 1], a), RoundTrip(rgba[i], a), a});
  }
  return out;
}

// Partly transparent pixels of every depth of alpha, and the fully transparent and opaque ends.
const std::vector<uint8_t> kStraightSamples = {
    96, 96, 96, 8, 200, 100, 50, 128, 40,  30, 20,  50,  255, 255, 255, 1,
    10, 20, 30, 0, 1,   2,   3,  255, 255, 0,  128, 254, 17,  34,  51,  100,
};

TEST(MacImageLoaderTiff, EveryKindOfAlphaComesOutAsStored) {
  struct Case {
    const char* Name;
    uint16_t Samples, ExtraSample;
    bool BigEndian;
  } cases[] = {
      {"straight alpha", 4, test::TIFF_ALPHA_UNASSOCIATED, false},
      {"straight alpha, big-endian", 4, test::TIFF_ALPHA_UNASSOCIATED, true},
      // Colours already multiplied go through untouched, as do those of an unnamed alpha.
      {"associated alpha", 4, test::TIFF_ALPHA_ASSOCIATED, false},
      {"unspecified alpha", 4, test::TIFF_ALPHA_UNSPECIFIED, true},
      {"no alpha", 3, 0, false},
  };
  for (const Case& c : cases) {
    test::TTiffFixture f;
    f.Width = 4, f.Height = 2;
    f.SamplesPerPixel = c.Samples, f.ExtraSample = c.ExtraSample, f.BigEndian = c.BigEndian;
    std::vector<uint8_t> expected = kStraightSamples;
    if (c.Samples == 3) {
      for (size_t i = 0; i < kStraightSamples.size(); i += 4) {
        f.Samples.insert(f.Samples.end(), &kStraightSamples[i], &kStraightSamples[i + 3]);
        expected[i + 3] = 255;
      }
    } else {
      f.Samples = kStraightSamples;
    }
    test::TLoaded r = test::LoadPicture(test::WriteTiff(f), u"picture.tiff");
    ASSERT_NE(r.Picture, nullptr) << c.Name;
    EXPECT_NE(dynamic_cast<TMacStore*>(r.Store.get()), nullptr) << c.Name;
    EXPECT_EQ(test::PixelsA(r.Picture), AsLoaded(expected)) << c.Name;
  }
}

TEST(MacImageLoaderBmp, BitFieldsTheBuiltInDecoderRefusesAreDecodedHere) {
  constexpr uint32_t kTop = 0xFF000000, kSecond = 0x00FF0000, kThird = 0x0000FF00, kLow = 0xFF;
  // Each pixel's channel values, and the 32-bit words they make under each layout.
  const std::vector<std::array<uint8_t, 4>> rgba = {
      {0x11, 0x22, 0x33, 0x80}, {255, 0, 0, 255}, {1, 2, 3, 0}, {96, 96, 96, 8}};
  struct Case {
    const char* Name;
    uint32_t HeaderSize;
    std::vector<uint32_t> Masks;  // red, green, blue, alpha
  } cases[] = {
      {"red in the top byte, alpha in the low byte", 124, {kTop, kSecond, kThird, kLow}},
      {"red in the low byte, no alpha", 40, {kLow, kThird, kSecond}},
  };
  for (const Case& c : cases) {
    const bool alpha = c.Masks.size() == 4;
    std::vector<uint32_t> words;
    std::vector<uint8_t> expected;
    for (const auto& p : rgba) {
      uint32_t word = 0;
      for (size_t k = 0; k < c.Masks.size(); ++k) {
        const uint32_t mask = c.Masks[k];
        word |= (uint32_t(p[k]) * (mask & -mask)) & mask;
      }
      words.push_back(word);
      expected.insert(expected.end(), {p[0], p[1], p[2], alpha ? p[3] : uint8_t(255)});
    }
    test::TBmpFixture f(2, -2, 32, 3);
    f.Pixels = test::PackBmpRows(32, {{words[0], words[1]}, {words[2], words[3]}});
    std::string file;
    if (c.HeaderSize > 40) {
      file = test::WriteBmpWithLargeHeader(f, c.HeaderSize, c.Masks);
    } else {
      f.Masks = c.Masks;
      file = test::WriteBmp(f);
    }
    test::TLoaded r = test::LoadPicture(file, u"picture.bmp");
    ASSERT_NE(r.Picture, nullptr) << c.Name;
    EXPECT_NE(dynamic_cast<TMacStore*>(r.Store.get()), nullptr) << c.Name;
    EXPECT_EQ(test::PixelsA(r.Picture), AsLoaded(expected)) << c.Name;
  }
}

}  // namespace
}  // namespace sp
