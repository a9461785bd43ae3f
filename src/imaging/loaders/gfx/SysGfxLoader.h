// The program's own packed image container: "MVGF", a table of named text fields, then a
// raw-deflate packed bitmap file. Its loader serves ".mvgfx" and also the usual picture names,
// recognising the container by its magic and leaving every other file to the other loaders.
#pragma once

#include <cstdint>
#include <string>

#include "base/containers/mvHashLists.h"
#include "imaging/images/SysImage.h"

namespace sp {

// One field value; the field table frees it.
class TFieldValue : public TObject {
 public:
  explicit TFieldValue(std::u16string value) : Value(std::move(value)) {}
  std::u16string Value;
};

class TGfxImage : public TRefObject {
 public:
  TGfxImage();
  // Reads the header and, unless headerOnly, copies the packed payload into memory. False (the
  // stream back where it was) for anything but a sound container.
  bool LOADFROMSTREAM(TStream* stream, const std::u16string& name, bool headerOnly);
  // The first value of the field, or nil.
  TFieldValue* READFIELD(const std::u16string& name);
  bool READSTRING(const std::u16string& name, std::u16string& value);
  // True only when present and the whole text is a 32-bit integer; the value is written
  // whenever the field is present.
  bool READINTEGER(const std::u16string& name, int32_t& value);
  // The picture, decoded from the payload on the first call; a payload that does not decode
  // gives an opaque green picture of the declared size. Nil only when that cannot be made.
  TBitmap* GETBITMAP();

  int32_t Width = 0;
  int32_t Height = 0;
  std::u16string File;
  int32_t StoredSize = 0;
  TPixelFormat* PixelFormat = nullptr;
  std::u16string Name;

 protected:
  void DISPOSE() override;

 private:
  bool ReadHeader(TStream* stream);
  bool CopyPayload(TStream* stream);
  TBitmap* DecodePayload();

  THashList* Fields = nullptr;
  TStream* Payload = nullptr;
  TBitmap* Bitmap = nullptr;
};

class TGfxBitmapStore : public TSysBitmapStore {
 public:
  // Owns the image.
  TGfxBitmapStore(const std::u16string& name, TGfxImage* image, const TLoadFilter& filter);
  TMipLevelResult GETORIGINAL(int32_t level) override;

 protected:
  void DISPOSE() override;

 private:
  TGfxImage* Image = nullptr;
};

// True when exactly 4 bytes were read and they are "MVGF".
bool CHECKGFXHEADER(TStream* stream);
// One length-prefixed UTF-8 string; false when fewer than 2 bytes remain or the text is not
// UTF-8; a string cut short by the end reads as empty.
bool GETGFXSTRING(TStream* stream, std::u16string& text);
TBitmapStore* LOADGFX(TStream* stream, const std::u16string& name, bool ownsStream,
                      const TLoadFilter& filter);

namespace SysGfxLoader {
void InitUnit();
}  // namespace SysGfxLoader

}  // namespace sp
