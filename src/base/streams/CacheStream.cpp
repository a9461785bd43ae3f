#include "base/streams/CacheStream.h"

#include "base/core/SysObj2.h"

namespace sp {

TCacheStream::TCacheStream(TStream* source) : Source(source), SourceSize(source->GETSIZE()) {}

void TCacheStream::CACHETO(int64_t n) {
  if (!SP_ASSERT(n <= SourceSize, "")) n = SourceSize;
  while (Cached < n) {
    int64_t blockStart = Cached;
    int64_t blockEnd = blockStart + CACHESTEP;
    TMemoryStream::SETSIZE(blockEnd);
    // A memory stream that cannot grow keeps its size: nothing more can be cached.
    if (Size != blockEnd) return;
    Cached = static_cast<int32_t>(blockEnd);
    // A source may answer in pieces; a block filled short would shift all that follows.
    int32_t filled = 0;
    while (filled < CACHESTEP) {
      int32_t got = Source->READ(std::span(Bytes() + blockStart, CACHESTEP), filled, CACHESTEP - filled);
      if (got < 1) break;
      filled += got;
    }
  }
}

void TCacheStream::SETPOSITION(int64_t position) {
  position = std::min(position, SourceSize);
  if (position > 0) CACHETO(position);
  TMemoryStream::SETPOSITION(position);
}

int32_t TCacheStream::READ(std::span<uint8_t> buffer, int32_t offset, int32_t count) {
  if (!SP_ASSERT(offset == 0, "")) return 0;
  int64_t position = GETPOSITION();
  count = static_cast<int32_t>(std::min<int64_t>(count, SourceSize - position));
  if (count <= 0) return 0;
  CACHETO(position + count);
  TMemoryStream::SETPOSITION(position);
  return TMemoryStream::READ(buffer, 0, count);
}

}  // namespace sp
