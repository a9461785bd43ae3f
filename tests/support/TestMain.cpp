// Test runner: initialises the units as the program does, runs the tests, finalises the units and
// fails the run when the leak report found objects that outlived the tests.
#include "TestRunner.h"

int main(int argc, char** argv) { return sp::test::RunAllTestsWithUnits(argc, argv, nullptr, nullptr); }
