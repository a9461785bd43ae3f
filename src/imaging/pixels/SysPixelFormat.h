// Pixel formats parsed from format strings, the process-wide cache of formats and converters,
// and the converters themselves: generic byte and bit-field converters and the fast special ones.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "imaging/pixels/mvPixelFormat.h"

namespace sp {

// Channel kinds; a grey channel ('Y') is stored and converted as alpha.
inline constexpr uint8_t PK_FILLER = 0;
inline constexpr uint8_t PK_RED = 1;
inline constexpr uint8_t PK_GREEN = 2;
inline constexpr uint8_t PK_BLUE = 3;
inline constexpr uint8_t PK_ALPHA = 4;
inline constexpr int PK_COUNT = 5;

struct TPixValue {
  uint8_t Kind = PK_FILLER;
  int32_t Bits = 0;
  bool operator==(const TPixValue&) const = default;
};

// Channels from the least significant bits upward: Channels[0] is byte 0 of a byte-aligned pixel.
struct TConvertFormat {
  std::vector<TPixValue> Channels;
  int32_t Count = 0;
};

class TCommonPixelFormat : public TPixelFormat {
 public:
  TConvertFormat Format;
  void SETFORMAT(std::string_view formatString);
};

// Parses a format string such as "A8R8G8B8" (channels from the high bits down); always true.
bool STRTOCONVERT(std::string_view formatString, TConvertFormat& format);

// A converter that copies runs of raw pixels; descendants only say how one run is copied.
class TConvertOperator : public TPixelConverter {
 public:
  TConvertOperator(int32_t srcPixelBytes, int32_t dstPixelBytes);
  void CONVERT(std::span<uint8_t> dst, std::span<const uint8_t> src, int32_t dstIndex,
               int32_t srcOffset, int32_t count) final;
  void CONVERTTOWORDS(std::span<uint16_t> dst, std::span<const uint8_t> src, int32_t dstIndex,
                      int32_t srcOffset, int32_t count) final;
  void CONVERTTOFCOLOR(std::span<TFColor> dst, std::span<const uint8_t> src, int32_t dstIndex,
                       int32_t srcOffset, int32_t count) final;
  void CONVERTTOFCOLORA(std::span<TFColorA> dst, std::span<const uint8_t> src, int32_t dstIndex,
                        int32_t srcOffset, int32_t count) final;
  // Unchecked: dst and src must hold count pixels of their formats.
  virtual void COPYPIXELS(uint8_t* dst, const uint8_t* src, int32_t count) = 0;

  int32_t SrcPixelBytes() const { return SrcBytesPerPixel; }
  int32_t DstPixelBytes() const { return DstBytesPerPixel; }

 private:
  void ConvertChecked(uint8_t* dst, size_t dstBytes, size_t dstStart, std::span<const uint8_t> src,
                      int32_t srcOffset, int32_t count);
  int32_t SrcBytesPerPixel;
  int32_t DstBytesPerPixel;
};

class TDirectConvertor : public TConvertOperator {
 public:
  explicit TDirectConvertor(int32_t bytesPerPixel);
  void COPYPIXELS(uint8_t* dst, const uint8_t* src, int32_t count) override;
};

// The byte converter's plan: byte offsets within a pixel of each mapped channel, and the
// destination bytes that have no source with the value they get.
struct TConvertByte {
  std::vector<int32_t> SrcIndex;
  std::vector<int32_t> DstIndex;
  int32_t MapCount = 0;
  std::vector<int32_t> DefIndex;
  std::vector<uint8_t> DefValue;
  int32_t DefCount = 0;
  int32_t SrcStep = 0;
  int32_t DstStep = 0;
};

class TByteConvertor : public TConvertOperator {
 public:
  TByteConvertor(const TCommonPixelFormat& source, const TCommonPixelFormat& destination);
  void COPYPIXELS(uint8_t* dst, const uint8_t* src, int32_t count) override;
  const TConvertByte& Plan() const { return Data; }

 private:
  TConvertByte Data;
};

// The bit converter's plan: per channel kind, a lookup table (shared between kinds with the same
// pair of widths) or the default value written when the source lacks that kind.
struct TBitConvert {
  TConvertFormat Src;
  TConvertFormat Dst;
  int32_t SrcBytes = 0;
  int32_t DstBytes = 0;
  std::array<int32_t, PK_COUNT> TableOffset{};
  std::array<uint32_t, PK_COUNT> DefValue{};
  std::vector<uint32_t> Table;
  // Widths of the kind's last channel on each side (0 when absent).
  std::array<int32_t, PK_COUNT> SrcWidth{};
  std::array<int32_t, PK_COUNT> DstWidth{};
};

class TBitConvertor : public TConvertOperator {
 public:
  TBitConvertor(const TCommonPixelFormat& source, const TCommonPixelFormat& destination);
  void COPYPIXELS(uint8_t* dst, const uint8_t* src, int32_t count) override;
  const TBitConvert& Plan() const { return Data; }

 private:
  TBitConvert Data;
};

// A grey or alpha byte written to every colour channel of an RGB or 16-bit destination.
class TAYtoRGBConvertor : public TConvertOperator {
 public:
  explicit TAYtoRGBConvertor(TPixelFormat* destination);
  void COPYPIXELS(uint8_t* dst, const uint8_t* src, int32_t count) override;

 private:
  enum class TTarget { Bytes3, RGB565, RGB555 } Target;
};

class TRGBToRGBA : public TConvertOperator {
 public:
  TRGBToRGBA();
  void COPYPIXELS(uint8_t* dst, const uint8_t* src, int32_t count) override;
};

class TRGBAToRGB : public TConvertOperator {
 public:
  TRGBAToRGB();
  void COPYPIXELS(uint8_t* dst, const uint8_t* src, int32_t count) override;
};

// The pairs below only move bytes, as the byte converter would, in vector loops: pictures take
// them on their way to the screen.

// 3-byte pixels to 4-byte pixels, first and third bytes swapped, alpha 255.
class TRGBToBGRA : public TConvertOperator {
 public:
  TRGBToBGRA();
  void COPYPIXELS(uint8_t* dst, const uint8_t* src, int32_t count) override;
};

// 3-byte pixels with the first and third bytes swapped.
class TRGBToBGR : public TConvertOperator {
 public:
  TRGBToBGR();
  void COPYPIXELS(uint8_t* dst, const uint8_t* src, int32_t count) override;
};

// 4-byte pixels with the first and third bytes swapped, alpha kept as it is.
class TRGBAToBGRA : public TConvertOperator {
 public:
  TRGBAToBGRA();
  void COPYPIXELS(uint8_t* dst, const uint8_t* src, int32_t count) override;
};

// A grey or alpha byte as the alpha of a 4-byte pixel whose colour channels, having no source,
// are 0.
class TAYtoAlphaConvertor : public TConvertOperator {
 public:
  TAYtoAlphaConvertor();
  void COPYPIXELS(uint8_t* dst, const uint8_t* src, int32_t count) override;
};

// Colour bytes times alpha divided by 256; alpha 0 gives all zeros, alpha 255 copies.
class TBGRAToPremulBGRA : public TConvertOperator {
 public:
  TBGRAToPremulBGRA();
  void COPYPIXELS(uint8_t* dst, const uint8_t* src, int32_t count) override;
};

// The two 16-bit special converters leave the widened low bits zero.
class TR5G6B5ToBGR8 : public TConvertOperator {
 public:
  TR5G6B5ToBGR8();
  void COPYPIXELS(uint8_t* dst, const uint8_t* src, int32_t count) override;
};

class TX1R5G5B5ToBGR8 : public TConvertOperator {
 public:
  TX1R5G5B5ToBGR8();
  void COPYPIXELS(uint8_t* dst, const uint8_t* src, int32_t count) override;
};

// The cached format for a string, made on first request; never nil.
TCommonPixelFormat* GETCOMMONPIXELFORMAT(std::string_view formatString);
TPixelFormat* GETSYSPIXELFORMAT(std::string_view formatString);
// The cached converter for the pair, made on first request; the cache keeps ownership. Nil only
// for a nil format.
TConvertOperator* GETCONVERTOPERATOR(TPixelFormat* destination, TPixelFormat* source);
TPixelConverter* GETSYSCONVERTER(TPixelFormat* destination, TPixelFormat* source);
// Puts converter under the pair's key, freeing one already there; the cache takes ownership.
void SETCONVERTOPERATOR(TPixelFormat* destination, TPixelFormat* source,
                        TConvertOperator* converter);
// Source name + "->" + destination name.
std::string GETCONVERTSTR(TPixelFormat* destination, TPixelFormat* source);
void INITDEFPIXELFORMATS();

namespace SysPixelFormat {
void InitUnit();
void DoneUnit();
}  // namespace SysPixelFormat

}  // namespace sp
