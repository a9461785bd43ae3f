#include "engine/EngineUnits.h"

#include "engine/transitions/Dev3DEffects2.h"
#include "engine/transitions/TesSlideEffect.h"
#include "engine/transitions/mvDrawFilter.h"
#include "engine/transitions/mvDrawFilter2.h"

namespace sp {

// The transition filters' soft-edge tables, then the factory behind the drawer's filter hook,
// then the custom transition behind the factory's.
void InitializeEngineUnits() {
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
