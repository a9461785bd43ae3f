// Writes GIF files for the loader tests, fuzz seeds and benchmarks, with its own LZW encoder:
// 87a and 89a, global and local palettes, interlacing, graphic control (transparency, disposal,
// delay), the loop extension and comments.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "BmpWriter.h"
#include "imaging/pixels/mvColorTypes.h"

namespace sp::test {

struct TGifFrameSpec {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Width = 1;
  int32_t Height = 1;
  // Indices in row order (the writer interlaces them when asked).
  std::vector<uint8_t> Indices;
  std::vector<TFColorA> LocalPalette;
  bool Interlaced = false;
  // A graphic control extension is written when any of these is set.
  bool GraphicControl = false;
  int32_t Disposal = 0;
  bool Transparent = false;
  uint8_t TransparentIndex = 0;
  uint16_t Delay = 0;
  // 0: the smallest the indices need (at least 2).
  int32_t MinCodeSize = 0;
};

struct TGifSpec {
  std::string Version = "89a";
  uint16_t Width = 1;
  uint16_t Height = 1;
  std::vector<TFColorA> GlobalPalette;
  // -1: no loop extension.
  int32_t LoopCount = -1;
  std::string Comment;
  std::vector<TGifFrameSpec> Frames;
};

// GIF LZW: a clear code first, codes growing to 12 bits, a clear whenever the table is full.
inline std::string GifLzwEncode(const std::vector<uint8_t>& indices, int32_t minCodeSize) {
  const uint32_t clear = 1u << minCodeSize, end = clear + 1;
  std::string out;
  uint32_t acc = 0, next = clear + 2;
  int32_t bits = 0, codeBits = minCodeSize + 1;
  auto put = [&](uint32_t code) {
    acc |= code << bits;
    bits += codeBits;
    while (bits >= 8) out.push_back(char(acc & 255)), acc >>= 8, bits -= 8;
  };
  // The decoder adds a string for every code after the first; keep its code width in step.
  auto grow = [&] {
    ++next;
    if (next > (1u << codeBits) && codeBits < 12) ++codeBits;
  };
  std::unordered_map<uint32_t, uint32_t> table;
  put(clear);
  int64_t prefix = -1;
  for (uint8_t c : indices) {
    if (prefix < 0) {
      prefix = c;
      continue;
    }
    const uint32_t key = uint32_t(prefix) << 8 | c;
    auto found = table.find(key);
    if (found != table.end()) {
      prefix = found->second;
      continue;
    }
    put(uint32_t(prefix));
    if (next < 4096) {
      table[key] = next;
      grow();
    } else {
      put(clear);
      table.clear();
      next = clear + 2, codeBits = minCodeSize + 1;
    }
    prefix = c;
  }
  if (prefix >= 0) {
    put(uint32_t(prefix));
    if (next < 4096) grow();
  }
  put(end);
  if (bits > 0) out.push_back(char(acc & 255));
  return out;
}

// Data cut into sub-blocks of at most 255 bytes, with the empty terminator.
inline std::string GifSubBlocks(const std::string& data) {
  std::string out;
  for (size_t i = 0; i < data.size(); i += 255) {
    const size_t n = std::min<size_t>(255, data.size() - i);
    out.push_back(char(n));
    out += data.substr(i, n);
  }
  return out + '\0';
}

inline int32_t GifPaletteBits(size_t entries) {
  int32_t bits = 1;
  while ((size_t(1) << bits) < entries) ++bits;
  return bits;
}

inline std::string GifPalette(const std::vector<TFColorA>& palette) {
  std::string out;
  for (const TFColorA& c : palette) out += {char(c.R), char(c.G), char(c.B)};
  out.resize(3u << GifPaletteBits(palette.size()), '\0');
  return out;
}

inline std::vector<uint8_t> GifInterlace(const std::vector<uint8_t>& rows, int32_t w, int32_t h) {
  std::vector<uint8_t> out;
  static constexpr int32_t kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass)
    for (int32_t y = kStart[pass]; y < h; y += kStep[pass])
      out.insert(out.end(), rows.begin() + y * w, rows.begin() + (y + 1) * w);
  return out;
}

inline std::string WriteGifFrame(const TGifFrameSpec& f) {
  std::string out;
  if (f.GraphicControl || f.Transparent || f.Disposal || f.Delay) {
    out += "\x21\xF9\x04";
    out.push_back(char((f.Disposal & 7) << 2 | (f.Transparent ? 1 : 0)));
    PutLE(out, f.Delay, 2);
    out.push_back(char(f.TransparentIndex));
    out.push_back('\0');
  }
  out.push_back(',');
  PutLE(out, uint32_t(f.Left), 2);
  PutLE(out, uint32_t(f.Top), 2);
  PutLE(out, uint32_t(f.Width), 2);
  PutLE(out, uint32_t(f.Height), 2);
  uint8_t packed = f.Interlaced ? 0x40 : 0;
  if (!f.LocalPalette.empty()) packed |= 0x80 | (GifPaletteBits(f.LocalPalette.size()) - 1);
  out.push_back(char(packed));
  if (!f.LocalPalette.empty()) out += GifPalette(f.LocalPalette);
  int32_t minCodeSize = f.MinCodeSize;
  if (minCodeSize == 0) {
    uint8_t top = 0;
    for (uint8_t i : f.Indices) top = std::max(top, i);
    minCodeSize = std::max(2, GifPaletteBits(size_t(top) + 1));
  }
  out.push_back(char(minCodeSize));
  const auto indices = f.Interlaced ? GifInterlace(f.Indices, f.Width, f.Height) : f.Indices;
  return out + GifSubBlocks(GifLzwEncode(indices, minCodeSize));
}

inline std::string WriteGif(const TGifSpec& g) {
  std::string out = "GIF" + g.Version;
  PutLE(out, g.Width, 2);
  PutLE(out, g.Height, 2);
  uint8_t packed = 0x70;
  if (!g.GlobalPalette.empty()) packed |= 0x80 | (GifPaletteBits(g.GlobalPalette.size()) - 1);
  out.push_back(char(packed));
  out += std::string("\0\0", 2);
  if (!g.GlobalPalette.empty()) out += GifPalette(g.GlobalPalette);
  if (g.LoopCount >= 0) {
    out += "\x21\xFF\x0BNETSCAPE2.0\x03\x01";
    PutLE(out, uint32_t(g.LoopCount), 2);
    out.push_back('\0');
  }
  if (!g.Comment.empty()) out += "\x21\xFE" + GifSubBlocks(g.Comment);
  for (const TGifFrameSpec& f : g.Frames) out += WriteGifFrame(f);
  return out + ';';
}

}  // namespace sp::test
