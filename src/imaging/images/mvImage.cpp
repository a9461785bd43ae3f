#include "imaging/images/mvImage.h"

#include <array>

#include "base/files/WPFILEUTILS.h"
#include "base/text/mvCaseFolding.h"
#include "imaging/images/ImageLoadGuard.h"

namespace sp {

std::vector<TImageLoader> IMAGELOADERS;
constinit THook<TAllocImageFromBitmapFunc> ALLOCIMAGEFROMBITMAP = nullptr;
constinit THook<TRotateFunc> ROTATE90CW = nullptr;
constinit THook<TRotateFunc> ROTATE90CCW = nullptr;
constinit THook<TRotateFunc> ROTATE180 = nullptr;

bool ISIMAGESIZEALLOWED(int64_t width, int64_t height) {
  return width >= 1 && height >= 1 && width <= MAXIMAGESIDE && height <= MAXIMAGESIDE &&
         width * height <= MAXIMAGEPIXELS;
}

// ---- TBitmapStore ----

TBitmapStore::TBitmapStore() : Lock(new TSafeCriticalSection) {}

void TBitmapStore::DISPOSE() {
  for (TLevelCache& cache : LevelCaches)
    for (size_t i = size_t(cache.Borrowed); i < cache.Bitmaps.size(); ++i) Free(cache.Bitmaps[i]);
  LevelCaches.clear();
  // The store owns its tags: they describe only this picture.
  if (Tags) Tags->FREEITEMS();
  FreeAndNil(Tags);
  Lock.Reset();
  TRefObject::DISPOSE();
}

TBitmap* TBitmapStore::GETCONTAINBITMAPIFAVAILABLE(TBitmap* bitmap, TBitmapClass cls,
                                                   TPixelFormat* format) {
  return CHECKBITMAPFORMAT(bitmap, format, cls) ? bitmap : nullptr;
}

TList* TBitmapStore::GETTAGS() {
  if (!Tags) Tags = new TList;
  return Tags;
}

int32_t TBitmapStore::CachedCount(int32_t level) {
  TCriticalSectionHold hold(*Lock);
  if (level < 0 || size_t(level) >= LevelCaches.size()) return 0;
  return int32_t(LevelCaches[size_t(level)].Bitmaps.size());
}

TBitmap* TBitmapStore::GETBITMAP(int32_t level, TPixelFormat* format, TBitmapClass cls) {
  if (!SP_ASSERT(level >= 0, ClassName() + ".GetBitmap - Index<0")) return nullptr;
  if (level > MAXMIPLEVEL) return nullptr;
  TCriticalSectionHold hold(*Lock);
  if (size_t(level) >= LevelCaches.size()) {
    size_t n = LevelCaches.empty() ? 4 : LevelCaches.size();
    while (n <= size_t(level)) n *= 2;
    LevelCaches.resize(n);
  }
  for (TBitmap* cached : LevelCaches[size_t(level)].Bitmaps)
    if (TBitmap* fit = GETCONTAINBITMAPIFAVAILABLE(cached, cls, format)) return fit;
  if (LevelCaches[size_t(level)].Bitmaps.empty()) {
    TBitmap* made = CacheLevelFromStore(level, format, cls);
    if (!made) return nullptr;
    if (TBitmap* fit = GETCONTAINBITMAPIFAVAILABLE(made, cls, format)) return fit;
    TLevelCache& fresh = LevelCaches[size_t(level)];
    if (CanReplaceDecoded(fresh, format)) return ReplaceDecoded(fresh, format, cls);
  }
  TLevelCache& cache = LevelCaches[size_t(level)];
  return AddConversion(cache, cache.Bitmaps.front(), format, cls);
}

bool TBitmapStore::RELEASEBITMAP(int32_t level, TBitmap* bitmap) {
  TCriticalSectionHold hold(*Lock);
  if (level < 0 || size_t(level) >= LevelCaches.size()) return false;
  std::vector<TBitmap*>& bitmaps = LevelCaches[size_t(level)].Bitmaps;
  for (size_t i = size_t(LevelCaches[size_t(level)].Borrowed); i < bitmaps.size(); ++i)
    if (bitmaps[i] == bitmap) {
      bitmaps.erase(bitmaps.begin() + std::ptrdiff_t(i));
      Free(bitmap);
      return true;
    }
  return false;
}

// A photograph's level is asked for as 32-bit BGRA by the drawer; keeping the decoder's 24-bit
// form beside it would hold the picture twice. The 24-bit form is made again from the 32-bit one,
// pixel for pixel, should anyone ask for it.
bool TBitmapStore::CanReplaceDecoded(const TLevelCache& cache, TPixelFormat* format) const {
  if (cache.Borrowed != 0 || cache.Bitmaps.size() != 1 || format != PF_BGRA8) return false;
  TPixelFormat* decoded = cache.Bitmaps.front()->PixelFormat;
  return decoded == PF_RGB8 || decoded == PF_BGR8;
}

// Only for a level made by the same request: nobody else has seen the decoded bitmap yet.
TBitmap* TBitmapStore::ReplaceDecoded(TLevelCache& cache, TPixelFormat* format, TBitmapClass cls) {
  TBitmap* converted = CONVERTBITMAP(cache.Bitmaps.front(), format, cls, OnProgress);
  if (!SP_ASSERT(converted != nullptr, "Invalid Combination Of Bitmap Parameters")) return nullptr;
  Free(cache.Bitmaps.front());
  cache.Bitmaps.front() = converted;
  return converted;
}

// Asks the store for the level and caches what it gives; a missing bitmap or one of another
// level is refused and nothing is cached, so a later request asks again.
TBitmap* TBitmapStore::CacheLevelFromStore(int32_t level, TPixelFormat* format, TBitmapClass cls) {
  TMipLevelResult r = GETMIPLEVEL(level, format, cls);
  if (!SP_ASSERT(r.Bitmap != nullptr, ClassName() + "\".GetMipLevel(" + std::to_string(level) +
                                          ")\" Not Assigned"))
    return nullptr;
  if (!SP_ASSERT(r.Level == level, "Incorrect MipLevelIndex")) {
    if (r.Created) Free(r.Bitmap);
    return nullptr;
  }
  // GETMIPLEVEL may have grown the caches while making a parent level.
  TLevelCache& cache = LevelCaches[size_t(level)];
  cache.Borrowed = r.Created ? 0 : 1;
  cache.Bitmaps.push_back(r.Bitmap);
  return r.Bitmap;
}

TBitmap* TBitmapStore::AddConversion(TLevelCache& cache, TBitmap* source, TPixelFormat* format,
                                     TBitmapClass cls) {
  TBitmap* converted = CONVERTBITMAP(source, format ? format : source->PixelFormat, cls, OnProgress);
  if (!SP_ASSERT(converted != nullptr, "Invalid Combination Of Bitmap Parameters")) return nullptr;
  cache.Bitmaps.push_back(converted);
  return converted;
}

// ---- TImage ----

TImage::TImage(TBitmapStore* store) {
  if (!SP_ASSERT(store != nullptr, "")) return;
  sp::_ADDREF(store);
  Store = store;
  Params = store->GetParams();
}

void TImage::DISPOSE() {
  FreeAndNil(Store);
  if (Tags) Tags->FREEITEMS();
  FreeAndNil(Tags);
  TRefObject::DISPOSE();
}

TImage* TImage::DUPLICATE() { return new TImage(Store); }

TBitmap* TImage::GETORIGINALBITMAP() { return Store ? Store->GETBITMAP(0, nullptr, nullptr) : nullptr; }

TList* TImage::GETTAGS() {
  if (!Tags) Tags = new TList;
  return Tags;
}

// ---- Loader registry ----

std::u16string FIXEXTFORM(const std::u16string& s) {
  size_t i = 0;
  while (i < s.size() && s[i] <= 32) ++i;
  if (i < s.size() && s[i] == u'*') ++i;
  std::u16string rest = s.substr(i);
  if (rest.empty()) return rest;
  return rest[0] == u'.' ? rest : u"." + rest;
}

void REGISTERIMAGELOADER(TImageLoadFunc func, std::initializer_list<std::u16string> extensions) {
  TImageLoader loader{func, {}};
  for (const std::u16string& e : extensions) loader.Extensions.push_back(FIXEXTFORM(e));
  IMAGELOADERS.push_back(std::move(loader));
}

bool CHECKEXT(const TImageLoader& loader, const std::u16string& ext) {
  // Case folding rather than the locale's collation: under the POSIX locale the collator keeps
  // letter case apart, and "PHOTO.JPG" must still find the JPEG loader.
  for (const std::u16string& e : loader.Extensions)
    if (COMPAREFOLD(e, ext)) return true;
  return false;
}

bool ISPNG(TStream* stream) {
  static constexpr std::array<uint8_t, 8> kSignature{137, 80, 78, 71, 13, 10, 26, 10};
  std::array<uint8_t, 8> head{};
  int32_t n = stream->READ(head, 8);
  if (n > 0) stream->SETPOSITION(stream->GETPOSITION() - n);
  return n == 8 && head == kSignature;
}

namespace {

// The first store a loader for the name's extension gives. A loader that throws counts as one
// that declined: the stream goes back and the next loader tries.
TBitmapStore* FindStore(TStream* stream, const std::u16string& name, bool ownsStream,
                        const TLoadFilter& filter) {
  std::u16string ext = name.empty() ? std::u16string() : EXTRACTFILEEXT(name);
  if (ext == u".bmp" && ISPNG(stream)) ext = u".png";
  for (const TImageLoader& loader : IMAGELOADERS) {
    if (!ext.empty() && !CHECKEXT(loader, ext)) continue;
    if (TBitmapStore* store = GUARDEDLOAD(stream, "LoadStore", name, [&] {
          return loader.Func(stream, name, ownsStream, filter);
        }))
      return store;
  }
  return nullptr;
}

}  // namespace

TBitmapStore* LOADSTORE(TStream* stream, const std::u16string& name, bool ownsStream,
                        const TLoadFilter& filter) {
  if (!stream) return nullptr;
  // A loader that succeeds may free a handed-over stream; the search keeps it alive until done.
  TRef<TStream> hold = TRef<TStream>::Share(stream);
  TBitmapStore* store = GUARDEDLOAD(stream, "LoadStore", name,
                                    [&] { return FindStore(stream, name, ownsStream, filter); });
  if (!store && ownsStream) Free(stream);
  return store;
}

TImage* LOADIMAGEEX(TStream* stream, const std::u16string& name, bool ownsStream) {
  TRef<TBitmapStore> store(LOADSTORE(stream, name, ownsStream, DEFLOADFILTER));
  return store ? new TImage(store.get()) : nullptr;
}

TImage* LOADIMAGE(TStream* stream, const std::u16string& name) {
  return LOADIMAGEEX(stream, name, false);
}

bool FREEIMAGE(TImage*& image) {
  if (!image) return false;
  FreeAndNil(image);
  return true;
}

int32_t GETMIPLEVELINDEX(TSize size, int32_t wantW, int32_t wantH) {
  if (!SP_ASSERT(wantW > 0 && wantH > 0, "")) return 0;
  int64_t w = size.cx, h = size.cy;
  int32_t level = -1;
  while (w > wantW && h > wantH) {
    w = (w + 1) / 2;
    h = (h + 1) / 2;
    ++level;
  }
  return level < 0 ? 0 : level;
}

TSize MIPLEVELSIZE(TSize size, int32_t level) {
  for (int32_t i = 0; i < level; ++i) size = {(size.cx + 1) / 2, (size.cy + 1) / 2};
  return size;
}

void REPLACEBITMAPINMIPLEVEL(TMipLevelResult& result, TBitmap* bitmap, bool created,
                             const TOnBitmapProgress& progress) {
  if (result.Bitmap != bitmap && result.Created) Free(result.Bitmap);
  result.Bitmap = bitmap;
  result.Created = created;
  if (bitmap) bitmap->OnProgress = progress;
}

void CONVERTBITMAPINMIPLEVEL(TMipLevelResult& result, TPixelFormat* format, TBitmapClass cls,
                             const TOnBitmapProgress& progress) {
  if (!SP_ASSERT(result.Bitmap != nullptr, "")) return;
  REPLACEBITMAPINMIPLEVEL(result, CONVERTBITMAP(result.Bitmap, format, cls, progress), true,
                          progress);
}

namespace mvImage {
void InitUnit() {}
void DoneUnit() { IMAGELOADERS.clear(); }
}  // namespace mvImage

}  // namespace sp
