// Test runner of the 3D rendering library: its units come up after base and imaging, as in the
// program. OpenGL runs on Mesa's software renderer, headless unless a test opens a window.
#include <cstdlib>

#include "TestRunner.h"
#include "render/RenderUnits.h"

// Mesa and LLVM keep one-time allocations (the driver's screen, compiled state trackers, the
// shader compiler's tables) for the life of the process; nothing of ours is suppressed.
extern "C" __attribute__((used)) const char* __lsan_default_suppressions() {
  return "leak:libgallium\nleak:libLLVM\nleak:libEGL_mesa.so\nleak:libGLX_mesa.so\n"
         "leak:libglapi.so\nleak:libfontconfig.so\nleak:libdrm\n";
}

int main(int argc, char** argv) {
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
  setenv("EGL_PLATFORM", "surfaceless", 0);
  // No accessibility bus under Xvfb.
  setenv("NO_AT_BRIDGE", "1", 0);
  return sp::test::RunAllTestsWithUnits(argc, argv, sp::InitializeRenderUnits,
                                        sp::FinalizeRenderUnits);
}
