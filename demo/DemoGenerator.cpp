// Makes the demo show: demo_generator OUTPUT.tesshow
#include <cstdio>
#include <exception>

#include "DemoPacking.h"

int main(int argc, char** argv) {
  // Exit codes: 2 for a wrong argument count, 1 when making the show throws, 0 once the file
  // stands at its path.
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.tesshow\n", argc > 0 ? argv[0] : "demo_generator");
    return 2;
  }
  try {
    sp::demo::WriteDemoShow(argv[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "demo_generator: %s\n", e.what());
    return 1;
  }
  return 0;
}
