// Memory for large buffers that are written whole soon after they are made: decoded pixels, a
// picture file's bytes. Each 4 KB page a process touches first costs a page fault, which on
// virtual machines costs tens of microseconds; a buffer of a photograph has thousands of them.
// Blocks of 2 MB and more are therefore aligned to and advised for the processor's large pages
// (one fault where there were 512), and blocks the heap takes back are kept for the next ones.
//
// Threads: any thread.
#pragma once

#include <cstddef>
#include <new>
#include <utility>

namespace sp {

// The size from which a block is laid out in large pages.
inline constexpr size_t kLargeBlockBytes = size_t(2) << 20;

// Like operator new; blocks of kLargeBlockBytes or more are aligned and advised for large pages.
// Throws std::bad_alloc.
void* ALLOCLARGEBLOCK(size_t bytes);
// Gives back a block of ALLOCLARGEBLOCK with the size it was asked for.
void FREELARGEBLOCK(void* block, size_t bytes) noexcept;

// The heap keeps blocks up to 32 MB in its own memory, and freed memory up to 64 MB, so that the
// next picture's buffers reuse pages already touched instead of fresh mappings. Not under an
// address-space limit, where every reserved byte counts. Call before any thread allocates.
void KEEPFREEDBLOCKSFORREUSE(bool addressSpaceLimited);

// An allocator for containers of large buffers: ALLOCLARGEBLOCK's memory, and the elements a
// container adds without a value left uninitialised (memory about to be written whole need not
// be cleared first).
template <class T>
struct TLargeBlockAllocator {
  using value_type = T;
  TLargeBlockAllocator() = default;
  template <class U>
  TLargeBlockAllocator(const TLargeBlockAllocator<U>&) noexcept {}

  T* allocate(size_t n) {
    if (n > size_t(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(ALLOCLARGEBLOCK(n * sizeof(T)));
  }
  void deallocate(T* p, size_t n) noexcept { FREELARGEBLOCK(p, n * sizeof(T)); }

  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }

  template <class U>
  bool operator==(const TLargeBlockAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace sp
