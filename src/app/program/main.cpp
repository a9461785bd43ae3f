// The player's executable: every unit up, the program, every unit down.
#include "app/entry/Ravelin5.h"

int main() {
  sp::Ravelin5::InitializeProgramUnits();
  const int status = sp::Ravelin5::RUNPLAYER();
  sp::Ravelin5::FinalizeProgramUnits();
  return status;
}
