/*
 * Keeps pictures under their tags in a plain vector, where storing and reading both go through the
 * linear search of FINDIMAGE. Since PUTIMAGETOCACHE reuses the entry it finds, a tag occurs at
 * most once.
 */
#include "ui/controls/mvThemedControlImageCache.h"

namespace sp {

int32_t FINDIMAGE(const TImageCache& cache, const std::u16string& tag) {
  for (int32_t i = int32_t(cache.size()) - 1; i >= 0; --i)
    if (cache[size_t(i)].Tag == tag) return i;
  return -1;
}

void PUTIMAGETOCACHE(TImageCache& cache, const std::u16string& tag, TImage* image,
                     TPoint offset) {
  const int32_t index = FINDIMAGE(cache, tag);
  TImageCacheEntry* entry = nullptr;
  if (index < 0) {
    entry = &cache.emplace_back();
    entry->Tag = tag;
  } else {
    entry = &cache[size_t(index)];
  }
  entry->Image.Reset(image);
  entry->Offset = offset;
}

bool GETIMAGEFROMCACHE(const TImageCache& cache, const std::u16string& tag, TImage*& image,
                       TPoint& offset) {
  const int32_t index = FINDIMAGE(cache, tag);
  if (index < 0) {
    image = nullptr;
    offset = {};
    return false;
  }
  // The pointer is lent without a new reference, so it must not be used once the tag's picture is
  // replaced or the cache cleared.
  image = cache[size_t(index)].Image.get();
  offset = cache[size_t(index)].Offset;
  return true;
}

void CLEARIMAGECACHE(TImageCache& cache) {
  for (TImageCacheEntry& entry : cache) entry.Image.Reset();
  cache.clear();
}

}  // namespace sp
