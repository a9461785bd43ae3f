// Writes the packed image container for the loader tests and fuzz seeds: "MVGF", the field
// count, the named text fields in order, then the payload (usually a raw-deflated bitmap file).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "BmpWriter.h"
#include "StreamFixtures.h"

namespace sp::test {

using TGfxFields = std::vector<std::pair<std::string, std::string>>;

inline void PutGfxString(std::string& out, const std::string& s) {
  PutLE(out, s.size(), 2);
  out += s;
}

inline std::string WriteGfx(const TGfxFields& fields, const std::string& payload) {
  std::string out = "MVGF";
  PutLE(out, fields.size(), 2);
  for (const auto& [name, value] : fields) {
    PutGfxString(out, name);
    PutGfxString(out, value);
  }
  return out + payload;
}

inline std::string RawDeflateText(const std::string& plain) {
  Bytes packed = RawDeflate(Bytes(plain.begin(), plain.end()));
  return std::string(packed.begin(), packed.end());
}

// The required fields for a picture of the size, then any others.
inline TGfxFields GfxFields(int32_t width, int32_t height, TGfxFields more = {}) {
  TGfxFields f = {{"File", "picture.png"},
                  {"Width", std::to_string(width)},
                  {"Height", std::to_string(height)},
                  {"OriginalSize", "1234"}};
  f.insert(f.end(), more.begin(), more.end());
  return f;
}

}  // namespace sp::test
