// The pixel format every bitmap carries, the converter between two formats, the shared formats
// and the two hooks through which they are looked up.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/core/Hooks.h"
#include "base/core/SysObj2.h"
#include "imaging/pixels/mvColorTypes.h"

namespace sp {

// Kinds of layout; parsing gives only ctColor, ctNoColor and ctColorAlpha.
enum TColorType : uint8_t {
  ctColor = 0,
  ctGray = 1,
  ctNoColor = 2,
  ctColorAlpha = 3,
  ctGrayAlpha = 4,
};

// Formats are shared and compared by identity: one format string gives one object.
class TPixelFormat : public TRefObject {
 public:
  std::string Name;
  TColorType ColorType = ctColor;
  // Some channel other than a filler is not a multiple of 8 bits wide.
  bool NonByteAligned = false;
  bool HasAlpha = false;
  bool Premultiplied = false;
  int32_t BytesPerPixel = 1;
  int32_t BitsPerPixel = 0;
};

// Turns runs of pixels of one format into another. dstIndex counts elements of the destination
// array, srcOffset bytes of the source; a run that does not fit either array converts nothing.
class TPixelConverter : public TRefObject {
 public:
  virtual void CONVERT(std::span<uint8_t> dst, std::span<const uint8_t> src, int32_t dstIndex,
                       int32_t srcOffset, int32_t count) = 0;
  virtual void CONVERTTOWORDS(std::span<uint16_t> dst, std::span<const uint8_t> src,
                              int32_t dstIndex, int32_t srcOffset, int32_t count) = 0;
  virtual void CONVERTTOFCOLOR(std::span<TFColor> dst, std::span<const uint8_t> src,
                               int32_t dstIndex, int32_t srcOffset, int32_t count) = 0;
  virtual void CONVERTTOFCOLORA(std::span<TFColorA> dst, std::span<const uint8_t> src,
                                int32_t dstIndex, int32_t srcOffset, int32_t count) = 0;
};

using TGetPixelFormatFunc = TPixelFormat* (*)(std::string_view formatString);
using TGetConverterFunc = TPixelConverter* (*)(TPixelFormat* destination, TPixelFormat* source);

// Hooks, filled by the pixel-format implementation's initialisation (base/core/Hooks.h).
extern THook<TGetPixelFormatFunc> GETPIXELFORMAT;
extern THook<TGetConverterFunc> GETCONVERTER;

// The shared formats, valid from start-up to shut-down; their users never free them.
extern TPixelFormat* PF_GRAY8;
extern TPixelFormat* PF_ALPHA8;
extern TPixelFormat* PF_BGR8;
extern TPixelFormat* PF_BGRA8;
extern TPixelFormat* PF_RGB8;
extern TPixelFormat* PF_RGBA8;
extern TPixelFormat* PF_RGB565;
extern TPixelFormat* PF_RGB555;
extern TPixelFormat* PF_BGRX8;
extern TPixelFormat* PF_PREMULBGRA8;
extern TPixelFormat* PF_PREMULRGBA8;

}  // namespace sp
