// Test runner of the engine in a window: the presentation, rendering and engine units come up,
// then the platform's, whose GTK forms and screens the viewer uses. OpenGL runs on Mesa's software
// renderer on the X server that xvfb-run provides.
#include <cstdlib>

#include "TestRunner.h"
#include "engine/EngineUnits.h"
#include "platform/PlatformUnits.h"
#include "presentation/PresentationUnits.h"
#include "render/RenderUnits.h"

// Mesa, LLVM and fontconfig keep one-time allocations for the life of the process.
extern "C" __attribute__((used)) const char* __lsan_default_suppressions() {
  return "leak:swrast_dri.so\nleak:libLLVM\nleak:libEGL_mesa.so\nleak:libglapi.so\n"
         "leak:libfontconfig.so\n";
}

namespace {

void InitializeUnits() {
  sp::InitializePresentationUnits();
  sp::InitializeRenderUnits();
  sp::InitializeEngineUnits();
  sp::InitializePlatformUnits();
}

void FinalizeUnits() {
  sp::FinalizePlatformUnits();
  sp::FinalizeEngineUnits();
  sp::FinalizeRenderUnits();
  sp::FinalizePresentationUnits();
}

}  // namespace

int main(int argc, char** argv) {
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
  // No accessibility bus under Xvfb.
  setenv("NO_AT_BRIDGE", "1", 0);
  return sp::test::RunAllTestsWithUnits(argc, argv, InitializeUnits, FinalizeUnits);
}
