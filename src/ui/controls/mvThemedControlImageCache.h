// The pictures a themed control has had drawn, one per state tag, in the order they were made.
// The cache owns every picture it holds (a nil one too: a tag the theme answered nothing for is
// not asked again).
//
// Threads: main thread only, like the controls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/core/SysObj2.h"
#include "base/core/Types.h"
#include "imaging/images/mvImage.h"

namespace sp {

struct TImageCacheEntry {
  std::u16string Tag;
  TRef<TImage> Image;
  // Where the picture's top-left lies in the control.
  TPoint Offset;
};

using TImageCache = std::vector<TImageCacheEntry>;

// The index of the entry whose tag equals tag exactly (case-sensitive), searched from the last;
// -1 when absent.
int32_t FINDIMAGE(const TImageCache& cache, const std::u16string& tag);
// Takes over the caller's reference to image (nil allowed), under tag: a picture the tag already
// had is freed first; an absent tag is appended.
void PUTIMAGETOCACHE(TImageCache& cache, const std::u16string& tag, TImage* image,
                     TPoint offset);
// True with the entry's picture (still the cache's) and offset; else False, nil and (0, 0).
bool GETIMAGEFROMCACHE(const TImageCache& cache, const std::u16string& tag, TImage*& image,
                       TPoint& offset);
// Frees every picture, first to last, and empties the cache.
void CLEARIMAGECACHE(TImageCache& cache);

}  // namespace sp
