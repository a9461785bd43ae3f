// The base and media units brought up around a media benchmark's run.
#pragma once

#include "base/BaseUnits.h"
#include "media/MediaUnits.h"

namespace sp::bench {

struct TMediaUnits {
  TMediaUnits() {
    InitializeBaseUnits();
    InitializeMediaUnits();
  }
  ~TMediaUnits() {
    FinalizeMediaUnits();
    FinalizeBaseUnits();
  }
  TMediaUnits(const TMediaUnits&) = delete;
  TMediaUnits& operator=(const TMediaUnits&) = delete;
};

}  // namespace sp::bench
