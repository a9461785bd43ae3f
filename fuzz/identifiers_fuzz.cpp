// The identifier strings of generated pictures ("PresetedMask:", "Shadow: ") on arbitrary text:
// parsing never fails, what is written reads back the same, and the parsed parameters draw
// (sides cut small here) without touching memory outside the pictures.
#include <cmath>
#include <cstdlib>
#include <string>

#include "LoaderFuzz.h"
#include "base/mvUTF8.h"
#include "imaging/MaskGenerator.h"
#include "imaging/ShadowGenerator2.h"

using namespace sp;

#define CHECK(cond) \
  if (!(cond)) std::abort()

namespace {

void FuzzMask(const std::u16string& text) {
  TMaskParams p = STRINGTOMASKPARAMS(std::u16string(MASKIDPREFIX) + text);
  CHECK(p.Kind <= 1);
  const std::u16string id = MASKPARAMSTOSTRING(p);
  const TMaskParams back = STRINGTOMASKPARAMS(id);
  CHECK(back.Width == p.Width && back.Height == p.Height && back.Kind == p.Kind);
  p.Width = p.Width % 48;
  p.Height = p.Height % 48;
  TRef<TMaskGenerator> generator(new TMaskGenerator);
  TRef<TImage> image(generator->CREATEMASK(p));
  CHECK(image && image->GETORIGINALBITMAP());
}

// Only box shadows draw here: a picture shadow would ask a show for its picture.
void FuzzShadow(const std::u16string& text) {
  TShadowParams p = STRINGTOSHADOWPARAMS(std::u16string(SHADOWIDPREFIX) + text);
  const std::u16string id = SHADOWPARAMSTOSTRING(p);
  CHECK(STRINGTOSHADOWPARAMS(id).ImageName == p.ImageName);
  TShadowParams box = p;
  box.ImageName = BOXSHADOWNAME;
  RENEWSIZE(box);
  box.CropRect = {0, 0, std::fmod(std::fabs(box.CropRect.Right), 40.0f),
                  std::fmod(std::fabs(box.CropRect.Bottom), 40.0f)};
  box.Margin = {std::fmod(box.Margin.X, 8.0f), std::fmod(box.Margin.Y, 8.0f)};
  box.Size = std::fmod(box.Size, 6.0f);
  TRef<TShadowGenerator> generator(new TShadowGenerator({}));
  TRef<TSysBitmap> silhouette(generator->MakeSilhouette(box, nullptr));
  CHECK(silhouette->Width >= 1 && silhouette->Height >= 1);
  TRef<TImage> shadow(generator->CREATESHADOW(box, nullptr));
  CHECK(shadow && shadow->GETORIGINALBITMAP());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InitializeImagingOnce();
  const std::u16string text =
      UTF8TOWIDESTRING(std::string_view(reinterpret_cast<const char*>(data), size));
  FuzzMask(text);
  FuzzShadow(text);
  return 0;
}
