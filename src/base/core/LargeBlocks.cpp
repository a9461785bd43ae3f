#include "base/core/LargeBlocks.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdlib>

namespace sp {

namespace {

size_t RoundedToLargePages(size_t bytes) {
  return (bytes + kLargeBlockBytes - 1) & ~(kLargeBlockBytes - 1);
}

}  // namespace

void* ALLOCLARGEBLOCK(size_t bytes) {
  if (bytes < kLargeBlockBytes) return ::operator new(bytes);
  const size_t rounded = RoundedToLargePages(bytes);
  if (rounded < bytes) throw std::bad_alloc();
  void* block = nullptr;
  if (posix_memalign(&block, kLargeBlockBytes, rounded) != 0) throw std::bad_alloc();
  // Only advice: where large pages are not to be had, the block is laid out in small ones.
  madvise(block, rounded, MADV_HUGEPAGE);
  return block;
}

void FREELARGEBLOCK(void* block, size_t bytes) noexcept {
  if (bytes < kLargeBlockBytes)
    ::operator delete(block);
  else
    std::free(block);
}

void KEEPFREEDBLOCKSFORREUSE(bool addressSpaceLimited) {
  if (addressSpaceLimited) return;
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
}

}  // namespace sp
