// Test runner of the player screens: the presentation units come up after base and imaging, then
// the screens' own, as in the program.
#include "TestRunner.h"
#include "presentation/PresentationUnits.h"
#include "ui/UiUnits.h"

namespace {
void InitializeUnits() {
  sp::InitializePresentationUnits();
  sp::InitializeUiUnits();
}
void FinalizeUnits() {
  sp::FinalizeUiUnits();
  sp::FinalizePresentationUnits();
}
}  // namespace

int main(int argc, char** argv) {
  return sp::test::RunAllTestsWithUnits(argc, argv, InitializeUnits, FinalizeUnits);
}
