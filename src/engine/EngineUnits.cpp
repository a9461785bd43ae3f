#include "engine/EngineUnits.h"

#include "engine/transitions/Dev3DEffects2.h"
#include "engine/transitions/mvDrawFilter.h"

namespace sp {

// The transition filters' soft-edge tables, then the factory behind the drawer's filter hook.
void InitializeEngineUnits() {
  mvDrawFilter::InitUnit();
  Dev3DEffects2::InitUnit();
}

void FinalizeEngineUnits() {
  Dev3DEffects2::DoneUnit();
  mvDrawFilter::DoneUnit();
}

}  // namespace sp
