// The image loaders for GIF names: ".gif" and ".gif_first_frame" give the first frame as a
// still picture, ".gif|framesatlas" every frame of an animation side by side, tagged with a
// TTilesTag that tells the drawing code how to step through them.
#pragma once

#include <string>

#include "imaging/images/mvImage.h"
#include "imaging/loaders/gif/mvFPReadGIF.h"

namespace sp {

// The atlas stops before it would pass this many pixels.
inline constexpr int64_t GIFATLASMAXPIXELS = GIFMAXFRAMEPIXELS;
// A frame without a delay is shown this long.
inline constexpr int32_t GIFDEFAULTFRAMEMS = 50;

TBitmapStore* LOADGIFINT(TStream* stream, const std::u16string& name, bool ownsStream,
                         const TLoadFilter& filter, bool atlas);
TBitmapStore* LOADGIF(TStream* stream, const std::u16string& name, bool ownsStream,
                      const TLoadFilter& filter);
TBitmapStore* LOADGIF0(TStream* stream, const std::u16string& name, bool ownsStream,
                       const TLoadFilter& filter);
TBitmapStore* LOADGIF1(TStream* stream, const std::u16string& name, bool ownsStream,
                       const TLoadFilter& filter);

namespace SysGifLoader {
void InitUnit();
}  // namespace SysGifLoader

}  // namespace sp
