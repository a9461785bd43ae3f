// Test runner of the media library: its units come up after base and imaging, as in the program.
#include "TestRunner.h"
#include "media/MediaUnits.h"

int main(int argc, char** argv) {
  return sp::test::RunAllTestsWithUnits(argc, argv, sp::InitializeMediaUnits,
                                        sp::FinalizeMediaUnits);
}
