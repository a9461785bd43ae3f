// Small helpers of the show tests: file names from UTF-8 text, a stream read to its end, and
// bytes that do not repeat soon (so that a read at a wrong offset shows). Header-only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/streams/mvStream.h"
#include "base/text/mvUTF8.h"

namespace sp::test {

inline std::u16string U16(const std::string& s) { return UTF8TOWIDESTRING(s); }

// Read in pieces of the size given.
inline std::string ReadAll(TStream* stream, int32_t piece = 65536) {
  std::string out;
  std::vector<uint8_t> buffer(static_cast<size_t>(piece));
  for (int32_t got; (got = stream->READ(buffer, piece)) > 0;)
    out.append(buffer.begin(), buffer.begin() + got);
  return out;
}

inline std::string VariedBytes(size_t n, uint32_t seed = 7) {
  std::string s(n, '\0');
  for (char& c : s) {
    seed = seed * 1664525u + 1013904223u;
    c = static_cast<char>(seed >> 24);
  }
  return s;
}

}  // namespace sp::test
