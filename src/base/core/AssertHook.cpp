/*
 * Routes a failed check to the procedure held in an atomic pointer, or to standard error while
 * that pointer is null.
 */
#include "base/core/AssertHook.h"

#include <atomic>
#include <cstdio>

namespace sp {
namespace {

std::atomic<TAssertProc> gAssertProc{nullptr};

}  // namespace

void SetAssertProc(TAssertProc proc) { gAssertProc.store(proc); }

void CallAssertProc(std::string_view message, std::string_view fileName, int line, uintptr_t addr) {
  // Loaded once, so the pointer tested is the one called even if another thread replaces it.
  if (TAssertProc proc = gAssertProc.load()) {
    proc(message, fileName, line, addr);
    return;
  }
  std::fprintf(stderr, "Assertion: %.*s at %.*s line:%d\n", static_cast<int>(message.size()),
               message.data(), static_cast<int>(fileName.size()), fileName.data(), line);
}

}  // namespace sp
