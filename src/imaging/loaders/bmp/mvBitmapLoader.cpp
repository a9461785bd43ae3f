/*
 * Decodes uncompressed and run-length coded BMP streams into a direct bitmap. LOADBITMAP notes the
 * start position and runs DecodeBitmap, which reads the file header, the information header and
 * then the palette or masks, filling a TLayout that the pixel decoders work from. Indexed pixels
 * are unpacked to one byte each and looked up in the palette to give BGR8; deeper pixels are read
 * straight into the rows. When decoding gives no bitmap, the stream goes back to its start so that
 * another loader can try.
 */
#include "imaging/loaders/bmp/mvBitmapLoader.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "imaging/images/ImageLoadGuard.h"
#include "imaging/images/mvImage.h"

namespace sp {

namespace {

// The file begins with the bytes 0x42 0x4D, which Word, taking the low byte first, reads as
// 0x4D42.
constexpr uint16_t kMagicBM = 0x4D42;
constexpr int32_t kFileHeaderBytes = 14;
constexpr int32_t kInfoHeaderBytes = 40;

uint16_t Word(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
// Each byte is widened before its shift; as a plain int, a top byte of 128 or more would run into
// the sign bit.
uint32_t Dword(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A short read counts as failure. The upper limit is there because READ takes a 32-bit count.
bool ReadExactly(TStream* stream, uint8_t* buf, int64_t count) {
  return count >= 0 && count <= INT32_MAX &&
         stream->READ(std::span<uint8_t>(buf, size_t(count)), 0, int32_t(count)) == count;
}

// Rows are padded to 4 bytes.
int64_t RowStride(int64_t bits, int64_t width) { return ((bits * width + 31) / 8) & ~int64_t(3); }

// Pulls the run-length data through a buffer: a byte at a time from the stream is too slow for
// big pictures.
class TByteReader {
 public:
  explicit TByteReader(TStream* s) : Stream(s) {}
  bool Next(uint8_t& b) {
    if (Pos == Filled && !Refill()) return false;
    b = Buffer[Pos++];
    return true;
  }
  // A request may span several refills. Reading ahead leaves the stream beyond the bytes used, so
  // its position means nothing after decoding.
  bool Next(uint8_t* out, size_t n) {
    while (n > 0) {
      if (Pos == Filled && !Refill()) return false;
      size_t take = std::min(n, Filled - Pos);
      std::memcpy(out, Buffer.data() + Pos, take);
      Pos += take, out += take, n -= take;
    }
    return true;
  }

 private:
  bool Refill() {
    int32_t got = Stream->READ(Buffer, int32_t(Buffer.size()));
    Pos = 0;
    // End of data and an error both leave the buffer empty, and Next then answers false.
    Filled = got > 0 ? size_t(got) : 0;
    return Filled > 0;
  }
  TStream* Stream;
  std::array<uint8_t, 65536> Buffer{};
  size_t Pos = 0, Filled = 0;
};

// The common frame of both run-length layouts; Emit writes the pixels of one run.
template <class FillRun, class Absolute>
bool DecodeRle(TStream* stream, std::span<uint8_t> buffer, int32_t rows, int32_t stride,
               FillRun fillRun, Absolute absolute) {
  // The buffer holds one byte per pixel, also for 4-bit data. Positions are computed in 64 bits so
  // that rows × stride cannot overflow.
  const int64_t total = int64_t(rows) * stride;
  if (total > int64_t(buffer.size())) return false;
  TByteReader in(stream);
  int64_t x = 0, y = 0;
  while (y < rows) {
    uint8_t count, code;
    // Codes come in pairs: 3, 7 writes index 7 three times; 0, 0 starts the next row; 0, 1 ends
    // the picture; 0, 2 is followed by a jump; 0 and 3 or more announces that many literal pixels.
    if (!in.Next(count) || !in.Next(code)) return false;
    if (count > 0) {
      // The limit is the end of the whole buffer, not of the row. It must come before the write,
      // since jumps can move x and y anywhere forward.
      if (y * stride + x + count > total) return false;
      fillRun(buffer.data() + y * stride + x, count, code);
      x += count;
    } else if (code == 0) {
      ++y, x = 0;
    } else if (code == 1) {
      return true;
    } else if (code == 2) {
      uint8_t d[2];
      if (!in.Next(d, 2)) return false;
      // Pixels jumped over keep the value the buffer had before. A jump past the last row ends the
      // loop as a success.
      x += d[0], y += d[1];
    } else {
      if (y * stride + x + code > total) return false;
      if (!absolute(in, buffer.data() + y * stride + x, code)) return false;
      x += code;
    }
  }
  return true;
}

// A negative height is accepted, as it marks rows stored top down; zero is not.
bool CheckInfoHeader(const TBitmapInfoHeader& h) {
  if (h.Width < 1 || h.Height == 0 || h.Planes != 1 || h.Compression > 5) return false;
  switch (h.BitCount) {
    case 1: case 4: case 8: case 16: case 24: case 32: return true;
    // Passes here with compression 4 or 5, but ReadColourLayout has no case for 0 bits and
    // declines it.
    case 0: return h.Compression == 4 || h.Compression == 5;
    default: return false;
  }
}

// Start is where the file header begins in the stream, and PixelOffset counts from there, so a
// picture embedded in a longer stream decodes too. Available is the number of bytes from Start to
// the stream's end.
struct TLayout {
  TBitmapFileHeader File;
  TBitmapInfoHeader Info;
  int64_t Start = 0;
  int64_t Available = 0;
  int64_t Rows = 0;
  bool BottomUp = true;
  TPixelFormat* Format = nullptr;
  TBmpPalette Palette{};
};

// 32-bit bit fields: only B, G, R and A in that byte order are copied as they stand; any other
// layout is left to the next loader. Headers of 52 bytes and more hold the masks themselves (and
// from 56 bytes the alpha mask); smaller ones are followed by them.
bool HasUsualMasks(TStream* stream, const TLayout& l) {
  constexpr int32_t kMasksInHeader = 52, kAlphaMaskInHeader = 56;
  const bool inHeader = l.Info.Size >= kMasksInHeader;
  const bool withAlpha = l.Info.Size >= kAlphaMaskInHeader;
  // DecodeBitmap left the stream behind the whole header; the masks inside it begin 40 bytes in,
  // 54 from Start.
  if (inHeader) stream->SETPOSITION(l.Start + kFileHeaderBytes + kInfoHeaderBytes);
  uint8_t masks[16];
  if (!ReadExactly(stream, masks, withAlpha ? 16 : 12)) return false;
  // The masks come in the order red, green, blue. Red at 0x00FF0000 is the third byte in the file,
  // which gives B, G, R.
  const bool usual = Dword(masks) == 0x00FF0000 && Dword(masks + 4) == 0x0000FF00 &&
                     Dword(masks + 8) == 0x000000FF;
  return usual && (!withAlpha || Dword(masks + 12) == 0xFF000000);
}

// Pixel format, palette or masks, read from just after the information header.
bool ReadColourLayout(TStream* stream, TLayout& l) {
  const TBitmapInfoHeader& h = l.Info;
  switch (h.BitCount) {
    case 1: case 4: case 8:
      l.Format = PF_BGR8;
      // The table has room for 2, 16 or 256 colours, for 1, 4 or 8 bits.
      return READPALATTE(stream, l.Palette, h.ColorsUsed, 1 << h.BitCount);
    case 16:
      if (h.Compression == BI_RGB) {
        l.Format = GETPIXELFORMAT("X1R5G5B5");
        return true;
      }
      if (h.Compression == BI_BITFIELDS) {
        uint8_t masks[12];
        if (!ReadExactly(stream, masks, 12)) return false;
        // Green tells the two layouts apart: 0x3E0 covers five bits, 0x7E0 six. Another value
        // leaves Format nil, and the file is declined.
        uint32_t green = Dword(masks + 4);
        if (green == 0x3E0) l.Format = GETPIXELFORMAT("X1R5G5B5");
        if (green == 0x7E0) l.Format = GETPIXELFORMAT("R5G6B5");
        return l.Format != nullptr;
      }
      return false;
    case 24:
      l.Format = PF_BGR8;
      return true;
    case 32:
      l.Format = PF_BGRA8;
      return h.Compression == BI_RGB ||
             (h.Compression == BI_BITFIELDS && HasUsualMasks(stream, l));
    default:
      return false;
  }
}

TRef<TDirectBitmap> NewBitmap(const TLayout& l, TPixelFormat* format) {
  return TRef<TDirectBitmap>(new TDirectBitmap(l.Info.Width, int32_t(l.Rows), format));
}

// Bottom-up files store the lowest row first: with 3 rows, file row 0 goes to row 2.
int32_t TargetRow(const TLayout& l, int64_t fileRow) {
  return int32_t(l.BottomUp ? l.Rows - 1 - fileRow : fileRow);
}

TRef<TDirectBitmap> DecodeUncompressed(TStream* stream, const TLayout& l) {
  const int64_t bits = l.Info.BitCount, width = l.Info.Width;
  // At 24 bits and width 5 a row has 15 bytes of pixels and a stride of 16. The size check asks
  // only for the 15 in the last row, so a file without the final padding passes.
  const int64_t stride = RowStride(bits, width);
  const int64_t rowBytes = (bits * width + 7) / 8;
  const int64_t dataStart = int64_t(l.File.PixelOffset);
  // Every row must be present: the header alone must not make us allocate.
  if (dataStart + (l.Rows - 1) * stride + rowBytes > l.Available) return {};
  TRef<TDirectBitmap> bitmap = NewBitmap(l, l.Format);
  const bool indexed = bits <= 8;
  std::vector<uint8_t> packed(indexed ? size_t(rowBytes) : 0), indices(indexed ? size_t(width) : 0);
  for (int64_t r = 0; r < l.Rows; ++r) {
    // Seeking for every row steps over the padding.
    stream->SETPOSITION(l.Start + dataStart + r * stride);
    uint8_t* target = bitmap->SCANLINE(TargetRow(l, r));
    if (!indexed) {
      if (!ReadExactly(stream, target, rowBytes)) return {};
      continue;
    }
    if (!ReadExactly(stream, packed.data(), rowBytes)) return {};
    READBITS2BYTES(packed, indices, int32_t(bits));
    BYTES2PIXELS(indices, target, l.Palette);
  }
  return bitmap;
}

TRef<TDirectBitmap> DecodeRunLength(TStream* stream, const TLayout& l) {
  const uint32_t c = l.Info.Compression;
  // Each run-length method goes with one bit depth; a mismatch is declined.
  if (!((c == BI_RLE8 && l.Info.BitCount == 8) || (c == BI_RLE4 && l.Info.BitCount == 4)))
    return {};
  // Indices take a byte each whatever the file's depth, hence 8 bits here even for 4-bit data.
  const int64_t stride = RowStride(8, l.Info.Width);
  // Starts as zeros, so pixels the data skips show palette entry 0. ISIMAGESIZEALLOWED has already
  // bounded the size.
  std::vector<uint8_t> indices(size_t(l.Rows * stride));
  stream->SETPOSITION(l.Start + int64_t(l.File.PixelOffset));
  const bool ok = c == BI_RLE8 ? DECODERLE8(stream, indices, int32_t(l.Rows), int32_t(stride))
                               : DECODERLE4(stream, indices, int32_t(l.Rows), int32_t(stride));
  if (!ok) return {};
  TRef<TDirectBitmap> bitmap = NewBitmap(l, PF_BGR8);
  for (int64_t r = 0; r < l.Rows; ++r)
    BYTES2PIXELS(std::span<const uint8_t>(indices.data() + r * stride, size_t(l.Info.Width)),
                 bitmap->SCANLINE(TargetRow(l, r)), l.Palette);
  return bitmap;
}

TRef<TDirectBitmap> DecodeBitmap(TStream* stream, TLayout& l) {
  const int64_t size = stream->GETSIZE();
  if (size < 0) return {};
  l.Available = size - l.Start;
  if (!LOADBITMAPFILEHEADER(stream, l.File, l.Available)) return {};
  if (!LOADBITMAPINFOHEADER(stream, l.Info)) return {};
  // Widened before the sign changes, because the lowest 32-bit height has no positive 32-bit
  // counterpart.
  l.Rows = l.Info.Height < 0 ? -int64_t(l.Info.Height) : int64_t(l.Info.Height);
  l.BottomUp = l.Info.Height > 0;
  // Must come before the decoders, which allocate by these sizes.
  if (!ISIMAGESIZEALLOWED(l.Info.Width, l.Rows)) return {};
  // Only 40 bytes of the header have been read; this passes the rest of a longer one to reach the
  // palette or masks.
  stream->SETPOSITION(l.Start + kFileHeaderBytes + int64_t(l.Info.Size));
  if (!ReadColourLayout(stream, l)) return {};
  switch (l.Info.Compression) {
    case BI_RGB:
    case BI_BITFIELDS:
      return DecodeUncompressed(stream, l);
    case BI_RLE8:
    case BI_RLE4:
      return DecodeRunLength(stream, l);
    default:
      return {};
  }
}

}  // namespace

bool LOADBITMAPFILEHEADER(TStream* stream, TBitmapFileHeader& header, int64_t available) {
  uint8_t b[kFileHeaderBytes];
  if (!ReadExactly(stream, b, kFileHeaderBytes)) return false;
  header = {Word(b), Dword(b + 2), Dword(b + 10)};
  // A stated size smaller than the data, even 0, is accepted; one beyond the stream's end is not.
  return header.Magic == kMagicBM && int64_t(header.FileSize) <= available;
}

// Reads the 40 bytes common to the longer headers too, and leaves the stream there even if Size
// says more.
bool LOADBITMAPINFOHEADER(TStream* stream, TBitmapInfoHeader& h) {
  uint8_t b[kInfoHeaderBytes];
  if (!ReadExactly(stream, b, kInfoHeaderBytes)) return false;
  h.Size = Dword(b);
  h.Width = int32_t(Dword(b + 4));
  h.Height = int32_t(Dword(b + 8));
  h.Planes = Word(b + 12);
  h.BitCount = Word(b + 14);
  h.Compression = Dword(b + 16);
  h.ImageSize = Dword(b + 20);
  h.XPelsPerMeter = int32_t(Dword(b + 24));
  h.YPelsPerMeter = int32_t(Dword(b + 28));
  h.ColorsUsed = Dword(b + 32);
  h.ColorsImportant = Dword(b + 36);
  return CheckInfoHeader(h);
}

bool READPALATTE(TStream* stream, TBmpPalette& palette, uint32_t colorsUsed, int32_t entries) {
  // Entries the file does not supply keep this colour, so pixels may still refer to them.
  palette.fill(CLA_TRANSPARENT);
  // 0 stands for the full table. A larger count is cut, 300 at 4 bits becoming 16, which also
  // keeps the read within bytes.
  const uint32_t n = colorsUsed == 0 ? uint32_t(entries) : std::min(colorsUsed, uint32_t(entries));
  uint8_t bytes[256 * 4];
  if (!ReadExactly(stream, bytes, int64_t(n) * 4)) return false;
  for (uint32_t i = 0; i < n; ++i)
    palette[i] = {bytes[4 * i], bytes[4 * i + 1], bytes[4 * i + 2], bytes[4 * i + 3]};
  return true;
}

void READBITS2BYTES(std::span<const uint8_t> packed, std::span<uint8_t> indices, int32_t bits) {
  if (bits == 8) {
    std::memcpy(indices.data(), packed.data(), std::min(packed.size(), indices.size()));
    return;
  }
  const int32_t perByte = 8 / bits;
  const uint8_t mask = uint8_t((1 << bits) - 1);
  for (size_t i = 0; i < indices.size(); ++i) {
    size_t byte = i / size_t(perByte);
    if (byte >= packed.size()) break;
    // The leftmost pixel sits in the highest bits: at 4 bits the shifts are 4 and 0, so 0xA3 gives
    // 10, then 3.
    int32_t shift = 8 - bits * (int32_t(i % size_t(perByte)) + 1);
    indices[i] = uint8_t(packed[byte] >> shift) & mask;
  }
}

// The caller provides 3 bytes per index; the palette's alpha is dropped.
void BYTES2PIXELS(std::span<const uint8_t> indices, uint8_t* pixels, const TBmpPalette& palette) {
  for (uint8_t index : indices) {
    const TFColorA& c = palette[index];
    pixels[0] = c.B, pixels[1] = c.G, pixels[2] = c.R;
    pixels += 3;
  }
}

bool DECODERLE8(TStream* stream, std::span<uint8_t> buffer, int32_t rows, int32_t stride) {
  return DecodeRle(
      stream, buffer, rows, stride,
      [](uint8_t* at, uint8_t count, uint8_t value) { std::memset(at, value, count); },
      [](TByteReader& in, uint8_t* at, uint8_t code) {
        // The run is padded to a whole 16-bit word.
        uint8_t run[256];
        // Code 3 reads 4 bytes and copies 3; the largest, 255, reads 256 and just fills run.
        return in.Next(run, size_t((code + 1) & ~1)) && (std::memcpy(at, run, code), true);
      });
}

bool DECODERLE4(TStream* stream, std::span<uint8_t> buffer, int32_t rows, int32_t stride) {
  return DecodeRle(
      stream, buffer, rows, stride,
      [](uint8_t* at, uint8_t count, uint8_t value) {
        // The two halves of the byte alternate, high first: 0x5A with count 3 gives 5, 10, 5.
        for (int32_t i = 0; i < count; ++i) at[i] = (i & 1) ? value & 15 : value >> 4;
      },
      [](TByteReader& in, uint8_t* at, uint8_t code) {
        uint8_t run[128];
        // Two pixels share a byte, and the bytes are padded to an even number: code 5 needs 3 and
        // reads 4, while 255 needs 128, the size of run.
        const size_t bytes = size_t((code + 1) / 2);
        if (!in.Next(run, (bytes + 1) & ~size_t(1))) return false;
        for (int32_t i = 0; i < code; ++i)
          at[i] = (i & 1) ? run[i / 2] & 15 : run[i / 2] >> 4;
        return true;
      });
}

TDirectBitmap* LOADBITMAP(TStream* stream, bool) {
  if (!stream) return nullptr;
  // Kept outside the guarded call so that Start is still at hand when decoding fails.
  TLayout layout;
  layout.Start = stream->GETPOSITION();
  TRef<TDirectBitmap> bitmap(GUARDEDLOAD(stream, "LoadBitmap", u"",
                                         [&] { return DecodeBitmap(stream, layout).Detach(); }));
  if (!bitmap) stream->SETPOSITION(layout.Start);
  return bitmap.Detach();
}

}  // namespace sp
