// Windows bitmap files with information headers larger than 40 bytes (52, 56, 108, 124), whose
// bit-field masks lie inside the header, for the loader tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "BmpWriter.h"

namespace sp::test {

// The fixture written with a header of headerSize bytes holding masks (red, green, blue, then
// alpha) from its 40th byte; the fixture's own Masks and Palette still follow the header.
inline std::string WriteBmpWithLargeHeader(const TBmpFixture& f, uint32_t headerSize,
                                           const std::vector<uint32_t>& masks) {
  constexpr size_t kSmallHeaderEnd = 14 + 40;
  std::string file = WriteBmp(f);
  std::string extra;
  for (uint32_t m : masks) PutLE(extra, m, 4);
  extra.resize(headerSize - 40, '\0');
  file.insert(kSmallHeaderEnd, extra);
  auto patch = [&file](size_t at, uint32_t value) {
    std::string bytes;
    PutLE(bytes, value, 4);
    file.replace(at, 4, bytes);
  };
  const uint32_t grown = headerSize - 40;
  patch(2, uint32_t(int64_t(file.size()) + f.FileSizeDelta));
  uint32_t pixelOffset = 0;
  for (int i = 0; i < 4; ++i) pixelOffset |= uint32_t(uint8_t(file[10 + size_t(i)])) << (8 * i);
  patch(10, pixelOffset + grown);
  patch(14, headerSize);
  return file;
}

}  // namespace sp::test
