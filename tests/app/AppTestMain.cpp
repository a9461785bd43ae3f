// Test runner of the shell: the platform's units and the shell's come up after base and imaging,
// as in the program.
#include <cstdlib>

#include "TestRunner.h"
#include "app/AppUnits.h"
#include "platform/PlatformUnits.h"

extern "C" __attribute__((used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}

namespace {
void InitializeUnits() {
  sp::InitializePlatformUnits();
  sp::InitializeAppUnits();
}
void FinalizeUnits() {
  sp::FinalizeAppUnits();
  sp::FinalizePlatformUnits();
}
}  // namespace

int main(int argc, char** argv) {
  setenv("NO_AT_BRIDGE", "1", 0);
  return sp::test::RunAllTestsWithUnits(argc, argv, InitializeUnits, FinalizeUnits);
}
