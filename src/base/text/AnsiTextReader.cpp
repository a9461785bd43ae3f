/*
 * Reads 8-bit text in blocks and converts it to UTF-16 through the ANSI code page's converter. The
 * converter holds the current block and the index of the next byte. A saved position is the
 * block's start plus that index; restoring it only seeks, and the next READ fetches the block
 * again.
 */
#include "base/text/AnsiTextReader.h"

#include <algorithm>

namespace sp {

TAnsiReader::TAnsiReader(TStream* stream)
    : TTextReader(stream), Converter(wpCharConvert::ANSICODEPAGE()->GETCONVERTER()), BlockPos(stream->GETPOSITION()) {
  Converter->Bytes.resize(BLOCKSIZE);
}

bool TAnsiReader::FETCHBLOCK() {
  BlockPos = Stream->GETPOSITION();
  int32_t got = Stream->READ(Converter->Bytes, BLOCKSIZE);
  BlockLen = std::max(got, 0);
  // Skips the bytes used before a restored position. If the block is now shorter, say 300 bytes
  // for index 500, the index stops at 300 and the answer is false.
  Converter->Index = std::min(StartIndex, BlockLen);
  StartIndex = 0;
  return BlockLen > Converter->Index;
}

int32_t TAnsiReader::READ(std::u16string& text, int32_t start, int32_t count) {
  // A start below 1 counts as 1, and text is never lengthened: start 3 and count 10 in 8
  // characters give 6.
  int64_t first = std::max(start, 1) - 1;
  int32_t wanted = static_cast<int32_t>(std::min<int64_t>(count, static_cast<int64_t>(text.size()) - first));
  int32_t done = 0;
  while (done < wanted) {
    int32_t left = BlockLen - Converter->Index;
    if (left <= 0) {
      if (!FETCHBLOCK()) break;
      continue;
    }
    done += Converter->BYTESTOWIDESTRING(text, static_cast<int32_t>(first) + 1 + done, std::min(wanted - done, left));
  }
  return done;
}

TRef<TTextPosition> TAnsiReader::GETPOSITION() {
  auto position = MakeRef<TAnsiTextPosition>(this);
  position->BlockPos = BlockPos;
  // Before the restored block is fetched, the index still waits in StartIndex.
  position->Index = BlockLen > 0 ? Converter->Index : StartIndex;
  return position;
}

void TAnsiReader::SETPOSITON(TTextPosition* position) {
  auto* ansi = dynamic_cast<TAnsiTextPosition*>(position);
  // Refuses nil and positions taken from another reader before anything changes.
  if (!ansi || ansi->Reader != this) throw EStreamSeekError();
  Stream->SETPOSITION(ansi->BlockPos);
  BlockPos = ansi->BlockPos;
  // Marks the block as used up, so the next READ fetches from the new place.
  BlockLen = 0;
  Converter->Index = 0;
  StartIndex = ansi->Index;
  if (Stream->GETPOSITION() != ansi->BlockPos) throw EIncorrectPositionValue();
}

namespace AnsiTextReader {

void InitUnit() { REGISTERTEXTREADER(TextReaderClass<TAnsiReader>("TAnsiReader")); }

}  // namespace AnsiTextReader
}  // namespace sp
