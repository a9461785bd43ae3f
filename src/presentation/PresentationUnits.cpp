#include "presentation/PresentationUnits.h"

#include "presentation/calc/mvCalcUtils.h"
#include "presentation/filters/mvTesObjectFilters.h"

namespace sp {

void InitializePresentationUnits() {
  // Formulas, curves and colour filters.
  mvCalcUtils::InitUnit();
  mvTesObjectFilters::InitUnit();
}

void FinalizePresentationUnits() {
  // Formulas, curves and colour filters.
  mvTesObjectFilters::DoneUnit();
  mvCalcUtils::DoneUnit();
}

}  // namespace sp
