// The portable clipboard: text or an image, behind the process-wide CLIPBOARD that a clipboard
// unit installs.
//
// Threads: main thread only; no lock.
#pragma once

#include <string>

#include "base/core/SysObj2.h"
#include "base/text/mvByteString.h"
#include "imaging/images/mvImage.h"

namespace sp {

class TClipbrd : public TRefObject {
 public:
  virtual std::u16string GETASWIDETEXT() = 0;
  virtual void SETASWIDETEXT(const std::u16string& text) = 0;
  // Holds a picture of the bitmap's pixels as they are now: the clipboard copies them, so the
  // caller may free or change its bitmap afterwards. False when the bitmap cannot be copied.
  virtual bool SETBITMAP(TBitmap* bitmap, const std::u16string& name);
  virtual bool SETIMAGE(TImage* image) = 0;
  // A new image owned by the caller; nil when none is held.
  virtual TImage* GETIMAGE() = 0;
  virtual TByteString GETREVISIONID() = 0;
};

// The process clipboard; nil until a clipboard unit installs one.
inline TClipbrd* CLIPBOARD = nullptr;

namespace mvClipbrd {
void InitUnit();
// Frees the process clipboard.
void DoneUnit();
}  // namespace mvClipbrd

}  // namespace sp
