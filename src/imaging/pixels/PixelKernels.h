// The inner loops of the hot conversions and of the mip filter, kept apart so that converters,
// bitmaps and filters share one tuned copy of each. Where the processor has AVX2 the loops use
// it; elsewhere (or when switched off) portable loops give the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sp::PixelKernels {

// 3-byte pixels to 4-byte pixels with the fourth byte 255.
void RGBToRGBA(uint8_t* dst, const uint8_t* src, size_t count);
// 3-byte pixels to 4-byte pixels with the first and third bytes swapped and the fourth 255.
void RGBToBGRA(uint8_t* dst, const uint8_t* src, size_t count);
// 3-byte pixels with the first and third bytes swapped.
void RGBToBGR(uint8_t* dst, const uint8_t* src, size_t count);
// 4-byte pixels with the first and third bytes swapped; the second and fourth are kept.
void RGBAToBGRA(uint8_t* dst, const uint8_t* src, size_t count);
// 1-byte pixels to 4-byte pixels holding the byte in the fourth place and zeros before it.
void ByteToAlpha4(uint8_t* dst, const uint8_t* src, size_t count);
// Straight-alpha 4-byte pixels with the first and third bytes swapped, as premultiplying them
// (c × a / 255 rounded) and dividing again (c × 255 / a rounded) leaves them: alpha 0 gives all
// zeros, alpha 255 only swaps.
void RGBAToBGRAPremulRoundTrip(uint8_t* dst, const uint8_t* src, size_t count);
// 4-byte pixels to their first 3 bytes.
void RGBAToRGB(uint8_t* dst, const uint8_t* src, size_t count);
// Bytes 0-2 times byte 3 shifted right by 8; alpha 0 gives all zeros, alpha 255 is copied.
// dst may equal src.
void PremulShift8(uint8_t* dst, const uint8_t* src, size_t count);
// Bytes 0-2 times byte 3 divided by 255 (alpha 255 copied, alpha 0 gives black); in place.
void PremulDiv255(uint8_t* pixels, size_t count);
// Filters the rows of one mip level: output pixels [from, to) of each row of 3- or 4-byte
// pixels, per channel the 1-2-1 weighted sum of source pixels 2i - 1 .. 2i + 1 of its three
// source rows, divided by 16. Every source pixel read must exist. Each row's bottom source row is
// usually the next row's top one: its sums are kept and used again when the same row comes back,
// so source rows must not change while the filter is in use.
class TMipRowFilter {
 public:
  TMipRowFilter(int32_t bpp, int32_t from, int32_t to);
  void Filter(uint8_t* out, const uint8_t* r0, const uint8_t* r1, const uint8_t* r2);

 private:
  struct alignas(32) TSumBlock {
    uint16_t Words[16];
  };
  int32_t Bpp, From, To;
  int32_t VectorFrom;  // where the vector loop starts
  int32_t Steps;  // of the vector loop, eight output pixels each
  std::vector<TSumBlock> Sums;
  const uint8_t* SumsRow = nullptr;  // the source row whose sums Sums holds
};

// The two passes of the bilinear resampler.
// Per byte a + (b - a) × weight / 256, the fraction dropped toward zero.
void MixRows(uint8_t* dst, const uint8_t* a, const uint8_t* b, int32_t weight, size_t count);
// Output pixel i of 4-byte pixels lies between source pixels k = map[2i] and k + 1, which must
// exist, with weight w = map[2i + 1] of the second (0..256): per channel a + ((b - a) × w shr 8).
void MixPixelPairs(uint8_t* dst, const uint8_t* src, const int32_t* map, size_t count);

// Whether the vector loops are used (only where the processor has them); for comparing both.
void SetVectorised(bool enabled);
bool Vectorised();

}  // namespace sp::PixelKernels
