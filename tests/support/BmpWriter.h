// Writes Windows bitmap files for the loader tests, fuzz seeds and benchmarks: any depth,
// palettes, bit-field masks, either row order, and run-length data written code by code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/pixels/mvColorTypes.h"

namespace sp::test {

inline void PutLE(std::string& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(char(uint8_t(value >> (8 * i))));
}

struct TBmpFixture {
  TBmpFixture() = default;
  TBmpFixture(int32_t width, int32_t height, uint16_t bits, uint32_t compression = 0)
      : Width(width), Height(height), Bits(bits), Compression(compression) {}

  int32_t Width = 1;
  // Negative: rows stored top-down.
  int32_t Height = 1;
  uint16_t Bits = 24;
  uint32_t Compression = 0;
  // -1: the number of palette entries written.
  int64_t ColorsUsed = -1;
  uint16_t Planes = 1;
  // Entries written after the header (B, G, R, reserved).
  std::vector<TFColorA> Palette;
  // Red, green and blue masks written after the header when present.
  std::vector<uint32_t> Masks;
  // The pixel data as stored.
  std::string Pixels;
  // Added to the true file size in the header (a positive value claims missing bytes).
  int64_t FileSizeDelta = 0;
};

inline std::string WriteBmp(const TBmpFixture& f) {
  const uint32_t colourBytes = uint32_t(f.Palette.size() * 4 + f.Masks.size() * 4);
  const uint32_t offset = 14 + 40 + colourBytes;
  std::string out;
  out += "BM";
  PutLE(out, uint64_t(int64_t(offset + f.Pixels.size()) + f.FileSizeDelta), 4);
  PutLE(out, 0, 4);
  PutLE(out, offset, 4);
  PutLE(out, 40, 4);
  PutLE(out, uint32_t(f.Width), 4);
  PutLE(out, uint32_t(f.Height), 4);
  PutLE(out, f.Planes, 2);
  PutLE(out, f.Bits, 2);
  PutLE(out, f.Compression, 4);
  PutLE(out, f.Pixels.size(), 4);
  PutLE(out, 2835, 4);
  PutLE(out, 2835, 4);
  PutLE(out, uint64_t(f.ColorsUsed < 0 ? int64_t(f.Palette.size()) : f.ColorsUsed), 4);
  PutLE(out, 0, 4);
  for (const TFColorA& c : f.Palette) out += {char(c.B), char(c.G), char(c.R), char(c.A)};
  for (uint32_t m : f.Masks) PutLE(out, m, 4);
  return out + f.Pixels;
}

// A 24-bit bottom-up BMP of the size whose pixels all hold the same colour (b, g, r): the
// colour-space lookup images of the tests hold such differences from the identity.
inline std::string UniformBmp24(int32_t width, int32_t height, TFColor colour) {
  TBmpFixture f(width, height, 24);
  const int32_t stride = (width * 3 + 3) & ~3;
  for (int32_t y = 0; y < height; ++y) {
    std::string row;
    for (int32_t x = 0; x < width; ++x) row += {char(colour.B), char(colour.G), char(colour.R)};
    row.resize(size_t(stride), '\0');
    f.Pixels += row;
  }
  return WriteBmp(f);
}

// Rows in file order, each padded to 4 bytes. Values are indices (1, 4, 8 bits, packed most
// significant bits first), 16-bit words, $RRGGBB (24 bits) or $AARRGGBB (32 bits).
inline std::string PackBmpRows(int bits, const std::vector<std::vector<uint32_t>>& rows) {
  std::string out;
  for (const auto& row : rows) {
    std::string packed;
    if (bits <= 8) {
      uint32_t acc = 0;
      int filled = 0;
      for (uint32_t v : row) {
        acc = acc << bits | (v & ((1u << bits) - 1));
        if ((filled += bits) == 8) packed.push_back(char(acc)), acc = 0, filled = 0;
      }
      if (filled) packed.push_back(char(acc << (8 - filled)));
    } else {
      for (uint32_t v : row) PutLE(packed, v, bits / 8);
    }
    while (packed.size() % 4) packed.push_back(0);
    out += packed;
  }
  return out;
}

// Run-length data written code by code.
class TRleWriter {
 public:
  explicit TRleWriter(bool fourBit) : FourBit(fourBit) {}
  // count pixels of value (RLE4: the byte whose nibbles alternate).
  TRleWriter& Run(uint8_t count, uint8_t value) { return Put({count, value}); }
  TRleWriter& EndOfLine() { return Put({0, 0}); }
  TRleWriter& EndOfBitmap() { return Put({0, 1}); }
  TRleWriter& Delta(uint8_t dx, uint8_t dy) { return Put({0, 2, dx, dy}); }
  // An absolute run of at least 3 indices, padded to a 16-bit word.
  TRleWriter& Absolute(const std::vector<uint8_t>& values) {
    std::string run;
    if (FourBit) {
      for (size_t i = 0; i < values.size(); i += 2)
        run.push_back(char(values[i] << 4 | (i + 1 < values.size() ? values[i + 1] & 15 : 0)));
    } else {
      run.assign(values.begin(), values.end());
    }
    if (run.size() % 2) run.push_back(0);
    Put({0, uint8_t(values.size())});
    Bytes += run;
    return *this;
  }
  std::string Bytes;

 private:
  TRleWriter& Put(std::initializer_list<uint8_t> codes) {
    for (uint8_t c : codes) Bytes.push_back(char(c));
    return *this;
  }
  bool FourBit;
};

}  // namespace sp::test
