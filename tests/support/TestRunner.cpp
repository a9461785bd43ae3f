/*
 * Brackets the GoogleTest run with unit set-up and tear-down, and lets output captured during
 * tear-down fail the run.
 */
#include "TestRunner.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "CaptureStdout.h"
#include "UnitSetup.h"

namespace sp::test {

int RunAllTestsWithUnits(int argc, char** argv, void (*initializeMore)(),
                         void (*finalizeMore)()) {
  testing::InitGoogleTest(&argc, argv);
  InitializeUnits();
  if (initializeMore) initializeMore();
  int result = RUN_ALL_TESTS();
  std::string leaks;
  {
    CaptureStdout capture;
    // The upper layers go down first, the reverse of start-up.
    if (finalizeMore) finalizeMore();
    FinalizeUnits();
    leaks = capture.Finish();
  }
  // Leaks give 1 even when every test passed.
  if (!leaks.empty()) {
    std::fputs(leaks.c_str(), stdout);
    std::fputs("\nObjects outlived the tests (leak report above)\n", stdout);
    return 1;
  }
  return result;
}

}  // namespace sp::test
