/*
 * Holds a quit flag and the id of the one thread whose load it may cancel; a poll throws only when
 * the flag is set and the caller has that id.
 */
#include "base/threads/QuitRequest.h"

#include <atomic>

namespace sp {
namespace {

std::atomic<bool> gQuitRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");
std::atomic<std::thread::id> gCancelledThread{};

}  // namespace

// Relaxed order is enough because the flag publishes no other data.
void REQUESTQUIT() { gQuitRequested.store(true, std::memory_order_relaxed); }

bool QUITREQUESTED() { return gQuitRequested.load(std::memory_order_relaxed); }

void CANCELLOADSATQUITON(std::thread::id thread) { gCancelledThread.store(thread); }

void POLLQUITREQUEST() {
  if (!QUITREQUESTED() || gCancelledThread.load() != std::this_thread::get_id()) return;
  throw ELoadCancelled{};
}

}  // namespace sp
