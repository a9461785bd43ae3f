// Test runner of the presentation library: its units come up after base and imaging, as in the
// program.
#include "TestRunner.h"
#include "presentation/PresentationUnits.h"

int main(int argc, char** argv) {
  return sp::test::RunAllTestsWithUnits(argc, argv, sp::InitializePresentationUnits,
                                        sp::FinalizePresentationUnits);
}
