// The decoder of Windows bitmap files: 1-, 4- and 8-bit palette pictures (plain, RLE8, RLE4),
// 16-bit (555, or 555 and 565 by bit fields), 24- and 32-bit pictures, bottom-up or top-down.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "base/streams/mvStream.h"
#include "imaging/bitmaps/mvBitmap.h"

namespace sp {

struct TBitmapFileHeader {
  uint16_t Magic = 0;
  uint32_t FileSize = 0;
  uint32_t PixelOffset = 0;
};

struct TBitmapInfoHeader {
  uint32_t Size = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  uint16_t Planes = 0;
  uint16_t BitCount = 0;
  uint32_t Compression = 0;
  uint32_t ImageSize = 0;
  int32_t XPelsPerMeter = 0;
  int32_t YPelsPerMeter = 0;
  uint32_t ColorsUsed = 0;
  uint32_t ColorsImportant = 0;
};

inline constexpr uint32_t BI_RGB = 0;
inline constexpr uint32_t BI_RLE8 = 1;
inline constexpr uint32_t BI_RLE4 = 2;
inline constexpr uint32_t BI_BITFIELDS = 3;

using TBmpPalette = std::array<TFColorA, 256>;

// The decoded picture, or nil with the stream back at its start. The flag does not change the
// decoding.
TDirectBitmap* LOADBITMAP(TStream* stream, bool flag);

// False when the header is short or invalid; available counts the bytes from the file's start.
bool LOADBITMAPFILEHEADER(TStream* stream, TBitmapFileHeader& header, int64_t available);
bool LOADBITMAPINFOHEADER(TStream* stream, TBitmapInfoHeader& header);
// Reads min(colours used, entries) palette entries (all when 0); the rest are transparent.
bool READPALATTE(TStream* stream, TBmpPalette& palette, uint32_t colorsUsed, int32_t entries);
// One row of 1-, 4- or 8-bit indices packed most significant bits first, one byte per pixel.
void READBITS2BYTES(std::span<const uint8_t> packed, std::span<uint8_t> indices, int32_t bits);
// Indices to B, G, R bytes through the palette.
void BYTES2PIXELS(std::span<const uint8_t> indices, uint8_t* pixels, const TBmpPalette& palette);
// Run-length data into rows × stride index bytes; false on an overrun or a short read.
bool DECODERLE8(TStream* stream, std::span<uint8_t> buffer, int32_t rows, int32_t stride);
bool DECODERLE4(TStream* stream, std::span<uint8_t> buffer, int32_t rows, int32_t stride);

}  // namespace sp
