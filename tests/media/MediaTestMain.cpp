// Test runner of the media library: its units come up after base, imaging and presentation, as in
// the program. The gl suite also brings up the rendering units and draws on Mesa's software
// renderer, headless.
#include "TestRunner.h"
#include "media/MediaUnits.h"
#include "presentation/PresentationUnits.h"

#ifdef SP_MEDIA_GL_TESTS
#include "MesaHeadless.h"
#include "render/RenderUnits.h"
#endif

namespace {
void InitializeUnits() {
  sp::InitializePresentationUnits();
#ifdef SP_MEDIA_GL_TESTS
  sp::InitializeRenderUnits();
#endif
  sp::InitializeMediaUnits();
}
void FinalizeUnits() {
  sp::FinalizeMediaUnits();
#ifdef SP_MEDIA_GL_TESTS
  sp::FinalizeRenderUnits();
#endif
  sp::FinalizePresentationUnits();
}
}  // namespace

int main(int argc, char** argv) {
#ifdef SP_MEDIA_GL_TESTS
  sp::test::UseHeadlessMesa();
#endif
  return sp::test::RunAllTestsWithUnits(argc, argv, InitializeUnits, FinalizeUnits);
}
