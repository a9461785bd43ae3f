// Test runner of the shell: the presentation's units, the platform's and the shell's come up
// after base and imaging, as in the program.
#include <cstdlib>

#include "TestRunner.h"
#include "app/AppUnits.h"
#include "platform/PlatformUnits.h"
#include "presentation/PresentationUnits.h"

extern "C" __attribute__((used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}

namespace {
void InitializeUnits() {
  sp::InitializePresentationUnits();
  sp::InitializePlatformUnits();
  sp::InitializeAppUnits();
}
void FinalizeUnits() {
  sp::FinalizeAppUnits();
  sp::FinalizePlatformUnits();
  sp::FinalizePresentationUnits();
}
}  // namespace

int main(int argc, char** argv) {
  setenv("NO_AT_BRIDGE", "1", 0);
  return sp::test::RunAllTestsWithUnits(argc, argv, InitializeUnits, FinalizeUnits);
}
