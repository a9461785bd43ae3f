// One prepared slide of the loader's window: its times on the unbounded show time line and the
// shared timing it follows. The loader's cache owns every container; the engine borrows them
// through the slide list it receives.
//
// Threads: made and freed by the loader thread; read by the engine thread only between the
// delivery of a list that holds it and the delivery of the next list without it.
#pragma once

#include <cstdint>

#include "base/core/SysObj2.h"
#include "engine/slides/mvTesTimings2.h"
#include "presentation/show/mvTesSource2.h"

namespace sp {

class TDrawContainer : public TRefObject {
 public:
  TRef<TTiming> Timing;
  // The slide's times with the repetition offset already added to start, end and full end.
  TSlideTimes Times;
  // Repetition number times the show duration, in ms.
  double RepOffset = 0;
  // Slide index counted through the repetitions: repetition × slide count + slide.
  int32_t AbsIndex = 0;
};

}  // namespace sp
