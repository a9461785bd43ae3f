#include "app/clipboard/mvClipbrd.h"

namespace sp {

bool TClipbrd::SETBITMAP(TBitmap* bitmap, const std::u16string& name) {
  if (!bitmap || !ALLOCIMAGEFROMBITMAP) return false;
  // An image that merely wrapped the caller's bitmap would outlive it in the clipboard.
  TBitmap* copy = bitmap->DUPLICATE();
  if (!copy) return false;
  TRef<TImage> image(ALLOCIMAGEFROMBITMAP(copy, true, name));
  if (!image) return false;
  return SETIMAGE(image.get());
}

namespace mvClipbrd {
void InitUnit() {}
void DoneUnit() { FreeAndNil(CLIPBOARD); }
}  // namespace mvClipbrd

}  // namespace sp
