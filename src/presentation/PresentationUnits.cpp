#include "presentation/PresentationUnits.h"

#include "presentation/calc/mvCalcUtils.h"
#include "presentation/drawing/mvDrawManager2.h"
#include "presentation/files/mvTesFileAccessor2.h"
#include "presentation/files/wpLoadCallBack.h"
#include "presentation/filters/mvTesObjectFilters.h"
#include "presentation/modifiers/mvTesObjectMods.h"
#include "presentation/objects/TesViewPort.h"
#include "presentation/objects/mvTesObjectProps.h"
#include "presentation/objects/mvTesObjects4.h"
#include "presentation/show/PresentationPaths.h"
#include "presentation/show/mvTesLoader2.h"
#include "presentation/show/mvTesSlideRandom.h"

namespace sp {

// In the program's start-up order: the path hooks, the slide-section lookup and the preload
// callback, the file accessor with its image cache, the object filters, the show loader, then the
// formulas, the object modifiers and the object properties; then the drawing lock, the
// show-object factory and the viewport objects chained in front of it.
void InitializePresentationUnits() {
  PresentationPaths::InitUnit();
  wpLoadCallBack::InitUnit();
  mvTesSlideRandom::InitUnit();
  mvTesFileAccessor2::InitUnit();
  mvTesObjectFilters::InitUnit();
  mvTesLoader2::InitUnit();
  mvCalcUtils::InitUnit();
  mvTesObjectMods::InitUnit();
  mvTesObjectProps::InitUnit();
  mvDrawManager2::InitUnit();
  mvTesObjects4::InitUnit();
  TesViewPort::InitUnit();
}

void FinalizePresentationUnits() {
  TesViewPort::DoneUnit();
  mvTesObjects4::DoneUnit();
  mvDrawManager2::DoneUnit();
  mvTesObjectProps::DoneUnit();
  mvTesObjectMods::DoneUnit();
  mvCalcUtils::DoneUnit();
  mvTesLoader2::DoneUnit();
  mvTesObjectFilters::DoneUnit();
  mvTesFileAccessor2::DoneUnit();
  mvTesSlideRandom::DoneUnit();
  wpLoadCallBack::DoneUnit();
  PresentationPaths::DoneUnit();
}

}  // namespace sp
