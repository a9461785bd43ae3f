// Makes a forward-only source seekable: what has been read is kept in memory, and the source is
// read on, in steps of 4096 bytes, as far as reads and seeks reach.
#pragma once

#include <cstdint>

#include "base/streams/mvStream.h"

namespace sp {

class TCacheStream : public TMemoryStream {
public:
  using TStream::READ;
  using TStream::WRITE;

  static constexpr int32_t CACHESTEP = 4096;

  // The source (not owned) must stand at its start and be read by nobody else.
  explicit TCacheStream(TStream* source);

  // Caches up to the position first; a position past the source's end lands on it.
  void SETPOSITION(int64_t position) override;
  // The source's size, whatever has been cached.
  int64_t GETSIZE() override { return SourceSize; }
  // Offset must be 0.
  int32_t READ(std::span<uint8_t> buffer, int32_t offset, int32_t count) override;

  int32_t CachedBytes() const { return Cached; }

private:
  void CACHETO(int64_t n);

  TStream* Source;
  int32_t Cached = 0;
  int64_t SourceSize;
};

}  // namespace sp
