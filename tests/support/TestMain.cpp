// Test runner: initialises the units as the program does, runs the tests, finalises the units and
// fails the run when the leak report found objects that outlived the tests.
#include <gtest/gtest.h>

#include <cstdio>

#include "CaptureStdout.h"
#include "UnitSetup.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  sp::test::InitializeUnits();
  int result = RUN_ALL_TESTS();
  std::string leaks;
  {
    sp::test::CaptureStdout capture;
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
