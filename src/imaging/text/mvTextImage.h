// The image store behind every text object of a show: made from a long text identifier and the
// show's streams, it reads the text's stored vector text (or has the platform vectorise it),
// measures it, and renders white text on a transparent background when level 0 is first asked for.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "base/math/FloatGeometry.h"
#include "base/streams/mvStream.h"
#include "imaging/images/SysImage.h"
#include "imaging/text/MVTEXTIDENTPARSER.h"
#include "imaging/text/mvGlyphCache.h"

namespace sp {

// The show's file accessor as this layer sees it: (file name of the show) → a new stream the
// caller frees, or nil when the show has no such file.
using TGetShowStream = std::function<TStream*(const std::u16string& name)>;

// Level 0 of a text is refused beyond these (the text objects keep theirs below 30000 a side and
// 10,000,000 pixels by halving their scale).
inline constexpr int64_t MAXTEXTBITMAPSIDE = 32768;
inline constexpr int64_t MAXTEXTBITMAPPIXELS = int64_t(16) * 1024 * 1024;

class TFileAccessorCacheReader : public TRefObject {
 public:
  explicit TFileAccessorCacheReader(TGetShowStream getStream) : GetStream(std::move(getStream)) {}
  // The font's glyph cache in GLYPHSTORAGE, read from the show on first use; nil when absent.
  TGlyphCache* READFONTCACHE(const std::u16string& fontName);

 private:
  TGetShowStream GetStream;
};

class TTextBitmapStore : public TSysBitmapStore {
 public:
  // Raises when the text cannot be read or made; the caller shows its placeholder then. A part
  // that is not empty makes the store's picture that rectangle of the whole.
  static TTextBitmapStore* CREATE(const std::u16string& identifier, const TGetShowStream& getStream,
                                  const TLoadFilter& filter, const TRect& part = {});

  TFloatSize GETSIZE();
  // With scale 0, the stored scale.
  // In the whole picture's pixels, also for a part.
  TFloatRect GETBLACKBOX(double scale);
  float GETFONTHEIGHT();
  TMipLevelResult GETORIGINAL(int32_t level) override;

  const TTextParams& GetTextParams() const { return TextParams; }
  TVectorText* GetVectorText() const { return Text; }

 protected:
  void DISPOSE() override;

 private:
  TTextBitmapStore(const std::u16string& identifier, TSize size, const TLoadFilter& filter,
                   TVectorText* text, const TTextParams& params, const TRect& part);

  TVectorText* Text = nullptr;
  TTextParams TextParams;
  // Empty for the whole picture.
  TRect Part{};
};

// A new memory stream with the vector text of a short identifier made now; nil without a vectoriser.
TStream* GETSTREAMFROMIDENT(const std::u16string& shortIdentifier);
// The name of a text's stored vector-text stream.
std::u16string TEXTSTREAMNAME(const std::u16string& longIdentifier);

}  // namespace sp
