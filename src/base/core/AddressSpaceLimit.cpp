/*
 * Reads the soft address-space limit, caps the number of malloc arenas when it is finite, and
 * keeps the answer in an atomic flag for later queries.
 */
#include "base/core/AddressSpaceLimit.h"

#include <malloc.h>
#include <sys/resource.h>

#include <atomic>

namespace sp {

namespace {
std::atomic<bool> UnderLimit{false};
}  // namespace

bool FITHEAPSTOADDRESSLIMIT() {
  rlimit limit{};
  // A failed getrlimit counts as no limit.
  const bool limited = getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
  UnderLimit.store(limited, std::memory_order_relaxed);
  if (limited) mallopt(M_ARENA_MAX, kHeapsUnderAddressLimit);
  return limited;
}

bool UNDERADDRESSSPACELIMIT() { return UnderLimit.load(std::memory_order_relaxed); }

}  // namespace sp
