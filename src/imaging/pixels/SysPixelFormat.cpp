/*
 * Turns format strings into pixel layouts and hands out converters that rewrite runs of pixels
 * from one layout to another. Formats and converters sit in one cache, keyed by text and guarded
 * by gCacheLock. A request for a pair returns the cached converter or builds one: a plain copy for
 * the same format, a byte shuffle when the colour and alpha channels on both sides are whole
 * bytes, a bit-field conversion otherwise. The CONVERT entry points check bounds, then pass raw
 * pointers to COPYPIXELS. InitUnit must run before the first request, and DoneUnit takes the cache
 * away again.
 */
#include "imaging/pixels/SysPixelFormat.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "imaging/pixels/PixelKernels.h"

namespace sp {

// Both hooks start as null, are set by InitUnit and go back to null in DoneUnit.
constinit THook<TGetPixelFormatFunc> GETPIXELFORMAT = nullptr;
constinit THook<TGetConverterFunc> GETCONVERTER = nullptr;

// Borrowed pointers into PIXELCACHE->Formats: INITDEFPIXELFORMATS fills them, and DoneUnit clears
// them before it deletes the cache.
TPixelFormat* PF_GRAY8 = nullptr;
TPixelFormat* PF_ALPHA8 = nullptr;
TPixelFormat* PF_BGR8 = nullptr;
TPixelFormat* PF_BGRA8 = nullptr;
TPixelFormat* PF_RGB8 = nullptr;
TPixelFormat* PF_RGBA8 = nullptr;
TPixelFormat* PF_RGB565 = nullptr;
TPixelFormat* PF_RGB555 = nullptr;
TPixelFormat* PF_BGRX8 = nullptr;
TPixelFormat* PF_PREMULBGRA8 = nullptr;
TPixelFormat* PF_PREMULRGBA8 = nullptr;

namespace {

// No real channel is wider; the cap keeps widths and their sums in range for any string.
constexpr int32_t kMaxChannelBits = 64;
// Source channels up to this width convert through a table of 2^width entries.
constexpr int32_t kMaxTableBits = 16;

// Formats and converters live in separate maps: a format string may itself contain "->", and
// must never find a converter.
struct TPixelCache {
  std::unordered_map<std::string, TRef<TCommonPixelFormat>> Formats;
  std::unordered_map<std::string, TRef<TConvertOperator>> Converters;
};

// Read and written only with gCacheLock held. Null before InitUnit and after DoneUnit, which the
// SP_ASSERT tests in the public functions look for.
TPixelCache* PIXELCACHE = nullptr;
// Loader and engine threads both ask for converters of new pairs.
std::mutex gCacheLock;

// Both cases of a letter give the same kind, so strings that differ only in case describe the same
// channels yet remain different cache keys.
uint8_t KindOfLetter(char c) {
  switch (c) {
    case 'A':
    case 'a':
    case 'Y':
    case 'y':
      return PK_ALPHA;
    case 'B':
    case 'b':
      return PK_BLUE;
    case 'G':
    case 'g':
      return PK_GREEN;
    case 'R':
    case 'r':
      return PK_RED;
    default:
      return PK_FILLER;
  }
}

// strchr also matches the terminating zero of the letter list, hence the extra test of c.
bool IsChannelLetter(char c) { return std::strchr("ABGRXYabgrxy", c) != nullptr && c != 0; }

// Byte offset of every channel within a pixel, for the byte converter.
std::vector<int32_t> ChannelByteOffsets(const TConvertFormat& format) {
  // A8R8G8B8 gives 0, 1, 2, 3 for B, G, R, A. Filler widths count too, or the channels above them
  // would be misplaced.
  std::vector<int32_t> offsets;
  int32_t bits = 0;
  for (int32_t i = 0; i < format.Count; ++i) {
    offsets.push_back(bits / 8);
    bits += format.Channels[i].Bits;
  }
  return offsets;
}

// Index of the last channel of each kind, -1 when absent.
std::array<int32_t, PK_COUNT> LastChannelOfKind(const TConvertFormat& format) {
  std::array<int32_t, PK_COUNT> last;
  last.fill(-1);
  // Channels is in reverse string order, so of two channels of one kind the one written first in
  // the string wins.
  for (int32_t i = 0; i < format.Count; ++i) last[format.Channels[i].Kind] = i;
  return last;
}

// Shifting a 64-bit value by 64 is undefined, so full width returns the value unmasked. Width 0
// gives 0.
uint64_t LowBits(uint64_t value, int32_t width) {
  return width >= 64 ? value : value & ((uint64_t(1) << width) - 1);
}

// One widened or narrowed sample: narrowing drops low bits, widening fills them with ones.
uint64_t ScaleSample(uint64_t sample, int32_t srcWidth, int32_t dstWidth) {
  // Without this test the widening below would lift black: 0 taken from 5 to 8 bits would become
  // 7.
  if (sample == 0) return 0;
  int32_t d = dstWidth - srcWidth;
  if (d == 0) return sample;
  // From 8 to 5 bits, 255 gives 31 and 7 gives 0.
  if (d < 0) return -d >= 64 ? 0 : sample >> -d;
  // From 5 to 8 bits, 1 gives (1 << 3) | 7 = 15 and 31 gives 255, so full intensity stays full.
  return LowBits((sample << d) | ((uint64_t(1) << d) - 1), dstWidth);
}

// Each destination channel lands in exactly one of the two lists, mapped or default. For R8G8B8 to
// A8B8G8R8, SrcIndex is {2, 1, 0}, DstIndex {0, 1, 2}, DefIndex {3} and DefValue {255}.
TConvertByte INITBYTECONVERT(const TCommonPixelFormat& source,
                             const TCommonPixelFormat& destination) {
  TConvertByte plan;
  auto lastSource = LastChannelOfKind(source.Format);
  auto srcOffsets = ChannelByteOffsets(source.Format);
  auto dstOffsets = ChannelByteOffsets(destination.Format);
  for (int32_t j = 0; j < destination.Format.Count; ++j) {
    uint8_t kind = destination.Format.Channels[j].Kind;
    // A filler takes no data even when the source has a filler too; it is written as 0.
    int32_t i = kind == PK_FILLER ? -1 : lastSource[kind];
    if (i >= 0) {
      plan.SrcIndex.push_back(srcOffsets[i]);
      plan.DstIndex.push_back(dstOffsets[j]);
    } else {
      plan.DefIndex.push_back(dstOffsets[j]);
      plan.DefValue.push_back(kind == PK_ALPHA ? 255 : 0);
    }
  }
  plan.MapCount = int32_t(plan.SrcIndex.size());
  plan.DefCount = int32_t(plan.DefIndex.size());
  plan.SrcStep = source.BytesPerPixel;
  plan.DstStep = destination.BytesPerPixel;
  return plan;
}

// Table contents depend on nothing but the two widths, so kinds with equal pairs can share one
// table.
bool ISSAMECONVERTION(const TBitConvert& plan, int kindA, int kindB) {
  return plan.SrcWidth[kindA] == plan.SrcWidth[kindB] &&
         plan.DstWidth[kindA] == plan.DstWidth[kindB];
}

// Writes the table at offset and returns its entry count, by which the caller moves its end mark.
// Doubling from 256 entries keeps the tables already written.
int32_t SETCONVERTTABLE(TBitConvert& plan, int32_t srcWidth, int32_t dstWidth, int32_t offset) {
  int32_t n = 1 << srcWidth;
  if (plan.Table.empty()) plan.Table.resize(256);
  while (size_t(offset) + n > plan.Table.size()) plan.Table.resize(plan.Table.size() * 2);
  for (int32_t i = 0; i < n; ++i)
    plan.Table[offset + i] = uint32_t(ScaleSample(uint64_t(i), srcWidth, dstWidth));
  return n;
}

// For B5G6R5 to R8G8B8, red gets 32 entries at offset 0, green 64 entries at offset 32, blue
// shares red's table, and end stops at 96.
TBitConvert INITCONVERTDATA(const TCommonPixelFormat& source,
                            const TCommonPixelFormat& destination) {
  TBitConvert plan;
  plan.Src = source.Format;
  plan.Dst = destination.Format;
  plan.SrcBytes = source.BitsPerPixel / 8;
  plan.DstBytes = destination.BitsPerPixel / 8;
  // The last channel of a kind sets its width. CONVERTSCANLINE overwrites samples in the same
  // order, which keeps a sample and its width in step.
  for (const TPixValue& c : plan.Src.Channels) plan.SrcWidth[c.Kind] = c.Bits;
  for (const TPixValue& c : plan.Dst.Channels) plan.DstWidth[c.Kind] = c.Bits;
  plan.DefValue = {0, 0, 0, 0, 255};
  // Offset 0 is a valid table, so -1 marks a kind that has none.
  plan.TableOffset.fill(-1);
  int32_t end = 0;
  for (int kind = PK_RED; kind <= PK_ALPHA; ++kind) {
    int32_t sw = plan.SrcWidth[kind], dw = plan.DstWidth[kind];
    if (sw <= 0 || dw <= 0) {
      // Cuts the 8-bit default to a narrower channel: alpha 255 becomes 15 at 4 bits and 1 at 1
      // bit.
      plan.DefValue[kind] = dw >= 8 ? plan.DefValue[kind] : plan.DefValue[kind] >> (8 - dw);
      continue;
    }
    // Wider sources are scaled per pixel: their table would not fit.
    if (sw > kMaxTableBits) continue;
    for (int earlier = PK_RED; earlier < kind; ++earlier)
      if (plan.TableOffset[earlier] >= 0 && ISSAMECONVERTION(plan, earlier, kind))
        plan.TableOffset[kind] = plan.TableOffset[earlier];
    if (plan.TableOffset[kind] >= 0) continue;
    plan.TableOffset[kind] = end;
    end += SETCONVERTTABLE(plan, sw, dw, end);
  }
  return plan;
}

// Starting at the top byte leaves p[0] in the low bits on a host of either byte order. Bytes past
// the eighth are not read, as the value has no room for them.
uint64_t ReadLittleEndian(const uint8_t* p, int32_t bytes) {
  uint64_t v = 0;
  for (int32_t b = std::min(bytes, 8) - 1; b >= 0; --b) v = (v << 8) | p[b];
  return v;
}

// Unlike the reader, this touches the bytes past the eighth and sets them to 0.
void WriteLittleEndian(uint8_t* p, int32_t bytes, uint64_t v) {
  for (int32_t b = 0; b < bytes; ++b) {
    p[b] = b < 8 ? uint8_t(v) : 0;
    v = b < 8 ? v >> 8 : 0;
  }
}

// Unpacks each pixel into one sample per kind, then packs the destination from those. Both loops
// rely on Channels running from the low bits up.
void CONVERTSCANLINE(const TBitConvert& plan, uint8_t* dst, const uint8_t* src, int32_t count) {
  // Left uninitialised: an entry is read below only when its table offset or source width shows
  // that the source has the kind, and then the first loop has filled it.
  uint64_t samples[PK_COUNT];
  for (int32_t p = 0; p < count; ++p) {
    uint64_t value = ReadLittleEndian(src + size_t(p) * plan.SrcBytes, plan.SrcBytes);
    for (const TPixValue& c : plan.Src.Channels) {
      // The mask keeps the sample below 2^Bits, and so keeps the table index below in range.
      samples[c.Kind] = LowBits(value, c.Bits);
      value = c.Bits >= 64 ? 0 : value >> c.Bits;
    }
    uint64_t out = 0;
    int32_t shift = 0;
    for (const TPixValue& c : plan.Dst.Channels) {
      uint64_t v = 0;
      if (c.Kind == PK_FILLER) {
        v = 0;
      } else if (plan.TableOffset[c.Kind] >= 0) {
        v = plan.Table[plan.TableOffset[c.Kind] + samples[c.Kind]];
      } else if (plan.SrcWidth[c.Kind] > 0 && plan.DstWidth[c.Kind] > 0) {
        // Reached by source channels wider than kMaxTableBits, which have no table.
        v = ScaleSample(samples[c.Kind], plan.SrcWidth[c.Kind], plan.DstWidth[c.Kind]);
      } else {
        v = plan.DefValue[c.Kind];
      }
      // A shift of 64 or more is undefined, so channels starting there are dropped and
      // WriteLittleEndian writes zeros for their bytes.
      if (shift < 64) out |= v << shift;
      shift += c.Bits;
    }
    WriteLittleEndian(dst + size_t(p) * plan.DstBytes, plan.DstBytes, out);
  }
}

// The parameters put the destination first, the text puts it last. Using names rather than layouts
// gives A8R8G8B8 and A8r8g8b8 separate converters.
std::string ConvertKey(const TPixelFormat& destination, const TPixelFormat& source) {
  return source.Name + "->" + destination.Name;
}

// Both formats must be TCommonPixelFormat objects, as the casts are unchecked. Comparing pointers
// is enough to detect the same format because the cache holds one object per name.
TConvertOperator* MakeConverter(TPixelFormat* destination, TPixelFormat* source) {
  if (destination == source) return new TDirectConvertor(source->BytesPerPixel);
  auto* src = static_cast<TCommonPixelFormat*>(source);
  auto* dst = static_cast<TCommonPixelFormat*>(destination);
  // One side with a partial-byte channel is enough to need the bit converter, since the byte plan
  // can address whole bytes only.
  if (!src->NonByteAligned && !dst->NonByteAligned) return new TByteConvertor(*src, *dst);
  return new TBitConvertor(*src, *dst);
}

// The caller must hold gCacheLock and have checked PIXELCACHE. SETFORMAT makes Name equal to
// formatString, so the next request for the same text finds this entry.
TCommonPixelFormat* FormatLocked(std::string_view formatString) {
  auto& formats = PIXELCACHE->Formats;
  auto found = formats.find(std::string(formatString));
  if (found != formats.end()) return found->second.get();
  auto* format = new TCommonPixelFormat;
  format->SETFORMAT(formatString);
  formats.emplace(format->Name, TRef<TCommonPixelFormat>(format));
  return format;
}

// The caller must hold gCacheLock. Assigning by key replaces an existing entry, whereas the
// emplace in GETCONVERTOPERATOR would keep it.
void SetConverterLocked(TPixelFormat* destination, TPixelFormat* source,
                        TConvertOperator* converter) {
  PIXELCACHE->Converters[ConvertKey(*destination, *source)] = TRef<TConvertOperator>(converter);
}

// Run this after INITDEFPIXELFORMATS, whose pointers it uses, and without gCacheLock, which the
// functions called here take themselves. Entries made here are found by key before MakeConverter
// is tried.
void RegisterSpecialConverters() {
  TPixelFormat* alpha = GETCOMMONPIXELFORMAT("A8");
  TPixelFormat* gray = GETCOMMONPIXELFORMAT("Y8");
  // Grey is parsed as alpha, so a generic converter would find no source for the colours and write
  // 0 to them.
  for (TPixelFormat* source : {alpha, gray})
    for (TPixelFormat* target : {PF_RGB8, PF_BGR8, PF_RGB565, PF_RGB555})
      SETCONVERTOPERATOR(target, source, new TAYtoRGBConvertor(target));
  // The colour bytes keep their order within each of these pairs, so one class serves both RGB and
  // BGR.
  SETCONVERTOPERATOR(PF_RGBA8, PF_RGB8, new TRGBToRGBA);
  SETCONVERTOPERATOR(PF_BGRA8, PF_BGR8, new TRGBToRGBA);
  SETCONVERTOPERATOR(PF_RGB8, PF_RGBA8, new TRGBAToRGB);
  SETCONVERTOPERATOR(PF_BGR8, PF_BGRA8, new TRGBAToRGB);
  // This string puts blue in the low bits, so it is not PF_RGB565, whose string B5G6R5 puts red
  // there.
  SETCONVERTOPERATOR(PF_BGR8, GETCOMMONPIXELFORMAT("R5G6B5"), new TR5G6B5ToBGR8);
  SETCONVERTOPERATOR(PF_BGR8, GETCOMMONPIXELFORMAT("X1R5G5B5"), new TX1R5G5B5ToBGR8);
  // The source has no alpha to multiply by, so the premultiplied targets use the same class as the
  // straight ones.
  SETCONVERTOPERATOR(PF_PREMULBGRA8, PF_BGR8, new TRGBToRGBA);
  SETCONVERTOPERATOR(PF_PREMULRGBA8, PF_RGB8, new TRGBToRGBA);
  SETCONVERTOPERATOR(PF_PREMULBGRA8, PF_BGRA8, new TBGRAToPremulBGRA);
  SETCONVERTOPERATOR(PF_PREMULRGBA8, PF_RGBA8, new TBGRAToPremulBGRA);
}

}  // namespace

bool STRTOCONVERT(std::string_view formatString, TConvertFormat& format) {
  // A channel is stored when its digits end, so a letter without digits is lost: "AR8" gives R8
  // alone. Digits with no letter before them make a filler.
  std::vector<TPixValue> channels;
  TPixValue building;
  bool inDigits = false;
  for (char c : formatString) {
    if (c >= '0' && c <= '9') {
      if (!inDigits) building.Bits = 0;
      // Capping at each digit keeps a long number from overflowing: 999 goes 9, then 64, then 64
      // again.
      building.Bits = std::min(kMaxChannelBits, building.Bits * 10 + (c - '0'));
      inDigits = true;
      continue;
    }
    if (inDigits) {
      channels.push_back(building);
      building = {};
      inDigits = false;
    }
    if (IsChannelLetter(c)) building.Kind = KindOfLetter(c);
  }
  // No character follows the last channel to close it, so it is stored here.
  if (inDigits) channels.push_back(building);
  // The string runs from the high bits down and Channels from the low bits up: R5G6B5 becomes B5,
  // G6, R5.
  std::reverse(channels.begin(), channels.end());
  format.Count = int32_t(channels.size());
  format.Channels = std::move(channels);
  return true;
}

// Derives the other fields from the parsed channels. It also clears Premultiplied, so that flag
// has to be set afterwards.
void TCommonPixelFormat::SETFORMAT(std::string_view formatString) {
  Name = std::string(formatString);
  STRTOCONVERT(formatString, Format);
  bool hasColor = false, hasAlpha = false;
  BitsPerPixel = 0;
  NonByteAligned = false;
  for (const TPixValue& c : Format.Channels) {
    BitsPerPixel += c.Bits;
    // Fillers add to the pixel size but carry no data, so their width does not call for the bit
    // converter.
    if (c.Kind == PK_FILLER) continue;
    if (c.Kind == PK_ALPHA)
      hasAlpha = true;
    else
      hasColor = true;
    if (c.Bits % 8 != 0) NonByteAligned = true;
  }
  // Y8 ends up as ctNoColor with HasAlpha true, because grey is held as alpha.
  ColorType = !hasColor ? ctNoColor : hasAlpha ? ctColorAlpha : ctColor;
  HasAlpha = hasAlpha;
  // Rounds up to whole bytes: 16 bits give 2 and 17 give 3. A string without channels still gets
  // 1.
  BytesPerPixel = std::max(1, (BitsPerPixel - 1) / 8 + 1);
  Premultiplied = false;
}

TConvertOperator::TConvertOperator(int32_t srcPixelBytes, int32_t dstPixelBytes)
    : SrcBytesPerPixel(srcPixelBytes), DstBytesPerPixel(dstPixelBytes) {}

// dstStart and srcOffset are in bytes, count is in pixels. Nothing is written unless the whole run
// fits on both sides.
void TConvertOperator::ConvertChecked(uint8_t* dst, size_t dstBytes, size_t dstStart,
                                      std::span<const uint8_t> src, int32_t srcOffset,
                                      int32_t count) {
  // An empty run is accepted whatever the offsets are.
  if (count == 0) return;
  // The order matters: count is known to be positive before it is cast to unsigned, and each start
  // is compared with its size before the subtraction, which could otherwise wrap.
  bool fits = count > 0 && srcOffset >= 0 && dstStart <= dstBytes &&
              uint64_t(count) * DstBytesPerPixel <= dstBytes - dstStart &&
              uint64_t(srcOffset) <= src.size() &&
              uint64_t(count) * SrcBytesPerPixel <= src.size() - size_t(srcOffset);
  if (!SP_ASSERT(fits, ClassName() + ".Convert - Out of Bounds")) return;
  COPYPIXELS(dst + dstStart, src.data() + srcOffset, count);
}

// dstIndex counts bytes here; the three variants below count elements of their own span. srcOffset
// is in bytes in all four.
void TConvertOperator::CONVERT(std::span<uint8_t> dst, std::span<const uint8_t> src,
                               int32_t dstIndex, int32_t srcOffset, int32_t count) {
  // Tested before the cast to size_t, which would turn -1 into a huge value.
  if (!SP_ASSERT(dstIndex >= 0, ClassName() + ".Convert - Out of Bounds")) return;
  ConvertChecked(dst.data(), dst.size_bytes(), size_t(dstIndex), src, srcOffset, count);
}

void TConvertOperator::CONVERTTOWORDS(std::span<uint16_t> dst, std::span<const uint8_t> src,
                                      int32_t dstIndex, int32_t srcOffset, int32_t count) {
  if (!SP_ASSERT(dstIndex >= 0, ClassName() + ".Convert - Out of Bounds")) return;
  // Element 10 of a word span starts at byte 20.
  ConvertChecked(reinterpret_cast<uint8_t*>(dst.data()), dst.size_bytes(),
                 size_t(dstIndex) * sizeof(uint16_t), src, srcOffset, count);
}

void TConvertOperator::CONVERTTOFCOLOR(std::span<TFColor> dst, std::span<const uint8_t> src,
                                       int32_t dstIndex, int32_t srcOffset, int32_t count) {
  if (!SP_ASSERT(dstIndex >= 0, ClassName() + ".Convert - Out of Bounds")) return;
  // The bounds check goes by the converter's own destination pixel size, not by sizeof(TFColor),
  // which serves only to place the start.
  ConvertChecked(reinterpret_cast<uint8_t*>(dst.data()), dst.size_bytes(),
                 size_t(dstIndex) * sizeof(TFColor), src, srcOffset, count);
}

void TConvertOperator::CONVERTTOFCOLORA(std::span<TFColorA> dst, std::span<const uint8_t> src,
                                        int32_t dstIndex, int32_t srcOffset, int32_t count) {
  if (!SP_ASSERT(dstIndex >= 0, ClassName() + ".Convert - Out of Bounds")) return;
  ConvertChecked(reinterpret_cast<uint8_t*>(dst.data()), dst.size_bytes(),
                 size_t(dstIndex) * sizeof(TFColorA), src, srcOffset, count);
}

TDirectConvertor::TDirectConvertor(int32_t bytesPerPixel)
    : TConvertOperator(bytesPerPixel, bytesPerPixel) {}

void TDirectConvertor::COPYPIXELS(uint8_t* dst, const uint8_t* src, int32_t count) {
  // memmove allows the source and destination runs to overlap.
  std::memmove(dst, src, size_t(count) * SrcPixelBytes());
}

TByteConvertor::TByteConvertor(const TCommonPixelFormat& source,
                               const TCommonPixelFormat& destination)
    : TConvertOperator(source.BytesPerPixel, destination.BytesPerPixel),
      Data(INITBYTECONVERT(source, destination)) {}

void TByteConvertor::COPYPIXELS(uint8_t* dst, const uint8_t* src, int32_t count) {
  for (int32_t p = 0; p < count; ++p) {
    for (int32_t k = 0; k < Data.MapCount; ++k) dst[Data.DstIndex[k]] = src[Data.SrcIndex[k]];
    for (int32_t k = 0; k < Data.DefCount; ++k) dst[Data.DefIndex[k]] = Data.DefValue[k];
    src += Data.SrcStep;
    dst += Data.DstStep;
  }
}

TBitConvertor::TBitConvertor(const TCommonPixelFormat& source,
                             const TCommonPixelFormat& destination)
    : TConvertOperator(source.BytesPerPixel, destination.BytesPerPixel),
      Data(INITCONVERTDATA(source, destination)) {}

void TBitConvertor::COPYPIXELS(uint8_t* dst, const uint8_t* src, int32_t count) {
  CONVERTSCANLINE(Data, dst, src, count);
}

// The target is recognised by comparing with the shared pointers, so they must be set first. Any
// destination other than those two is written as three bytes per pixel.
TAYtoRGBConvertor::TAYtoRGBConvertor(TPixelFormat* destination)
    : TConvertOperator(1, destination->BytesPerPixel),
      Target(destination == PF_RGB565   ? TTarget::RGB565
             : destination == PF_RGB555 ? TTarget::RGB555
                                        : TTarget::Bytes3) {}

void TAYtoRGBConvertor::COPYPIXELS(uint8_t* dst, const uint8_t* src, int32_t count) {
  for (int32_t p = 0; p < count; ++p) {
    uint32_t v = src[p];
    if (Target == TTarget::Bytes3) {
      dst[3 * p] = dst[3 * p + 1] = dst[3 * p + 2] = uint8_t(v);
      continue;
    }
    // For v = 200 the 5-bit value is 25 and the 6-bit value 50. RGB565 gives 25 + 1600 + 51200 =
    // 52825; RGB555 leaves its filler in bit 0 clear and gives 50 + 1600 + 51200 = 52850.
    uint16_t word = Target == TTarget::RGB565
                        ? uint16_t((v >> 3) | ((v >> 2) << 5) | ((v >> 3) << 11))
                        : uint16_t(((v >> 3) << 1) | ((v >> 3) << 6) | ((v >> 3) << 11));
    // dst is a byte pointer that may be unaligned for a 16-bit store, hence the memcpy.
    std::memcpy(dst + 2 * p, &word, 2);
  }
}

TRGBToRGBA::TRGBToRGBA() : TConvertOperator(3, 4) {}

void TRGBToRGBA::COPYPIXELS(uint8_t* dst, const uint8_t* src, int32_t count) {
  PixelKernels::RGBToRGBA(dst, src, size_t(count));
}

TRGBAToRGB::TRGBAToRGB() : TConvertOperator(4, 3) {}

void TRGBAToRGB::COPYPIXELS(uint8_t* dst, const uint8_t* src, int32_t count) {
  PixelKernels::RGBAToRGB(dst, src, size_t(count));
}

// Registered for both the BGRA and RGBA pairs, as alpha is byte 3 in either layout.
TBGRAToPremulBGRA::TBGRAToPremulBGRA() : TConvertOperator(4, 4) {}

void TBGRAToPremulBGRA::COPYPIXELS(uint8_t* dst, const uint8_t* src, int32_t count) {
  PixelKernels::PremulShift8(dst, src, size_t(count));
}

TR5G6B5ToBGR8::TR5G6B5ToBGR8() : TConvertOperator(2, 3) {}

void TR5G6B5ToBGR8::COPYPIXELS(uint8_t* dst, const uint8_t* src, int32_t count) {
  for (int32_t p = 0; p < count; ++p) {
    uint32_t v = src[2 * p] | (uint32_t(src[2 * p + 1]) << 8);
    // 0xFFFF gives 248, 252, 248, where the generic bit converter would reach 255.
    dst[3 * p] = uint8_t((v & 31) << 3);
    dst[3 * p + 1] = uint8_t(((v >> 5) & 63) << 2);
    dst[3 * p + 2] = uint8_t(((v >> 11) & 31) << 3);
  }
}

TX1R5G5B5ToBGR8::TX1R5G5B5ToBGR8() : TConvertOperator(2, 3) {}

void TX1R5G5B5ToBGR8::COPYPIXELS(uint8_t* dst, const uint8_t* src, int32_t count) {
  for (int32_t p = 0; p < count; ++p) {
    // Bit 15 is the filler and is not used: 0x7C00 gives red 248 and 0 for the other two.
    uint32_t v = src[2 * p] | (uint32_t(src[2 * p + 1]) << 8);
    dst[3 * p] = uint8_t((v & 31) << 3);
    dst[3 * p + 1] = uint8_t(((v >> 5) & 31) << 3);
    dst[3 * p + 2] = uint8_t(((v >> 10) & 31) << 3);
  }
}

TCommonPixelFormat* GETCOMMONPIXELFORMAT(std::string_view formatString) {
  // Locked before the null test, because DoneUnit clears PIXELCACHE under the same lock.
  std::lock_guard<std::mutex> hold(gCacheLock);
  if (!SP_ASSERT(PIXELCACHE != nullptr, "")) return nullptr;
  return FormatLocked(formatString);
}

TPixelFormat* GETSYSPIXELFORMAT(std::string_view formatString) {
  return GETCOMMONPIXELFORMAT(formatString);
}

std::string GETCONVERTSTR(TPixelFormat* destination, TPixelFormat* source) {
  if (!SP_ASSERT(destination && source, "")) return {};
  return ConvertKey(*destination, *source);
}

TConvertOperator* GETCONVERTOPERATOR(TPixelFormat* destination, TPixelFormat* source) {
  if (!SP_ASSERT(destination && source, "")) return nullptr;
  std::lock_guard<std::mutex> hold(gCacheLock);
  if (!SP_ASSERT(PIXELCACHE != nullptr, "")) return nullptr;
  auto& converters = PIXELCACHE->Converters;
  std::string key = ConvertKey(*destination, *source);
  auto found = converters.find(key);
  if (found != converters.end()) return found->second.get();
  // Built under the lock, so two threads asking for the same new pair get one converter; other
  // requests wait meanwhile.
  TConvertOperator* converter = MakeConverter(destination, source);
  converters.emplace(std::move(key), TRef<TConvertOperator>(converter));
  return converter;
}

TPixelConverter* GETSYSCONVERTER(TPixelFormat* destination, TPixelFormat* source) {
  return GETCONVERTOPERATOR(destination, source);
}

// Ownership passes with the call. The failing paths free the converter as well, so a caller can
// pass a new object directly and must not free it afterwards.
void SETCONVERTOPERATOR(TPixelFormat* destination, TPixelFormat* source,
                        TConvertOperator* converter) {
  if (!SP_ASSERT(destination && source && converter, "")) {
    Free(converter);
    return;
  }
  std::lock_guard<std::mutex> hold(gCacheLock);
  if (!SP_ASSERT(PIXELCACHE != nullptr, "")) {
    Free(converter);
    return;
  }
  SetConverterLocked(destination, source, converter);
}

void INITDEFPIXELFORMATS() {
  PF_GRAY8 = GETCOMMONPIXELFORMAT("Y8");
  PF_ALPHA8 = GETCOMMONPIXELFORMAT("A8");
  PF_BGR8 = GETCOMMONPIXELFORMAT("R8G8B8");
  PF_BGRA8 = GETCOMMONPIXELFORMAT("A8R8G8B8");
  PF_RGB8 = GETCOMMONPIXELFORMAT("B8G8R8");
  PF_RGBA8 = GETCOMMONPIXELFORMAT("A8B8G8R8");
  PF_RGB565 = GETCOMMONPIXELFORMAT("B5G6R5");
  PF_RGB555 = GETCOMMONPIXELFORMAT("B5G5R5X1");
  PF_BGRX8 = GETCOMMONPIXELFORMAT("X8B8G8R8");
  // The lower-case letters parse to the same channels as A8R8G8B8 but make a separate cache entry.
  // With the same text, the flag set below would also mark the straight format.
  PF_PREMULBGRA8 = GETCOMMONPIXELFORMAT("A8r8g8b8");
  PF_PREMULRGBA8 = GETCOMMONPIXELFORMAT("A8b8g8r8");
  PF_PREMULBGRA8->Premultiplied = true;
  PF_PREMULRGBA8->Premultiplied = true;
}

namespace SysPixelFormat {

void InitUnit() {
  {
    // The lock is released before the calls below, which take it again: std::mutex is not
    // recursive.
    std::lock_guard<std::mutex> hold(gCacheLock);
    PIXELCACHE = new TPixelCache;
  }
  GETPIXELFORMAT = GETSYSPIXELFORMAT;
  INITDEFPIXELFORMATS();
  RegisterSpecialConverters();
  // Published last, so a caller coming through the hook finds the special converters in place.
  GETCONVERTER = GETSYSCONVERTER;
}

// Clears the hooks first, so requests stop arriving through them, then the shared pointers, and
// only then detaches and deletes the cache that owns the formats.
void DoneUnit() {
  GETCONVERTER = nullptr;
  GETPIXELFORMAT = nullptr;
  for (TPixelFormat** shared :
       {&PF_GRAY8, &PF_ALPHA8, &PF_BGR8, &PF_BGRA8, &PF_RGB8, &PF_RGBA8, &PF_RGB565, &PF_RGB555,
        &PF_BGRX8, &PF_PREMULBGRA8, &PF_PREMULRGBA8})
    *shared = nullptr;
  TPixelCache* cache;
  {
    // Only the detaching needs the lock. The deletion runs outside it, and a later request meets
    // the null test instead of a half-destroyed cache.
    std::lock_guard<std::mutex> hold(gCacheLock);
    cache = std::exchange(PIXELCACHE, nullptr);
  }
  delete cache;
}

}  // namespace SysPixelFormat
}  // namespace sp
