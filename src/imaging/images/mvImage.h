// Pictures as reference-counted images over bitmap stores that deliver any mip level in any pixel
// format on demand, the registry of image loaders chosen by file extension, and the choice of a
// mip level for a drawing size.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "base/containers/mvLists.h"
#include "base/core/Hooks.h"
#include "base/core/Types.h"
#include "base/streams/mvStream.h"
#include "base/threads/wpThreads2.h"
#include "imaging/bitmaps/mvBitmap.h"

namespace sp {

// The size limit every loader applies to a decoded picture before allocating it: big
// photographs pass, hostile headers do not.
inline constexpr int64_t MAXIMAGESIDE = 32768;
inline constexpr int64_t MAXIMAGEPIXELS = int64_t(256) * 1024 * 1024;
// True when a picture of width × height (computed wide) may be decoded.
bool ISIMAGESIZEALLOWED(int64_t width, int64_t height);

struct TImageParams {
  std::u16string Name;
  int32_t Width = 0;
  int32_t Height = 0;
  TPixelFormat* PixelFormat = nullptr;
};

struct TMipLevelResult {
  TBitmap* Bitmap = nullptr;
  // The bitmap was made for this request, as opposed to one the store keeps anyway.
  bool Created = false;
  int32_t Level = 0;
};

// The bitmaps of one level: the first as the loader gave it (or, for 24-bit colour first asked for
// as 32-bit BGRA, that conversion instead), then its conversions.
struct TLevelCache {
  std::vector<TBitmap*> Bitmaps;
  // 1 when the first bitmap was lent by its owner (the store leaves it alone), else 0.
  int32_t Borrowed = 0;
};

class TBitmapStore;
// Applied to every level bitmap a loader gives; it may replace the result's bitmap.
using TFilterProc = std::function<void(TBitmapStore* store, TMipLevelResult& result)>;
// Asked once with the image name; answers the routine for that image, or an empty one.
using TLoadFilter = std::function<TFilterProc(const std::u16string& name)>;
inline const TLoadFilter DEFLOADFILTER{};

class TBitmapStore : public TRefObject {
 public:
  TBitmapStore();

  // Levels beyond this are refused (nil): every side is 1 pixel long by then, and a larger index
  // from damaged input would otherwise recurse through every level above it.
  static constexpr int32_t MAXMIPLEVEL = 31;
  // The level in format (own when nil) and class (any when nil), made and cached on first
  // request; the store keeps it: callers use it while they hold the image. Nil when the level
  // cannot be made.
  TBitmap* GETBITMAP(int32_t level, TPixelFormat* format, TBitmapClass cls);
  // The level as the store makes it; the store's lock is held.
  virtual TMipLevelResult GETMIPLEVEL(int32_t level, TPixelFormat* format, TBitmapClass cls) = 0;
  // The bitmap itself when it is of the class and format (nil matches all), else nil.
  virtual TBitmap* GETCONTAINBITMAPIFAVAILABLE(TBitmap* bitmap, TBitmapClass cls,
                                               TPixelFormat* format);
  // Drops the store's reference to a bitmap of the level that it made; the next request makes
  // the level again. A bitmap the loader lent stays: false.
  bool RELEASEBITMAP(int32_t level, TBitmap* bitmap);
  // Tags describing the picture (such as a frame atlas); the store owns them.
  TList* GETTAGS();

  const TImageParams& GetParams() const { return Params; }
  TCriticalSection& GetLock() { return *Lock; }
  // Cached bitmaps of a level, for inspection.
  int32_t CachedCount(int32_t level);

  TOnBitmapProgress OnProgress;

 protected:
  void DISPOSE() override;

  TRef<TSafeCriticalSection> Lock;
  std::vector<TLevelCache> LevelCaches;
  TList* Tags = nullptr;
  TImageParams Params;

 private:
  TBitmap* CacheLevelFromStore(int32_t level, TPixelFormat* format, TBitmapClass cls);
  TBitmap* AddConversion(TLevelCache& cache, TBitmap* source, TPixelFormat* format,
                         TBitmapClass cls);
  // True when the level's only bitmap is the decoder's 24-bit colour, wanted as 32-bit BGRA.
  bool CanReplaceDecoded(const TLevelCache& cache, TPixelFormat* format) const;
  // The level keeps only the conversion, which it answers.
  TBitmap* ReplaceDecoded(TLevelCache& cache, TPixelFormat* format, TBitmapClass cls);
};

class TImage : public TRefObject {
 public:
  // Keeps one reference to the store; a nil store is reported.
  explicit TImage(TBitmapStore* store);
  virtual TImage* DUPLICATE();
  TBitmap* GETORIGINALBITMAP();
  TList* GETTAGS();

  TBitmapStore* Store = nullptr;
  TImageParams Params;

 protected:
  void DISPOSE() override;

 private:
  TList* Tags = nullptr;
};

// (stream, name, ownsStream, filter) → a store or nil. On failure the stream is put back where
// it was and never freed; a handed-over stream is freed only after success.
using TImageLoadFunc = TBitmapStore* (*)(TStream* stream, const std::u16string& name,
                                         bool ownsStream, const TLoadFilter& filter);

struct TImageLoader {
  TImageLoadFunc Func = nullptr;
  std::vector<std::u16string> Extensions;
};

// Registration order is the trial order; filled during start-up, read without a lock after.
extern std::vector<TImageLoader> IMAGELOADERS;

void REGISTERIMAGELOADER(TImageLoadFunc func, std::initializer_list<std::u16string> extensions);
// "*.jpg", "jpg" and ".jpg" all give ".jpg".
std::u16string FIXEXTFORM(const std::u16string& s);
bool CHECKEXT(const TImageLoader& loader, const std::u16string& ext);
// True when the next 8 bytes are the PNG signature; the position is kept.
bool ISPNG(TStream* stream);
TBitmapStore* LOADSTORE(TStream* stream, const std::u16string& name, bool ownsStream,
                        const TLoadFilter& filter);
TImage* LOADIMAGEEX(TStream* stream, const std::u16string& name, bool ownsStream);
TImage* LOADIMAGE(TStream* stream, const std::u16string& name);
bool FREEIMAGE(TImage*& image);

// The smallest level still larger than the wanted size in both directions.
int32_t GETMIPLEVELINDEX(TSize size, int32_t wantW, int32_t wantH);
// The size of mip level level of a picture of full size size: halved, rounding up, level times.
TSize MIPLEVELSIZE(TSize size, int32_t level);

using TAllocImageFromBitmapFunc = TImage* (*)(TBitmap* bitmap, bool ownsBitmap,
                                              const std::u16string& name);
using TRotateFunc = void (*)(TBitmapStore* store, TMipLevelResult& result);
// Hooks, filled by SysImage and the platform bitmaps at initialisation (base/core/Hooks.h).
extern THook<TAllocImageFromBitmapFunc> ALLOCIMAGEFROMBITMAP;
extern THook<TRotateFunc> ROTATE90CW;
extern THook<TRotateFunc> ROTATE90CCW;
extern THook<TRotateFunc> ROTATE180;

// Releases the result's bitmap when it was made for it, then takes the new one.
void REPLACEBITMAPINMIPLEVEL(TMipLevelResult& result, TBitmap* bitmap, bool created,
                             const TOnBitmapProgress& progress);
void CONVERTBITMAPINMIPLEVEL(TMipLevelResult& result, TPixelFormat* format, TBitmapClass cls,
                             const TOnBitmapProgress& progress);

namespace mvImage {
void InitUnit();
void DoneUnit();
}  // namespace mvImage

}  // namespace sp
