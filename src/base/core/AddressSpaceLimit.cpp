#include "base/core/AddressSpaceLimit.h"

#include <malloc.h>
#include <sys/resource.h>

namespace sp {

bool FITHEAPSTOADDRESSLIMIT() {
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return false;
  mallopt(M_ARENA_MAX, kHeapsUnderAddressLimit);
  return true;
}

}  // namespace sp
