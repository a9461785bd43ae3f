/*
 * Keeps the three form hooks callable between InitUnit and DoneUnit by pointing them at stubs that
 * ignore their arguments, and owns the three form-style objects for the same span.
 */
#include "ui/controls/MVFRAMEFORMS.h"

namespace sp {

namespace {
bool NoFormProgress(TFrameForm*, TProgressStyle, float) { return false; }
bool NoFormTransparency(TFrameForm*, int32_t) { return false; }
bool NoFormImage(TFrameForm*, TImage*) { return false; }
}  // namespace

constinit THook<TSetFormProgressFunc> SETFORMPROGRESS = nullptr;
constinit THook<TSetFormTransparencyFunc> SETFORMTRANSPARENCY = nullptr;
constinit THook<TSetFormImageFunc> SETFORMIMAGE = nullptr;

TFrameFormStyle* FORMSTYLENONE = nullptr;
TFrameFormStyle* FORMSTYLEPOPUP = nullptr;
TFrameFormStyle* FORMSTYLEHINT = nullptr;

namespace MVFRAMEFORMS {

void InitUnit() {
  // These stores overwrite whatever the hooks hold, so a platform has to install its own functions
  // after this has run.
  SETFORMPROGRESS = NoFormProgress;
  SETFORMTRANSPARENCY = NoFormTransparency;
  SETFORMIMAGE = NoFormImage;
  FORMSTYLENONE = new TFrameFormStyle;
  FORMSTYLEPOPUP = new TFrameFormStyle;
  FORMSTYLEHINT = new TFrameFormStyle;
}

void DoneUnit() {
  FreeAndNil(FORMSTYLEHINT);
  FreeAndNil(FORMSTYLEPOPUP);
  FreeAndNil(FORMSTYLENONE);
  SETFORMIMAGE = nullptr;
  SETFORMTRANSPARENCY = nullptr;
  SETFORMPROGRESS = nullptr;
}

}  // namespace MVFRAMEFORMS
}  // namespace sp
