#include "presentation/PresentationUnits.h"

#include "presentation/files/mvTesFileAccessor2.h"
#include "presentation/files/wpLoadCallBack.h"
#include "presentation/show/PresentationPaths.h"
#include "presentation/show/mvTesLoader2.h"
#include "presentation/show/mvTesSlideRandom.h"

namespace sp {

void InitializePresentationUnits() {
  // Show container, locator and file accessor.
  PresentationPaths::InitUnit();
  wpLoadCallBack::InitUnit();
  mvTesFileAccessor2::InitUnit();
  mvTesSlideRandom::InitUnit();
  mvTesLoader2::InitUnit();
}

void FinalizePresentationUnits() {
  // Show container, locator and file accessor.
  mvTesLoader2::DoneUnit();
  mvTesSlideRandom::DoneUnit();
  mvTesFileAccessor2::DoneUnit();
  wpLoadCallBack::DoneUnit();
  PresentationPaths::DoneUnit();
}

}  // namespace sp
