/*
 * Serves reads from an in-memory array that may be longer than Size; Position never passes Size.
 */
#include "imaging/loaders/jpeg/JStream.h"

#include <algorithm>
#include <cstring>

namespace sp {

void TJStream::SETSIZE(int32_t n) {
  if (n < 1) {
    Bytes.clear();
    Size = 0;
  } else {
    if (Bytes.size() < size_t(n)) Bytes.resize(size_t(n));
    Size = n;
  }
  Position = std::min(Position, Size);
}

void TJStream::SETPOSITION(int32_t p) { Position = std::clamp(p, 0, Size); }

int32_t TJStream::READ(void* buffer, int32_t count) {
  // With Size 10 and Position 8, a request for 5 copies 2; a negative count copies none.
  const int32_t n = std::clamp(Size - Position, 0, std::max(count, 0));
  if (n > 0) std::memcpy(buffer, Bytes.data() + Position, size_t(n));
  Position += n;
  return n;
}

}  // namespace sp
