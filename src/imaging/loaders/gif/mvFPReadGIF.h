// The GIF decoder (87a and 89a): the first image as a still picture, then one image after
// another for animations, with each image's placement, disposal and delay.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "base/streams/mvStream.h"
#include "imaging/bitmaps/mvBitmap.h"

namespace sp {

// The largest image the decoder makes: the size of the frame atlas.
inline constexpr int64_t GIFMAXFRAMEPIXELS = 26214400;

class TFPPalette {
 public:
  void CLEAR() { Entries.clear(); }
  void ADD(TFColorA c) { Entries.push_back(c); }
  void SETCOUNT(int32_t n) { Entries.resize(size_t(n)); }
  int32_t COUNT() const { return int32_t(Entries.size()); }
  std::vector<TFColorA> Entries;
};

// Reports the share of the stream read.
class TFPCustomImageReader : public TRefObject {
 public:
  std::function<void(float fraction)> OnProgress;

 protected:
  virtual void PROGRESS(TStream* stream);
};

struct TGifScreen {
  uint16_t Width = 0;
  uint16_t Height = 0;
  uint8_t Packed = 0;
  uint8_t Background = 0;
  uint8_t Aspect = 0;
};

// One image's descriptor and the graphic control values that preceded it.
struct TGifFrameInfo {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  bool Interlaced = false;
  bool HasGraphicControl = false;
  int32_t Disposal = 0;
  bool Transparent = false;
  uint8_t TransparentIndex = 0;
  // Hundredths of a second.
  int32_t Delay = 0;
};

class TFPReaderGif : public TFPCustomImageReader {
 public:
  // True when the stream starts with "GIF87a" or "GIF89a"; the position is kept.
  virtual bool INTERNALCHECK(TStream* stream);
  // The first image as a PF_BGRA8 bitmap of its own size, or nil. Pixels whose data is missing
  // stay transparent; an image without a single decoded row is nil. The stream is left before
  // the next image introducer or the trailer.
  virtual TDirectBitmap* INTERNALREAD(TStream* stream);
  // The next image, or nil at the trailer or when it cannot be read.
  TDirectBitmap* INTERNALREADNEXT(TStream* stream);
  // Passes over the next image without decoding it; false at the trailer or on bad data.
  bool INTERNALREADNEXT2(TStream* stream);
  // Only the header and the global palette, for a reader that walks the images itself.
  bool INTERNALREADHEADER(TStream* stream);
  // The image whose blocks (extensions included) start at position, decoded with only the
  // graphic control found there; nil like INTERNALREADNEXT. Nothing after it is read.
  TDirectBitmap* READIMAGEAT(TStream* stream, int64_t position);

  const TGifScreen& Screen() const { return Header; }
  // The image read last.
  const TGifFrameInfo& Frame() const { return Current; }
  // Rows of the image read last that its data filled.
  int32_t RowsDecoded() const { return DecodedRows; }
  bool Animated = false;
  // 0 plays for ever.
  int32_t LoopCount = 1;
  // The file has a loop block: LoopCount is its value and not the default.
  bool HasLoopBlock = false;

 private:
  bool ReadHeader(TStream* stream);
  // Reads blocks up to and including the next image introducer; false at the trailer or the end.
  bool SkipToImage(TStream* stream);
  void ReadExtension(TStream* stream);
  bool ReadDescriptor(TStream* stream);
  TDirectBitmap* ReadImage(TStream* stream);
  // Gathers the image's data sub-blocks and decodes them into Indices.
  bool READSCANLINE2(TStream* stream);
  void WRITESCANLINE(TDirectBitmap* bitmap);
  bool FAKEREADSCANLINE(TStream* stream);
  // Leaves the stream before the next image introducer or trailer; sets Animated at an image.
  void PeekNextImage(TStream* stream);

  TGifScreen Header;
  TFPPalette GlobalPalette;
  TFPPalette LocalPalette;
  const TFPPalette* ActivePalette = nullptr;
  TGifFrameInfo Current;
  TGifFrameInfo Pending;  // graphic control values for the coming image
  std::vector<uint8_t> Indices;
  int64_t DecodedPixels = 0;
  int32_t DecodedRows = 0;
};

}  // namespace sp
