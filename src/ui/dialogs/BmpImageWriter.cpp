/*
 * Builds the whole file in memory, headers first and pixels after, so that a failure part-way
 * returns an empty vector instead of a truncated picture. The sizes are worked out in 64 bits up
 * front, since the headers state them ahead of the data and are not patched later. Rows come out
 * of the bitmap one at a time into a reused buffer, losing their alpha byte.
 */
#include "ui/dialogs/BmpImageWriter.h"

#include "imaging/bitmaps/mvBitmap.h"
#include "imaging/pixels/mvColorTypes.h"

namespace sp {
namespace {

constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kInfoHeaderSize = 40;
// Keeps every size field of the headers, and the file, below 2 GiB.
constexpr uint64_t kMaxFileSize = 0x7FFFFFFF;

// Low byte first whatever the machine's byte order: 54 in 4 bytes goes out as 36 00 00 00 hex.
void PutLE(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

std::vector<uint8_t> ENCODEBMP(TBitmap* bitmap) {
  if (!bitmap || bitmap->Width <= 0 || bitmap->Height <= 0 || bitmap->PIXELSIZE() != 4) return {};
  const uint64_t width = static_cast<uint64_t>(bitmap->Width);
  const uint64_t height = static_cast<uint64_t>(bitmap->Height);
  // Rounds up to a multiple of 4: a width of 5 gives 15 bytes, stored as 16.
  const uint64_t rowBytes = (width * 3 + 3) & ~uint64_t(3);
  const uint64_t fileSize = kFileHeaderSize + kInfoHeaderSize + rowBytes * height;
  if (fileSize > kMaxFileSize) return {};

  std::vector<uint8_t> out;
  out.reserve(static_cast<size_t>(fileSize));
  out.push_back('B');
  out.push_back('M');
  PutLE(out, static_cast<uint32_t>(fileSize), 4);
  PutLE(out, 0, 4);
  PutLE(out, kFileHeaderSize + kInfoHeaderSize, 4);
  PutLE(out, kInfoHeaderSize, 4);
  PutLE(out, static_cast<uint32_t>(width), 4);
  PutLE(out, static_cast<uint32_t>(height), 4);  // positive: bottom-up rows
  PutLE(out, 1, 2);                              // planes
  PutLE(out, 24, 2);                             // bits per pixel
  PutLE(out, 0, 4);                              // no compression
  PutLE(out, static_cast<uint32_t>(rowBytes * height), 4);
  PutLE(out, 3780, 4);  // 96 pixels per inch, in pixels per metre
  PutLE(out, 3780, 4);
  PutLE(out, 0, 4);
  PutLE(out, 0, 4);

  std::vector<TFColorA> row(static_cast<size_t>(width));
  // Signed, so that the loop ends after row 0; an unsigned y would wrap round.
  for (int64_t y = static_cast<int64_t>(height) - 1; y >= 0; --y) {
    if (bitmap->GETPIXELS32(row, 0, 0, static_cast<int32_t>(y), bitmap->Width) !=
        bitmap->Width * 4) {
      return {};
    }
    for (const TFColorA& pixel : row) {
      out.push_back(pixel.B);
      out.push_back(pixel.G);
      out.push_back(pixel.R);
    }
    for (uint64_t pad = width * 3; pad < rowBytes; ++pad) out.push_back(0);
  }
  return out;
}

}  // namespace sp
