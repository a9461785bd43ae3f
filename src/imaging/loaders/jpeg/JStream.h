// The compressed bytes of a JPEG held in memory, which the decoder reads from on every decode.
#pragma once

#include <cstdint>
#include <vector>

#include "base/core/LargeBlocks.h"

namespace sp {

class TJStream {
 public:
  // Below 1 empties the stream; otherwise the size becomes n and the array grows to hold it (the
  // bytes it grows by are not cleared: the caller writes them).
  void SETSIZE(int32_t n);
  // Clamped to 0..size.
  void SETPOSITION(int32_t p);
  // Copies min(count, size - position) bytes and advances; 0 when nothing is left.
  int32_t READ(void* buffer, int32_t count);

  int32_t GETSIZE() const { return Size; }
  int32_t GETPOSITION() const { return Position; }
  uint8_t* Memory() { return Bytes.data(); }

 private:
  // Filled by the caller before it is read: not cleared when it grows.
  std::vector<uint8_t, TLargeBlockAllocator<uint8_t>> Bytes;
  int32_t Size = 0;
  int32_t Position = 0;
};

}  // namespace sp
