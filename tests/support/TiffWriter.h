// Writes small uncompressed TIFF files (8-bit RGB or RGBA, one strip, either byte order) for the
// platform decoder's tests, with the extra-sample kind of the alpha channel chosen by the test.
// Header-only: needs nothing but the standard library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sp::test {

// The ExtraSamples values of an alpha channel.
inline constexpr uint16_t TIFF_ALPHA_UNSPECIFIED = 0;
inline constexpr uint16_t TIFF_ALPHA_ASSOCIATED = 1;
inline constexpr uint16_t TIFF_ALPHA_UNASSOCIATED = 2;

struct TTiffFixture {
  int32_t Width = 1;
  int32_t Height = 1;
  // 3: R, G, B; 4: R, G, B and an alpha channel of the kind ExtraSample names.
  uint16_t SamplesPerPixel = 4;
  uint16_t ExtraSample = TIFF_ALPHA_UNASSOCIATED;
  bool BigEndian = false;
  // Samples of every pixel in turn, rows from the top, as the file stores them.
  std::vector<uint8_t> Samples;
};

inline std::string WriteTiff(const TTiffFixture& f) {
  std::string out;
  auto put = [&](uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
      const int shift = f.BigEndian ? 8 * (bytes - 1 - i) : 8 * i;
      out.push_back(char(uint8_t(value >> shift)));
    }
  };
  constexpr uint16_t kShort = 3, kLong = 4;
  struct Entry {
    uint16_t Tag, Type;
    uint32_t Count, Value;
  };
  const bool alpha = f.SamplesPerPixel == 4;
  const uint16_t entryCount = alpha ? 11 : 10;
  const uint32_t ifdBytes = 2 + 12u * entryCount + 4;
  const uint32_t bitsAt = 8 + ifdBytes;
  const uint32_t pixelsAt = bitsAt + 2u * f.SamplesPerPixel;
  std::vector<Entry> entries = {
      {256, kLong, 1, uint32_t(f.Width)},
      {257, kLong, 1, uint32_t(f.Height)},
      {258, kShort, f.SamplesPerPixel, bitsAt},
      {259, kShort, 1, 1},  // no compression
      {262, kShort, 1, 2},  // RGB
      {273, kLong, 1, pixelsAt},
      {277, kShort, 1, f.SamplesPerPixel},
      {278, kLong, 1, uint32_t(f.Height)},
      {279, kLong, 1, uint32_t(f.Samples.size())},
      {284, kShort, 1, 1},  // samples interleaved
  };
  if (alpha) entries.push_back({338, kShort, 1, f.ExtraSample});

  out += f.BigEndian ? "MM" : "II";
  put(42, 2);
  put(8, 4);
  put(entryCount, 2);
  for (const Entry& e : entries) {
    put(e.Tag, 2);
    put(e.Type, 2);
    put(e.Count, 4);
    // A single short sits in the first two bytes of the value field in either byte order.
    if (e.Type == kShort && e.Count == 1)
      put(e.Value, 2), put(0, 2);
    else
      put(e.Value, 4);
  }
  put(0, 4);
  for (uint16_t i = 0; i < f.SamplesPerPixel; ++i) put(8, 2);
  out.append(f.Samples.begin(), f.Samples.end());
  return out;
}

}  // namespace sp::test
