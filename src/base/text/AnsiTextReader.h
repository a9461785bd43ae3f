// The text reader of last resort: 8-bit text in the system's ANSI code page, converted a block
// at a time.
#pragma once

#include <cstdint>

#include "base/text/TextReaders.h"
#include "base/text/wpCharConvert.h"

namespace sp {

class TAnsiTextPosition : public TTextPosition {
public:
  using TTextPosition::TTextPosition;
  // The stream position of the block and the index of the next byte in it.
  int64_t BlockPos = 0;
  int32_t Index = 0;
};

class TAnsiReader : public TTextReader {
public:
  static constexpr int32_t BLOCKSIZE = 4096;

  explicit TAnsiReader(TStream* stream);
  // Any stream is 8-bit text.
  static bool RECOGNIZE(TStream*) { return true; }

  int32_t READ(std::u16string& text, int32_t start, int32_t count) override;
  TRef<TTextPosition> GETPOSITION() override;
  void SETPOSITON(TTextPosition* position) override;

private:
  // Reads the next block; false at the end of the stream.
  bool FETCHBLOCK();

  TRef<TCharConverter> Converter;
  int64_t BlockPos;
  int32_t BlockLen = 0;
  // Where the next block read starts converting (set by SETPOSITON).
  int32_t StartIndex = 0;
};

namespace AnsiTextReader {
// Registers the ANSI reader.
void InitUnit();
}  // namespace AnsiTextReader

}  // namespace sp
