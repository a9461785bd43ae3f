/*
 * Maps zlib result codes to texts and exceptions, and sets up the state that the decompression
 * streams share.
 */
#include "base/streams/maczlib.h"

#include <array>

namespace sp {
namespace {

// Indexed by 2 minus the result code.
constexpr std::array<const char*, 10> kZErrorTexts = {
    "need dictionary", "stream end",   "",           "file error",           "stream error",
    "data error",      "insufficient memory", "buffer error", "incompatible version", ""};

}  // namespace

std::string _Z_ERRMSG(int32_t code) {
  // Code -3 gives index 5, "data error".
  int32_t index = 2 - code;
  if (index < 0 || index >= static_cast<int32_t>(kZErrorTexts.size())) return {};
  return kZErrorTexts[static_cast<size_t>(index)];
}

int32_t ZDECOMPRESSCHECK(int32_t code) {
  // Only negative codes raise; 1 (stream end) comes back for the caller to act on.
  if (code < 0) throw EZDecompressionError(_Z_ERRMSG(code));
  return code;
}

// StartPosition copies SourcePosition, so it must stay declared after it: members are initialised
// in declaration order.
TCustomZStream::TCustomZStream(TStream* source)
    : Source(source),
      SourcePosition(source->GETPOSITION()),
      StartPosition(SourcePosition),
      InputBuffer(std::make_unique<uint8_t[]>(INPUTBUFFERSIZE)) {}

void TCustomZStream::DOPROGRESS() {
  if (OnProgress) OnProgress(this);
}

}  // namespace sp
