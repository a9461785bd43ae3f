/*
 * A probe maps the asked number of bytes and unmaps them at once, unless the hook answers first.
 */
#include "render/gl/DriverHeadroom.h"

#include <sys/mman.h>

#include "base/core/AddressSpaceLimit.h"

namespace sp {

THook<THeadroomProbe> HEADROOMPROBE;

bool HASADDRESSSPACEFOR(size_t bytes) {
  if (HEADROOMPROBE) return HEADROOMPROBE(bytes);
  if (!UNDERADDRESSSPACELIMIT()) return true;
  // Untouched pages take address space but no memory.
  void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (block == MAP_FAILED) return false;
  munmap(block, bytes);
  return true;
}

}  // namespace sp
