// Test runner of the platform layer: the program's start-up order (base, imaging, platform), the
// tests, the finalisations, and a failed run when objects outlived the tests.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "CaptureStdout.h"
#include "UnitSetup.h"
#include "platform/PlatformUnits.h"

int main(int argc, char** argv) {
  // No accessibility bus under Xvfb.
  setenv("NO_AT_BRIDGE", "1", 0);
  testing::InitGoogleTest(&argc, argv);
  sp::test::InitializeUnits();
  sp::InitializePlatformUnits();
  int result = RUN_ALL_TESTS();
  std::string leaks;
  {
    sp::test::CaptureStdout capture;
    sp::FinalizePlatformUnits();
    sp::test::FinalizeUnits();
    leaks = capture.Finish();
  }
  if (!leaks.empty()) {
    std::fputs(leaks.c_str(), stdout);
    std::fputs("\nObjects outlived the tests (leak report above)\n", stdout);
    return 1;
  }
  return result;
}
