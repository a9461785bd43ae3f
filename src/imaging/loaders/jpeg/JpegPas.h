// The wrapper over libjpeg's decoder: the compressed file kept in memory, its header facts, and
// decoding at 1/1, 1/2, 1/4 or 1/8 scale into a DIB, with palette, progress and an error manager
// that never returns into the decoder.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/core/Types.h"
#include "base/core/wpExceptions.h"
#include "base/streams/mvStream.h"
#include "imaging/loaders/jpeg/FastDib.h"
#include "imaging/loaders/jpeg/JStream.h"

namespace sp {

// A fatal decoder error, raised after the decoder's frames have been left.
SP_DECLARE_EXCEPTION(EJpegError, TCommonException);

enum TPROGRESSSTAGE : uint8_t { psStarting = 0, psRunning = 1, psEnding = 2 };

using TJpegProgressEvent = std::function<void(TObject* sender, TPROGRESSSTAGE stage,
                                              uint8_t percent, bool redraw, const TRect& rect,
                                              const std::u16string& message)>;

// 0..3: decode at 1 / 2^n.
using TJPEGSCALE = uint8_t;

struct TJPEGSETTINGS {
  uint8_t Quality;
  uint8_t GrayscaleOutput;
  // 0 selects the fast decoding settings.
  uint8_t Performance;
  // 0: 24 bits a pixel; 1: 8-bit palette.
  uint8_t PixelFormat;
  uint8_t ProgressiveDisplay;
  uint8_t MultipleScans;
  TJPEGSCALE Scale;
  uint8_t Smoothing;
};
inline constexpr TJPEGSETTINGS JPEGDEFAULTS{90, 0, 0, 0, 0, 0, 0, 1};

class TJPEGData : public TRefObject {
 public:
  std::unique_ptr<TJStream> Data;
  int32_t Width = 0;
  int32_t Height = 0;
  bool Grayscale = false;
};

struct TJPEGCONTEXT;

class TJpegLoader : public TRefObject {
 public:
  TJpegLoader();

  // Reads up to maxCount bytes of the stream and the header they start with; raises EJpegError
  // when the header cannot be read.
  void LOADFROMSTREAM(TStream* stream, int64_t maxCount);
  TSize GETSIZE() const;
  // The picture at 1 / 2^scale; 24-bit R, G, B rows, or 8-bit indices or grey. Raises EJpegError
  // when decoding fails.
  TDibBitmap* GETBITMAP(TJPEGSCALE scale);
  void PROGRESS(TPROGRESSSTAGE stage, uint8_t percent, bool redraw, const TRect& rect,
                const std::u16string& message);
  void NEWIMAGE();

  TJPEGData* Image() const { return CurrentImage; }

  TJPEGSETTINGS Settings = JPEGDEFAULTS;
  std::array<std::array<uint8_t, 3>, 256> Palette{};
  int32_t PaletteCount = 0;
  TJpegProgressEvent OnProgress;

 protected:
  void DISPOSE() override;

 private:
  TJPEGData* CurrentImage = nullptr;
};

}  // namespace sp
