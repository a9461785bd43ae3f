// The JPEG image loader: a bitmap store whose levels 0 to 3 are decoded straight at 1/1, 1/2,
// 1/4 and 1/8 size, carrying the file's embedded colour profile.
#pragma once

#include <atomic>
#include <string>

#include "imaging/colour/mvColorProfile.h"
#include "imaging/images/SysImage.h"
#include "imaging/loaders/jpeg/JpegPas.h"

namespace sp {

// True (the default) selects the fast integer DCT. Any thread; loading threads read it per picture.
extern std::atomic<bool> BESTQUALITY;

class TJpegBitmapStore : public TSysBitmapStore {
 public:
  // Takes the loader over and routes its progress to the store's callback.
  TJpegBitmapStore(const std::u16string& name, TJpegLoader* loader, const TLoadFilter& filter);

  TMipLevelResult GETORIGINAL(int32_t level) override;
  // The picture at 1 / 2^scale as 24-bit R, G, B rows.
  TDibBitmap* JPEGIMAGE2BMP(TJPEGSCALE scale);
  void JPEGPROGRESS(TObject* sender, TPROGRESSSTAGE stage, uint8_t percent, bool redraw,
                    const TRect& rect, const std::u16string& message);

  TJpegLoader* Loader = nullptr;
  // The embedded profile, owned; nil when the file has none.
  TColorProfile* ColorProfile = nullptr;

 protected:
  void DISPOSE() override;
};

// PF_RGB8 for 24-bit output, PF_GRAY8 for 8-bit; nil after an assertion for any other setting.
TPixelFormat* GETIMAGEPIXELFORMAT(uint8_t outputPixelFormat);

TBitmapStore* LOADJPG(TStream* stream, const std::u16string& name, bool ownsStream,
                      const TLoadFilter& filter);
TColorProfile* GETJPEGCOLORPROFILE(TStream* stream, const std::u16string& name);

namespace SysJpegLoader {
void InitUnit();
}  // namespace SysJpegLoader

}  // namespace sp
