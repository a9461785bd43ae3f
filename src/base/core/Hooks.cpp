#include "base/core/Hooks.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace sp {
namespace {

// TThreads between start and the return of their procedure.
std::atomic<int32_t> gRunningThreads{0};

}  // namespace

void HOOKSTHREADSTARTED() { gRunningThreads.fetch_add(1); }

void HOOKSTHREADENDED() { gRunningThreads.fetch_sub(1); }

bool HOOKSMAYCHANGE() { return gRunningThreads.load() == 0; }

void CHECKHOOKCHANGE() {
#ifndef NDEBUG
  if (HOOKSMAYCHANGE()) return;
  // A developer's error, not the show's: stop where it happened, as a failed assert would.
  std::fputs("Hook set while a thread runs: hooks change only during unit initialisation\n",
             stderr);
  std::abort();
#endif
}

}  // namespace sp
