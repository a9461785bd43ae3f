#include "imaging/metadata/MVJPEGICCEXTRACTOR.h"

#include "base/log/LOGOFF.h"

namespace sp {

namespace {

// Identifier "ICC_PROFILE" with its terminator, then the sequence number and the count.
constexpr int32_t kIccHeaderSize = 14;

bool HasLength(uint8_t marker) {
  return (marker >= 0xC0 && marker <= 0xCF) || (marker >= 0xE0 && marker <= 0xEF) ||
         (marker >= 0xDA && marker <= 0xDD) || marker == 0xFE;
}

bool ReadByte(TStream* stream, uint8_t& b) {
  return stream->READ(std::span<uint8_t>(&b, 1), 1) == 1;
}

// The image loaders write to the silent loader log; the lines name where a broken file went wrong.
void LogAt(std::u16string_view text, int64_t position) { LOGOFF::LOG()->INT(text, position, u""); }

}  // namespace

TBYTEDYNARRAY EXTRACTICC(TStream* stream) {
  TBYTEDYNARRAY result;
  const int64_t size = stream->GETSIZE();
  if (size > MAXALLOWEDJPEGSIZE) return result;
  stream->SETPOSITION(0);
  bool first = true;
  for (;;) {
    uint8_t b = 0;
    if (!ReadByte(stream, b)) {
      LOGOFF::LOG()->STR(u"Jpeg Marker expected");
      return result;
    }
    if (b != 0xFF) {
      LogAt(u"Error: marker expected at ", stream->GETPOSITION() - 1);
      return result;
    }
    uint8_t marker = 0;
    if (!ReadByte(stream, marker)) return result;
    while (marker == 0xFF) {
      LogAt(u"Error: duplicate $FF encountered at ", stream->GETPOSITION() - 1);
      if (!ReadByte(stream, marker)) return result;
    }
    if (first && marker != 0xD8) return result;
    first = false;
    int64_t length = 0;
    if (HasLength(marker)) {
      uint8_t hi = 0, lo = 0;
      if (ReadByte(stream, hi) && ReadByte(stream, lo)) length = int64_t(hi << 8 | lo) - 2;
      // A length field below 2 is broken: nothing after it can be trusted.
      if (length < 0) return result;
    }
    const int64_t start = stream->GETPOSITION();
    if (marker == 0xE2) {
      // Too short a segment or one that runs past the stream holds no profile.
      if (length <= kIccHeaderSize || start + length > size) return result;
      stream->SETPOSITION(start + kIccHeaderSize);
      result.resize(size_t(length - kIccHeaderSize));
      const int32_t n = int32_t(result.size());
      if (stream->READ(result, n) != n) result.clear();
      return result;
    }
    if (marker == 0xDA || marker == 0) return result;
    stream->SETPOSITION(start + length);
  }
}

}  // namespace sp
