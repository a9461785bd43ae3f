#include "presentation/PresentationUnits.h"

namespace sp {

void InitializePresentationUnits() {}

void FinalizePresentationUnits() {}

}  // namespace sp
