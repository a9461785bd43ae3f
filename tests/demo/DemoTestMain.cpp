// Test runner of the demo show: the show is opened and read as the player does, so the units of
// the presentation, the media and the platform (which decodes PNG pictures and outlines texts
// from installed fonts) come up after base and imaging, in the program's order.
#include "TestRunner.h"
#include "media/MediaUnits.h"
#include "platform/PlatformUnits.h"
#include "presentation/PresentationUnits.h"

extern "C" __attribute__((used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}

namespace {
void InitializeUnits() {
  sp::InitializePresentationUnits();
  sp::InitializeMediaUnits();
  sp::InitializePlatformUnits();
}
void FinalizeUnits() {
  sp::FinalizePlatformUnits();
  sp::FinalizeMediaUnits();
  sp::FinalizePresentationUnits();
}
}  // namespace

int main(int argc, char** argv) {
  return sp::test::RunAllTestsWithUnits(argc, argv, InitializeUnits, FinalizeUnits);
}
