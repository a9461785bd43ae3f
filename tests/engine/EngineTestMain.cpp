// Test runner of the engine library: the presentation and rendering units come up first, then the
// engine's, as in the program. The gl suite draws on Mesa's software renderer, headless.
#include <cstdlib>

#include "TestRunner.h"
#include "engine/EngineUnits.h"
#ifdef SP_ENGINE_AUDIO_TESTS
#include "media/MediaUnits.h"
#endif
#include "presentation/PresentationUnits.h"
#include "render/RenderUnits.h"

#ifdef SP_ENGINE_GL_TESTS
#include <dlfcn.h>
#include <link.h>

#include <string>

// Mesa and LLVM keep one-time allocations (the driver's screen, the shader compiler's tables)
// for the life of the process; nothing of ours is suppressed. The driver is unloaded before the
// leak check runs, so it is kept loaded to let the check name it.
extern "C" __attribute__((used)) const char* __lsan_default_suppressions() {
  return "leak:swrast_dri.so\nleak:libLLVM\nleak:libEGL_mesa.so\nleak:libglapi.so\n"
         "leak:libfontconfig.so\n";
}

static void KeepMesaLoaded() {
  const int mode = RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE;
  dlopen("libEGL_mesa.so.0", mode);
  void* glapi = dlopen("libglapi.so.0", mode);
  link_map* map = nullptr;
  if (!glapi || dlinfo(glapi, RTLD_DI_LINKMAP, &map) != 0 || !map) return;
  // The software driver lies in the dri folder beside Mesa's libraries.
  std::string path = map->l_name;
  path = path.substr(0, path.find_last_of('/') + 1) + "dri/swrast_dri.so";
  dlopen(path.c_str(), mode);
}
#endif

namespace {

void InitializeUnits() {
  sp::InitializePresentationUnits();
  sp::InitializeRenderUnits();
#ifdef SP_ENGINE_AUDIO_TESTS
  sp::InitializeMediaUnits();
#endif
  sp::InitializeEngineUnits();
}

void FinalizeUnits() {
  sp::FinalizeEngineUnits();
#ifdef SP_ENGINE_AUDIO_TESTS
  sp::FinalizeMediaUnits();
#endif
  sp::FinalizeRenderUnits();
  sp::FinalizePresentationUnits();
}

}  // namespace

int main(int argc, char** argv) {
#ifdef SP_ENGINE_GL_TESTS
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
  setenv("EGL_PLATFORM", "surfaceless", 0);
  KeepMesaLoaded();
#endif
  return sp::test::RunAllTestsWithUnits(argc, argv, InitializeUnits, FinalizeUnits);
}
