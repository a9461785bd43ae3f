// Test runner of the engine library: the presentation units come up first, then the engine's,
// as in the program.
#include "TestRunner.h"
#include "engine/EngineUnits.h"
#include "presentation/PresentationUnits.h"

namespace {

void InitializeUnits() {
  sp::InitializePresentationUnits();
  sp::InitializeEngineUnits();
}

void FinalizeUnits() {
  sp::FinalizeEngineUnits();
  sp::FinalizePresentationUnits();
}

}  // namespace

int main(int argc, char** argv) {
  return sp::test::RunAllTestsWithUnits(argc, argv, InitializeUnits, FinalizeUnits);
}
