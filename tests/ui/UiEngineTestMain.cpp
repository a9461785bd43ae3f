// Test runner of the player screens driven by the engine: the presentation, rendering and engine
// units come up first, then the screens' own, as in the program.
#include "TestRunner.h"
#include "engine/EngineUnits.h"
#include "presentation/PresentationUnits.h"
#include "render/RenderUnits.h"
#include "ui/UiUnits.h"

namespace {
void InitializeUnits() {
  sp::InitializePresentationUnits();
  sp::InitializeRenderUnits();
  sp::InitializeEngineUnits();
  sp::InitializeUiUnits();
}
void FinalizeUnits() {
  sp::FinalizeUiUnits();
  sp::FinalizeEngineUnits();
  sp::FinalizeRenderUnits();
  sp::FinalizePresentationUnits();
}
}  // namespace

int main(int argc, char** argv) {
  return sp::test::RunAllTestsWithUnits(argc, argv, InitializeUnits, FinalizeUnits);
}
