// The base of the decompression streams over zlib: the source bookkeeping, the input buffer, the
// progress hook, and the check that turns zlib's negative results into exceptions with zlib's
// own texts.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/streams/mvStream.h"

namespace sp {

SP_DECLARE_EXCEPTION(EZLibError, TCommonException);
SP_DECLARE_EXCEPTION(EZDecompressionError, EZLibError);

// zlib's text for a result code from 2 (need dictionary) down to -7; empty outside that range.
std::string _Z_ERRMSG(int32_t code);

// Answers a code of 0 or more unchanged; a negative one raises EZDecompressionError with its text.
int32_t ZDECOMPRESSCHECK(int32_t code);

class TCustomZStream : public TStream {
public:
  using TOnProgress = std::function<void(TCustomZStream* sender)>;
  static constexpr int32_t INPUTBUFFERSIZE = 65536;

  TOnProgress OnProgress;

  // Called after every piece of input taken from the source.
  virtual void DOPROGRESS();

protected:
  // Keeps the source (not owned) and its current position.
  explicit TCustomZStream(TStream* source);

  TStream* Source;
  // Where this stream last left the source: other streams may move a shared source meanwhile.
  int64_t SourcePosition;
  int64_t StartPosition;
  z_stream ZRec{};
  std::unique_ptr<uint8_t[]> InputBuffer;
};

}  // namespace sp
