// For the runners of suites that draw on Mesa's software renderer: the environment that picks it
// headless, and the driver kept loaded. Include from the runner's main file only: it defines the
// leak checker's suppressions for the program.
#pragma once

#include <dlfcn.h>
#include <link.h>

#include <cstdlib>
#include <string>

// Mesa and LLVM keep one-time allocations (the driver's screen, the shader compiler's tables)
// for the life of the process; nothing of ours is suppressed. The driver is unloaded before the
// leak check runs, so it is kept loaded to let the check name it.
extern "C" __attribute__((used)) const char* __lsan_default_suppressions() {
  return "leak:swrast_dri.so\nleak:libLLVM\nleak:libEGL_mesa.so\nleak:libglapi.so\n"
         "leak:libfontconfig.so\n";
}

namespace sp::test {

inline void KeepMesaLoaded() {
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

// Mesa's software renderer without a display, unless the environment chose otherwise.
inline void UseHeadlessMesa() {
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
  setenv("EGL_PLATFORM", "surfaceless", 0);
  KeepMesaLoaded();
}

}  // namespace sp::test
