#include "imaging/loaders/gif/mvFPReadGIF.h"

#include <array>
#include <cstring>
#include <string_view>

#include "imaging/images/mvImage.h"

namespace sp {

namespace {

constexpr uint8_t kExtensionIntroducer = 0x21;
constexpr uint8_t kImageIntroducer = 0x2C;
constexpr uint8_t kGraphicControl = 0xF9;
constexpr uint8_t kApplication = 0xFF;
// GIF89a: codes are at most 12 bits wide, so the table holds 4096 entries.
constexpr int32_t kMaxCodes = 4096;
constexpr int32_t kMaxCodeBits = 12;

bool ReadBytes(TStream* stream, uint8_t* buf, int32_t count) {
  return stream->READ(std::span<uint8_t>(buf, size_t(count)), 0, count) == count;
}

bool ReadByte(TStream* stream, uint8_t& b) { return ReadBytes(stream, &b, 1); }

uint16_t Word(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// Moves forward, stopping at the end: windows on a show's file refuse positions past it.
void SkipBytes(TStream* stream, int64_t count) {
  const int64_t size = stream->GETSIZE();
  int64_t to = stream->GETPOSITION() + count;
  if (size >= 0 && to > size) to = size;
  stream->SETPOSITION(to);
}

// Passes over a chain of data sub-blocks up to its empty terminator; false when the stream ends.
bool SkipSubBlocks(TStream* stream) {
  uint8_t length;
  while (ReadByte(stream, length)) {
    if (length == 0) return true;
    SkipBytes(stream, length);
  }
  return false;
}

bool ReadPalette(TStream* stream, TFPPalette& palette, uint8_t packed) {
  palette.CLEAR();
  const int32_t count = 2 << (packed & 7);
  std::array<uint8_t, 3 * 256> rgb;
  if (!ReadBytes(stream, rgb.data(), 3 * count)) return false;
  for (int32_t i = 0; i < count; ++i)
    palette.ADD(FCOLORA(rgb[size_t(3 * i)], rgb[size_t(3 * i + 1)], rgb[size_t(3 * i + 2)], 255));
  return true;
}

// The GIF variant of LZW: codes least significant bit first, growing from minCodeSize + 1 bits
// to 12, with clear and end-of-information codes. Writes at most out.size() indices and answers
// how many it wrote; damaged data ends the decoding where it goes wrong.
class TLzwDecoder {
 public:
  int64_t Decode(std::span<const uint8_t> data, int32_t minCodeSize, std::span<uint8_t> out) {
    const int32_t clear = 1 << minCodeSize, end = clear + 1;
    for (int32_t i = 0; i < clear; ++i) {
      Suffix[size_t(i)] = First[size_t(i)] = uint8_t(i);
      Length[size_t(i)] = 1;
    }
    int32_t codeBits = minCodeSize + 1, next = clear + 2, old = -1;
    uint32_t acc = 0;
    int32_t bits = 0;
    size_t in = 0;
    int64_t pos = 0;
    const int64_t total = int64_t(out.size());
    while (pos < total) {
      while (bits < codeBits) {
        if (in >= data.size()) return pos;  // out of data
        acc |= uint32_t(data[in++]) << bits;
        bits += 8;
      }
      const int32_t code = int32_t(acc & ((1u << codeBits) - 1));
      acc >>= codeBits;
      bits -= codeBits;
      if (code == clear) {
        codeBits = minCodeSize + 1, next = clear + 2, old = -1;
        continue;
      }
      if (code == end) return pos;
      if (old < 0) {
        if (code > clear) return pos;  // a string before any was defined
        out[size_t(pos++)] = uint8_t(code);
        old = code;
        continue;
      }
      if (code > next) return pos;  // refers to a string not yet made
      if (next < kMaxCodes) {
        const uint8_t ch = code < next ? First[size_t(code)] : First[size_t(old)];
        Prefix[size_t(next)] = uint16_t(old);
        Suffix[size_t(next)] = ch;
        First[size_t(next)] = First[size_t(old)];
        Length[size_t(next)] = uint16_t(Length[size_t(old)] + 1);
        ++next;
        if (next == (1 << codeBits) && codeBits < kMaxCodeBits) ++codeBits;
      } else if (code == next) {
        return pos;
      }
      pos = Emit(code, out, pos);
      old = code;
    }
    return pos;
  }

 private:
  // Writes the string of code backwards from its end, dropping what passes the output.
  int64_t Emit(int32_t code, std::span<uint8_t> out, int64_t pos) {
    const int64_t length = Length[size_t(code)];
    const int64_t total = int64_t(out.size());
    int64_t p = pos + length - 1;
    for (int32_t c = code; p >= pos; --p, c = Prefix[size_t(c)])
      if (p < total) out[size_t(p)] = Suffix[size_t(c)];
    return std::min(pos + length, total);
  }

  std::array<uint16_t, kMaxCodes> Prefix{};
  std::array<uint8_t, kMaxCodes> Suffix{};
  std::array<uint8_t, kMaxCodes> First{};
  std::array<uint16_t, kMaxCodes> Length{};
};

// Image row of each decoded row: in order, or in the four passes of interlacing.
std::vector<int32_t> RowOrder(int32_t height, bool interlaced) {
  std::vector<int32_t> rows;
  rows.reserve(size_t(height));
  if (!interlaced) {
    for (int32_t y = 0; y < height; ++y) rows.push_back(y);
    return rows;
  }
  static constexpr int32_t kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass)
    for (int32_t y = kStart[pass]; y < height; y += kStep[pass]) rows.push_back(y);
  return rows;
}

}  // namespace

void TFPCustomImageReader::PROGRESS(TStream* stream) {
  if (!OnProgress) return;
  const int64_t size = stream->GETSIZE();
  OnProgress(size > 0 ? float(stream->GETPOSITION()) / float(size) : 1.0f);
}

bool TFPReaderGif::INTERNALCHECK(TStream* stream) {
  if (!stream) return false;
  const int64_t at = stream->GETPOSITION();
  uint8_t sig[6];
  const bool read = ReadBytes(stream, sig, 6);
  stream->SETPOSITION(at);
  const std::string_view s(reinterpret_cast<const char*>(sig), 6);
  return read && (s == "GIF87a" || s == "GIF89a");
}

bool TFPReaderGif::ReadHeader(TStream* stream) {
  uint8_t h[13];
  if (!ReadBytes(stream, h, 13)) return false;
  const std::string_view s(reinterpret_cast<const char*>(h), 6);
  if (!SP_ASSERT(s == "GIF87a" || s == "GIF89a", "Unknown/Unsupported GIF image type"))
    return false;
  Header = {Word(h + 6), Word(h + 8), h[10], h[11], h[12]};
  GlobalPalette.CLEAR();
  if (Header.Packed & 0x80) return ReadPalette(stream, GlobalPalette, Header.Packed);
  return true;
}

void TFPReaderGif::ReadExtension(TStream* stream) {
  uint8_t label;
  if (!ReadByte(stream, label)) return;
  if (label == kGraphicControl) {
    uint8_t g[6];
    if (!ReadBytes(stream, g, 6)) return;
    Pending.HasGraphicControl = true;
    Pending.Disposal = (g[1] >> 2) & 7;
    Pending.Transparent = g[1] & 1;
    Pending.Delay = Word(g + 2);
    Pending.TransparentIndex = g[4];
    // A block longer than the standard one goes on in sub-blocks.
    if (g[5] != 0) {
      SkipBytes(stream, g[5]);
      SkipSubBlocks(stream);
    }
    return;
  }
  if (label == kApplication) {
    uint8_t length;
    if (!ReadByte(stream, length) || length == 0) return;
    std::array<uint8_t, 255> id{};
    if (!ReadBytes(stream, id.data(), length)) return;
    if (length == 11 && std::memcmp(id.data(), "NETSCAPE2.0", 11) == 0) {
      uint8_t sub[4];
      if (!ReadByte(stream, sub[0]) || sub[0] == 0) return;
      if (sub[0] >= 3) {
        if (!ReadBytes(stream, sub + 1, 3)) return;
        SkipBytes(stream, sub[0] - 3);
        if (sub[1] == 1) {
          const uint16_t loops = Word(sub + 2);
          LoopCount = loops == 65535 ? 0 : loops;
          HasLoopBlock = true;
          Animated = true;
        }
      } else {
        SkipBytes(stream, sub[0]);
      }
    }
  }
  SkipSubBlocks(stream);
}

bool TFPReaderGif::SkipToImage(TStream* stream) {
  uint8_t b;
  while (ReadByte(stream, b)) {
    if (b == 0) continue;
    if (b == kExtensionIntroducer) {
      ReadExtension(stream);
      continue;
    }
    if (b == kImageIntroducer) return true;
    stream->SETPOSITION(stream->GETPOSITION() - 1);
    return false;
  }
  return false;
}

void TFPReaderGif::PeekNextImage(TStream* stream) {
  if (SkipToImage(stream)) {
    Animated = true;
    stream->SETPOSITION(stream->GETPOSITION() - 1);
  }
}

bool TFPReaderGif::ReadDescriptor(TStream* stream) {
  uint8_t d[9];
  if (!ReadBytes(stream, d, 9)) return false;
  Current = Pending;
  Pending = {};
  Current.Left = Word(d);
  Current.Top = Word(d + 2);
  Current.Width = Word(d + 4);
  Current.Height = Word(d + 6);
  Current.Interlaced = d[8] & 0x40;
  ActivePalette = &GlobalPalette;
  if (d[8] & 0x80) {
    if (!ReadPalette(stream, LocalPalette, d[8])) return false;
    ActivePalette = &LocalPalette;
  }
  return true;
}

bool TFPReaderGif::READSCANLINE2(TStream* stream) {
  DecodedPixels = 0;
  DecodedRows = 0;
  uint8_t minCodeSize;
  if (!ReadByte(stream, minCodeSize)) return false;
  // Sub-blocks gathered into one run; one cut short by the end of the stream keeps what is there.
  std::vector<uint8_t> data;
  uint8_t length;
  while (ReadByte(stream, length) && length > 0) {
    const size_t at = data.size();
    data.resize(at + length);
    const int32_t got = stream->READ(std::span<uint8_t>(data.data() + at, length), 0, length);
    data.resize(at + size_t(std::max(got, 0)));
    if (got < length) break;
  }
  if (minCodeSize < 1 || minCodeSize >= kMaxCodeBits) return false;
  // n codes make at most n (n + 1) / 2 pixels, and none more than 4096: a short run of data
  // never needs the whole frame's buffer.
  const int64_t codes = int64_t(data.size()) * 8 / (minCodeSize + 1) + 1;
  const int64_t most = std::min(codes * kMaxCodes, codes * (codes + 1) / 2);
  Indices.assign(size_t(std::min(int64_t(Current.Width) * Current.Height, most)), 0);
  TLzwDecoder decoder;
  DecodedPixels = decoder.Decode(data, minCodeSize, Indices);
  DecodedRows = int32_t(DecodedPixels / Current.Width);
  return true;
}

void TFPReaderGif::WRITESCANLINE(TDirectBitmap* bitmap) {
  // Indices without a palette entry (or with no palette at all) are transparent.
  std::array<TFColorA, 256> lookup;
  lookup.fill(CLA_TRANSPARENT);
  const TFPPalette* palette = ActivePalette;
  for (int32_t i = 0; palette && i < std::min(palette->COUNT(), 256); ++i)
    lookup[size_t(i)] = palette->Entries[size_t(i)];
  if (Current.HasGraphicControl && Current.Transparent)
    lookup[Current.TransparentIndex].A = 0;
  const std::vector<int32_t> rows = RowOrder(Current.Height, Current.Interlaced);
  const int64_t width = Current.Width;
  for (int64_t k = 0; k * width < DecodedPixels; ++k) {
    auto* out = reinterpret_cast<TFColorA*>(bitmap->SCANLINE(rows[size_t(k)]));
    const uint8_t* in = Indices.data() + k * width;
    const int64_t n = std::min(width, DecodedPixels - k * width);
    for (int64_t x = 0; x < n; ++x) out[x] = lookup[in[x]];
  }
}

TDirectBitmap* TFPReaderGif::ReadImage(TStream* stream) {
  if (!ReadDescriptor(stream)) return nullptr;
  // Frames are bounded like the atlas that holds them.
  if (!ISIMAGESIZEALLOWED(Current.Width, Current.Height) ||
      int64_t(Current.Width) * Current.Height > GIFMAXFRAMEPIXELS)
    return nullptr;
  if (!READSCANLINE2(stream) || DecodedRows == 0) return nullptr;
  TRef<TDirectBitmap> bitmap(new TDirectBitmap(Current.Width, Current.Height, PF_BGRA8));
  WRITESCANLINE(bitmap.get());
  PROGRESS(stream);
  return bitmap.Detach();
}

TDirectBitmap* TFPReaderGif::INTERNALREAD(TStream* stream) {
  if (!stream) return nullptr;
  Animated = false;
  LoopCount = 1;
  HasLoopBlock = false;
  Pending = {};
  PROGRESS(stream);
  if (!ReadHeader(stream) || !SkipToImage(stream)) return nullptr;
  // Held while peeking: a stream that fails there must not take the picture with it.
  TRef<TDirectBitmap> bitmap(ReadImage(stream));
  if (bitmap) PeekNextImage(stream);
  return bitmap.Detach();
}

TDirectBitmap* TFPReaderGif::INTERNALREADNEXT(TStream* stream) {
  if (!SkipToImage(stream)) return nullptr;
  TRef<TDirectBitmap> bitmap(ReadImage(stream));
  if (bitmap) PeekNextImage(stream);
  return bitmap.Detach();
}

bool TFPReaderGif::FAKEREADSCANLINE(TStream* stream) {
  uint8_t minCodeSize;
  return ReadByte(stream, minCodeSize) && SkipSubBlocks(stream);
}

bool TFPReaderGif::INTERNALREADNEXT2(TStream* stream) {
  return SkipToImage(stream) && ReadDescriptor(stream) && FAKEREADSCANLINE(stream);
}

bool TFPReaderGif::INTERNALREADHEADER(TStream* stream) {
  if (!stream) return false;
  Animated = false;
  LoopCount = 1;
  HasLoopBlock = false;
  Pending = {};
  return ReadHeader(stream);
}

TDirectBitmap* TFPReaderGif::READIMAGEAT(TStream* stream, int64_t position) {
  if (!stream) return nullptr;
  stream->SETPOSITION(position);
  Pending = {};
  if (!SkipToImage(stream)) return nullptr;
  return ReadImage(stream);
}

}  // namespace sp
