// The system's image decoders as one more image loader, for ".png", ".tiff", ".gif" and ".bmp",
// tried after the built-in ones: the stream's bytes from its position are copied and decoded at
// once; the picture is drawn into the level-0 bitmap on its first request.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/images/SysImage.h"

// gdk-pixbuf's handle types, without its header.
typedef struct _GdkPixbufLoader GdkPixbufLoader;
typedef struct _GdkPixbuf GdkPixbuf;

namespace sp {

class TMacStore : public TSysBitmapStore {
 public:
  // Decodes the stream from its position to its end; check HASIMAGE afterwards.
  TMacStore(const std::u16string& name, TStream* stream, const TLoadFilter& filter);

  // Level 0 once, drawn from the decoded picture; every later request is the base's matter.
  TMipLevelResult GETORIGINAL(int32_t level) override;
  void CREATEBASEBITMAP(TBitmap*& bitmap, bool release);
  void RELEASEMACIMAGE();
  bool HASIMAGE() const { return MacImage != nullptr; }
  int64_t STARTPOSITION() const { return StartPosition; }

 protected:
  void DISPOSE() override;

 private:
  void Decode();
  bool FeedDecoder();

  int64_t StartPosition = 0;
  std::vector<uint8_t> Data;
  GdkPixbufLoader* Source = nullptr;
  GdkPixbuf* MacImage = nullptr;
  // The decoder gave colours multiplied by alpha (TIFFs with unassociated alpha).
  bool AlphaMultiplied = false;
  bool BaseMade = false;
};

// The registered loader: a TMacStore, or nil (the stream put back) for anything not decoded.
TBitmapStore* MACIMAGELOADER(TStream* stream, const std::u16string& name, bool ownsStream,
                             const TLoadFilter& filter);
// The stream starts with "BM" (read from position 0).
bool ISBMPFILE(TStream* stream);

namespace macImageLoaders {
void InitUnit();
}  // namespace macImageLoaders

}  // namespace sp
