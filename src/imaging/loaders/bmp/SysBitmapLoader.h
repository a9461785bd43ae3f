// The image loader for ".bmp" and ".dib" names over the bitmap-file decoder.
#pragma once

#include <string>

#include "imaging/images/mvImage.h"

namespace sp {

TBitmapStore* LOADBMP(TStream* stream, const std::u16string& name, bool ownsStream,
                      const TLoadFilter& filter);

namespace SysBitmapLoader {
void InitUnit();
}  // namespace SysBitmapLoader

}  // namespace sp
