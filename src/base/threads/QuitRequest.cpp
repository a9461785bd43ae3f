#include "base/threads/QuitRequest.h"

#include <unistd.h>

#include <atomic>

#include "base/log/wpLog.h"

namespace sp {
namespace {

std::atomic<bool> gQuitRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");
std::atomic<std::thread::id> gEndingThread{};

}  // namespace

void REQUESTQUIT() { gQuitRequested.store(true, std::memory_order_relaxed); }

bool QUITREQUESTED() { return gQuitRequested.load(std::memory_order_relaxed); }

void ENDATQUITREQUESTON(std::thread::id thread) { gEndingThread.store(thread); }

void POLLQUITREQUEST() {
  if (!QUITREQUESTED() || gEndingThread.load() != std::this_thread::get_id()) return;
  // The load has the program's objects half made: they are left to the operating system, as the
  // program's threads are.
  LOG()->STR(u"Quit requested while loading");
  LOG()->STDEPILOG();
  RESETLOG();
  _exit(0);
}

}  // namespace sp
