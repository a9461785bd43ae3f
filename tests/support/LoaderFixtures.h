// Runs an image loader over file bytes for the loader tests, and reads the pixels it gave.
#pragma once

#include <string>
#include <vector>

#include "BitmapFixtures.h"
#include "imaging/images/mvImage.h"

namespace sp::test {

struct TLoaded {
  TRef<TBitmapStore> Store;
  // Level 0 as the loader gave it; the store keeps it.
  TBitmap* Picture = nullptr;
  // Where the stream was left (the file starts after the prefix).
  int64_t Position = -1;
};

// Through the registry, or through one loader when given; the file follows prefix in the stream.
inline TLoaded LoadPicture(const std::string& file, const std::u16string& name,
                           TImageLoadFunc loader = nullptr, const std::string& prefix = "") {
  TLoaded r;
  TRef<TStream> s(new TStringStream(prefix + file));
  s->SETPOSITION(int64_t(prefix.size()));
  r.Store.Reset(loader ? loader(s.get(), name, false, DEFLOADFILTER)
                       : LOADSTORE(s.get(), name, false, DEFLOADFILTER));
  r.Position = s->GETPOSITION();
  if (r.Store) r.Picture = r.Store->GETBITMAP(0, nullptr, nullptr);
  return r;
}

// Every pixel of a 32-bit bitmap, rows concatenated.
inline std::vector<TFColorA> PixelsA(TBitmap* b) {
  std::vector<TFColorA> out;
  for (int32_t y = 0; y < b->Height; ++y)
    for (int32_t x = 0; x < b->Width; ++x) out.push_back(PixelA(b, x, y));
  return out;
}

}  // namespace sp::test
