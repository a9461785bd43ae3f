// Test runner of the platform layer: its units come up after base and imaging, as in the program.
#include <cstdlib>

#include "TestRunner.h"
#include "platform/PlatformUnits.h"

// fontconfig keeps a block of its parsed configuration that nothing frees.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

int main(int argc, char** argv) {
  // No accessibility bus under Xvfb.
  setenv("NO_AT_BRIDGE", "1", 0);
  return sp::test::RunAllTestsWithUnits(argc, argv, sp::InitializePlatformUnits,
                                        sp::FinalizePlatformUnits);
}
