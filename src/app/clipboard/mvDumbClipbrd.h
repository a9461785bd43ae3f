// A clipboard that lives only inside the player process and never talks to the desktop's: it
// holds either a text or an image, never both.
//
// Threads: main thread only; no lock.
#pragma once

#include "app/clipboard/mvClipbrd.h"

namespace sp {

class TDumbClipboard : public TClipbrd {
 public:
  void CLEAR();
  // The held text; empty while an image is held.
  std::u16string GETASWIDETEXT() override;
  void SETASWIDETEXT(const std::u16string& text) override;
  // Holds a duplicate of image (nothing for nil); always true.
  bool SETIMAGE(TImage* image) override;
  TImage* GETIMAGE() override;
  // Empty: the clipboard never reports changes.
  TByteString GETREVISIONID() override;

 protected:
  void DISPOSE() override;

 private:
  TImage* Image = nullptr;
  std::u16string Text;
};

namespace mvDumbClipbrd {
// Installs one instance as CLIPBOARD, freeing the one installed before.
void InitUnit();
void DoneUnit();
}  // namespace mvDumbClipbrd

}  // namespace sp
