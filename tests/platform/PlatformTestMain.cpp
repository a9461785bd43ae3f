// Test runner of the platform layer: its units come up after base and imaging, as in the program.
#include <cstdlib>

#include "TestRunner.h"
#include "platform/PlatformUnits.h"

// Fontconfig keeps a few hundred bytes of its configuration unreachable after parsing it, once
// per process; its frames cannot be unwound further to tell that apart from other callers.
extern "C" __attribute__((used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}

int main(int argc, char** argv) {
  // No accessibility bus under Xvfb.
  setenv("NO_AT_BRIDGE", "1", 0);
  return sp::test::RunAllTestsWithUnits(argc, argv, sp::InitializePlatformUnits,
                                        sp::FinalizePlatformUnits);
}
