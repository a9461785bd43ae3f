// Test runner of the platform layer: its units come up after base and imaging, as in the program.
#include <cstdlib>

#include "TestRunner.h"
#include "platform/PlatformUnits.h"

// Fontconfig keeps a few hundred bytes of its configuration unreachable after parsing it, once
// per process; its frames cannot be unwound further to tell that apart from other callers.
extern "C" __attribute__((used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}

// GLib is not built for ThreadSanitizer: the locks inside it, which make attaching a source from
// a worker safe, are invisible to it, so the allocations GLib makes and frees on different threads
// look unguarded. Only GLib's own calls are left out; our code on its threads is still checked.
extern "C" __attribute__((used)) const char* __tsan_default_suppressions() {
  return "called_from_lib:libglib-2.0.so\n";
}

int main(int argc, char** argv) {
  // No accessibility bus under Xvfb.
  setenv("NO_AT_BRIDGE", "1", 0);
  return sp::test::RunAllTestsWithUnits(argc, argv, sp::InitializePlatformUnits,
                                        sp::FinalizePlatformUnits);
}
