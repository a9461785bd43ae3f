// The slide window as the loader hands it to the engine (message 101): up to three prepared
// containers, which stay the loader cache's. The loader's side owns it, so that the loader needs
// nothing of the engine's protocol but the queue and the code it is given.
//
// Threads: made on the loader thread, read on the engine thread while the loader waits in SEND.
#pragma once

#include <array>
#include <cstdint>

#include "base/core/SysObj2.h"

namespace sp {

class TDrawContainer;

// The slide window never holds more containers than this.
constexpr int32_t MAXSLIDECONTAINERS = 3;

class TSlideData : public TRefObject {
 public:
  // A count outside 0..3 is reported and clamped.
  TSlideData(TDrawContainer* const* items, int32_t count);

  std::array<TDrawContainer*, MAXSLIDECONTAINERS> Items{};
  int32_t Count = 0;
};

}  // namespace sp
