/*
 * Turns a decoded BMP stream into a store whose level 0 is the decoded picture, with smaller
 * levels halved from it.
 */
#include "imaging/loaders/bmp/SysBitmapLoader.h"

#include "imaging/images/ImageLoadGuard.h"
#include "imaging/images/SysImage.h"
#include "imaging/loaders/bmp/mvBitmapLoader.h"

namespace sp {

namespace {

TBitmapStore* LoadBmpStore(TStream* stream, const std::u16string& name, bool ownsStream,
                           const TLoadFilter& filter) {
  const int64_t start = stream->GETPOSITION();
  TRef<TDirectBitmap> bitmap(LOADBITMAP(stream, true));
  if (!bitmap) {
    // The next loader must find the stream where this one did.
    stream->SETPOSITION(start);
    return nullptr;
  }
  // Ownership moves down a chain: the wrapper takes the bitmap, and the store takes the wrapper.
  TRef<TSysDirectWrapper> wrapper(new TSysDirectWrapper(bitmap.Detach(), true));
  auto* store = new TWrapperBitmapStore(name, wrapper.Detach(), true, filter);
  // Freed only now that the store exists, as a declined stream still belongs to the caller.
  if (ownsStream) Free(stream);
  return store;
}

}  // namespace

TBitmapStore* LOADBMP(TStream* stream, const std::u16string& name, bool ownsStream,
                      const TLoadFilter& filter) {
  if (!stream) return nullptr;
  return GUARDEDLOAD(stream, "LoadBmp", name,
                     [&] { return LoadBmpStore(stream, name, ownsStream, filter); });
}

namespace SysBitmapLoader {
void InitUnit() { REGISTERIMAGELOADER(LOADBMP, {u".bmp", u".dib"}); }
}  // namespace SysBitmapLoader

}  // namespace sp
