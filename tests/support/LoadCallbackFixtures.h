// A scripted clock and a yield counter behind the load callbacks, so that tests count the
// yields instead of timing them. Header-only.
#pragma once

#include <atomic>
#include <cstdint>

#include "presentation/files/wpLoadCallBack.h"

namespace sp::test {

struct ScriptedLoadClock {
  static inline std::atomic<uint32_t> Now{1000};
  static inline std::atomic<int32_t> Sleep0{0};
  static inline std::atomic<int32_t> Sleep1{0};

  uint32_t (*SavedClock)() = wpLoadCallBack::CLOCK;
  void (*SavedYield)(int32_t) = wpLoadCallBack::YIELD;
  TPreloadMode SavedMode = wpLoadCallBack::MODE.load();

  ScriptedLoadClock() {
    Now = 1000;
    Sleep0 = 0;
    Sleep1 = 0;
    wpLoadCallBack::CLOCK = [] { return Now.load(); };
    wpLoadCallBack::YIELD = [](int32_t ms) { ++(ms == 0 ? Sleep0 : Sleep1); };
  }
  ~ScriptedLoadClock() {
    SETPRELOADMODE(SavedMode);
    wpLoadCallBack::CLOCK = SavedClock;
    wpLoadCallBack::YIELD = SavedYield;
  }
};

}  // namespace sp::test
