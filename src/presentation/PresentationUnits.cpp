#include "presentation/PresentationUnits.h"

#include "presentation/calc/mvCalcUtils.h"

namespace sp {

void InitializePresentationUnits() {
  // Formulas, curves and colour filters.
  mvCalcUtils::InitUnit();
}

void FinalizePresentationUnits() {
  // Formulas, curves and colour filters.
  mvCalcUtils::DoneUnit();
}

}  // namespace sp
