// Random access to a stream's bytes for the information readers, through the shared stream
// wrapper, with a read-ahead window so that byte-by-byte scans stay cheap.
//
// Threads: one reader at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "base/streams/mvStream.h"

namespace sp {

class TStreamWindow {
public:
  explicit TStreamWindow(TStream* stream);
  int64_t Size() const { return StreamSize; }
  // Copies up to n bytes from pos; answers how many came.
  int32_t ReadAt(int64_t pos, void* buffer, int32_t n);
  // The byte at pos, or -1 beyond the end.
  int ByteAt(int64_t pos);
  // True when all n bytes at pos came.
  bool ReadAllAt(int64_t pos, void* buffer, int32_t n) { return ReadAt(pos, buffer, n) == n; }

private:
  TStream* Stream;
  int64_t StreamSize;
  std::vector<uint8_t> Window;
  int64_t WindowStart = -1;
};

inline uint32_t LittleEndian32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline uint16_t LittleEndian16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t BigEndian32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

}  // namespace sp
