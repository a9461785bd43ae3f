// In-show dialogs made as the slide producer makes them, from the first slide section of a
// project text, and a colour transform whose result is easy to work out by hand. Header-only:
// only suites and fuzz targets that link the engine library include it.
#pragma once

#include <cstdint>
#include <string>

#include "SlideFixtures.h"
#include "engine/dialogs/mvTesDialogs.h"
#include "imaging/colour/mvColorProfile.h"

namespace sp::test {

// A dialog of the stage's output size whose objects are those of the project's "Slide1", at
// time 0. The caller owns it.
inline TTesDialog* MakeDialog(TSlideStage& stage, TIniFile* project, const std::u16string& name,
                              bool modal) {
  auto* dialog = TTesObject::CREATE<TTesDialog>(stage.Host.get(), 0, nullptr);
  dialog->SETSIZE({float(stage.Output.cx), float(stage.Output.cy)});
  dialog->OriginPoint = {stage.Output.cx * 0.5f, stage.Output.cy * 0.5f};
  dialog->LOADNEW(project->FINDSECTION(u"Main"), project->FINDSECTION(u"Slide1"),
                  project->FINDSECTION(u"Times"), false, 0, 0, 0, false);
  dialog->Name = name;
  dialog->Modal = modal;
  dialog->SETTIME(0, true);
  return dialog;
}

// Turns every colour of a 24-bit table into its complement.
class TComplementTransform : public TColorTransform {
 public:
  using TColorTransform::TColorTransform;
  void APPLYPROFILE(TSysBitmap* bitmap) override {
    for (int32_t y = 0; y < bitmap->Height; ++y) {
      uint8_t* row = bitmap->SCANLINE(y);
      for (int32_t x = 0; x < bitmap->Width * 3; ++x) row[x] = uint8_t(255 - row[x]);
    }
  }
};

// Every colour transform asked for is the complement while the scope lives.
struct TComplementTransformScope {
  TComplementTransformScope() {
    COLORTRANSFORMFUNC = [](TColorProfile* source, TColorProfile* dest) -> TColorTransform* {
      return new TComplementTransform(source, dest);
    };
  }
  ~TComplementTransformScope() { COLORTRANSFORMFUNC = Saved; }
  TComplementTransformScope(const TComplementTransformScope&) = delete;
  TComplementTransformScope& operator=(const TComplementTransformScope&) = delete;
  TColorTransformFunc Saved = COLORTRANSFORMFUNC;
};

}  // namespace sp::test
