#include "presentation/drawing/TransitionFilter.h"

namespace sp {

THook<TGetTransitionFilterProc> GETTRANSITIONFILTER;

}  // namespace sp
