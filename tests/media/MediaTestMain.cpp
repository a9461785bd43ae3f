// Test runner of the media library: its units come up after base, imaging and presentation, as in
// the program.
#include "TestRunner.h"
#include "media/MediaUnits.h"
#include "presentation/PresentationUnits.h"

namespace {
void InitializeUnits() {
  sp::InitializePresentationUnits();
  sp::InitializeMediaUnits();
}
void FinalizeUnits() {
  sp::FinalizeMediaUnits();
  sp::FinalizePresentationUnits();
}
}  // namespace

int main(int argc, char** argv) {
  return sp::test::RunAllTestsWithUnits(argc, argv, InitializeUnits, FinalizeUnits);
}
