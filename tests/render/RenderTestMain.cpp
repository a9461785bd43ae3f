// Test runner of the 3D rendering library: its units come up after base, imaging and the
// presentation units whose drawing interface the draw manager implements, as in the program. OpenGL
// runs on Mesa's software renderer, headless unless a test opens a window.
#include <cstdlib>

#include "MesaHeadless.h"
#include "TestRunner.h"
#include "presentation/PresentationUnits.h"
#include "render/RenderUnits.h"

int main(int argc, char** argv) {
  // No accessibility bus under Xvfb.
  setenv("NO_AT_BRIDGE", "1", 0);
  sp::test::UseHeadlessMesa();
  return sp::test::RunAllTestsWithUnits(
      argc, argv,
      [] {
        sp::InitializePresentationUnits();
        sp::InitializeRenderUnits();
      },
      [] {
        sp::FinalizeRenderUnits();
        sp::FinalizePresentationUnits();
      });
}
