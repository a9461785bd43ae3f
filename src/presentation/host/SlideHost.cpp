#include "presentation/host/SlideHost.h"

#include <cstdint>
#include <vector>

#include "base/streams/mvStream.h"

namespace sp {

// The length is read from the file, so it is bounded by the bytes that follow it before it
// sizes anything.
std::u16string READEXEGUID(TStream* stream) {
  if (!stream) return {};
  uint8_t lengthBytes[4];
  if (stream->READ(lengthBytes, 0, 4) != 4) return {};
  const int32_t length =
      static_cast<int32_t>(uint32_t(lengthBytes[0]) | uint32_t(lengthBytes[1]) << 8 |
                           uint32_t(lengthBytes[2]) << 16 | uint32_t(lengthBytes[3]) << 24);
  const int64_t left = stream->GETSIZE() - stream->GETPOSITION();
  if (length < 0 || int64_t(length) * 2 > left) return {};
  std::vector<uint8_t> bytes(size_t(length) * 2);
  if (length > 0 && stream->READ(bytes, 0, length * 2) != length * 2) return {};
  std::u16string text(size_t(length), u'\0');
  for (int32_t i = 0; i < length; ++i)
    text[i] = static_cast<char16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
  return text;
}

}  // namespace sp
