#include "app/AppUnits.h"

#include "app/clipboard/mvClipbrd.h"
#include "app/clipboard/mvDumbClipbrd.h"

namespace sp {

void InitializeAppUnits() {
  mvClipbrd::InitUnit();
  mvDumbClipbrd::InitUnit();
}

void FinalizeAppUnits() {
  mvDumbClipbrd::DoneUnit();
  mvClipbrd::DoneUnit();
}

}  // namespace sp
