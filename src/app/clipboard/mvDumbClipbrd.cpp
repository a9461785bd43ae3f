#include "app/clipboard/mvDumbClipbrd.h"

namespace sp {

void TDumbClipboard::CLEAR() {
  FreeAndNil(Image);
  Text.clear();
}

std::u16string TDumbClipboard::GETASWIDETEXT() { return Image ? std::u16string() : Text; }

void TDumbClipboard::SETASWIDETEXT(const std::u16string& text) {
  CLEAR();
  Text = text;
}

bool TDumbClipboard::SETIMAGE(TImage* image) {
  CLEAR();
  if (image) Image = image->DUPLICATE();
  return true;
}

TImage* TDumbClipboard::GETIMAGE() { return Image ? Image->DUPLICATE() : nullptr; }

TByteString TDumbClipboard::GETREVISIONID() { return TByteString(); }

void TDumbClipboard::DISPOSE() {
  if (CLIPBOARD == this) CLIPBOARD = nullptr;
  CLEAR();
  TClipbrd::DISPOSE();
}

namespace mvDumbClipbrd {
void InitUnit() {
  TClipbrd* previous = CLIPBOARD;
  CLIPBOARD = new TDumbClipboard;
  Free(previous);
}
void DoneUnit() {
  // Its disposal clears CLIPBOARD; a clipboard installed after it is left to its own unit.
  if (dynamic_cast<TDumbClipboard*>(CLIPBOARD)) Free(CLIPBOARD);
}
}  // namespace mvDumbClipbrd

}  // namespace sp
