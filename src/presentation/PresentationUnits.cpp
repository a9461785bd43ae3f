#include "presentation/PresentationUnits.h"

#include "presentation/calc/mvCalcUtils.h"
#include "presentation/filters/mvTesObjectFilters.h"
#include "presentation/modifiers/mvTesObjectMods.h"
#include "presentation/objects/mvTesObjectProps.h"

namespace sp {

void InitializePresentationUnits() {
  // Formulas, curves and colour filters.
  mvCalcUtils::InitUnit();
  mvTesObjectFilters::InitUnit();
  // Object modifiers and object properties.
  mvTesObjectMods::InitUnit();
  mvTesObjectProps::InitUnit();
}

void FinalizePresentationUnits() {
  // Object modifiers and object properties.
  mvTesObjectProps::DoneUnit();
  mvTesObjectMods::DoneUnit();
  // Formulas, curves and colour filters.
  mvTesObjectFilters::DoneUnit();
  mvCalcUtils::DoneUnit();
}

}  // namespace sp
