#include "engine/EngineUnits.h"

#include <malloc.h>

#include "engine/transitions/Dev3DEffects2.h"
#include "engine/transitions/TesSlideEffect.h"
#include "engine/transitions/mvDrawFilter.h"
#include "engine/transitions/mvDrawFilter2.h"

namespace sp {

// The transition filters' soft-edge tables, then the factory behind the drawer's filter hook,
// then the custom transition behind the factory's.
void InitializeEngineUnits() {
  // Playing makes and frees picture-sized buffers on several threads (decoded slides, tile
  // levels, the driver's textures). Mapped on their own, they go back to the system as soon as a
  // slide leaves the window; glibc's sliding threshold would move them into per-thread arenas,
  // whose holes the next slide's buffers rarely fit, and the process would keep growing.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  mvDrawFilter::InitUnit();
  mvDrawFilter2::InitUnit();
  Dev3DEffects2::InitUnit();
  TesSlideEffect::InitUnit();
}

void FinalizeEngineUnits() {
  TesSlideEffect::DoneUnit();
  Dev3DEffects2::DoneUnit();
  mvDrawFilter2::DoneUnit();
  mvDrawFilter::DoneUnit();
}

}  // namespace sp
