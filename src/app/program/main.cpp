// The player's executable: the quit signals caught, every unit up, the program, every unit down.
#include "app/entry/Ravelin5.h"
#include "platform/gtk/macApplication.h"
#include "render/egl/oglmacContext.h"

#include <cstdio>
#include <cstdlib>

int main() {
  // First of all: a quit signal during start-up or finalisation ends the player in order too.
  sp::CATCHQUITSIGNALS();
  sp::Ravelin5::InitializeProgramUnits();
  const int status = sp::Ravelin5::RUNPLAYER();
  sp::Ravelin5::FinalizeProgramUnits();
  if (sp::WINDOWDISPLAYLEFTLOADING()) {
    std::fflush(nullptr);
    std::_Exit(status);
  }
  return status;
}
