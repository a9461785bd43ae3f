/*
 * Inflates zlib-format or raw deflate data in two ways. The stream classes pull: READ points zlib
 * at the caller's buffer and calls FILLINPUT when the input runs out, and seeking is built on READ
 * and RESTART. TInflator pushes a whole source into a destination in one call. A zlib record must
 * be initialised before it inflates and ended afterwards; the streams track this with Initialised,
 * PERFORM with a guard object.
 */
#include "base/streams/wpZlibUnpack.h"

namespace sp {
namespace {

constexpr int32_t kSkipPiece = 8192;

[[noreturn]] void InvalidOperation() { throw EZDecompressionError("Invalid ZStream operation!"); }

// Ends a zlib record on every way out of the inflator.
struct TInflateEndGuard {
  z_stream& Rec;
  ~TInflateEndGuard() { INFLATEEND(Rec); }
};

}  // namespace

int32_t INFLATEINIT2(z_stream& rec, int32_t windowBits) { return inflateInit2(&rec, windowBits); }
int32_t INFLATE(z_stream& rec, int32_t flush) { return inflate(&rec, flush); }
int32_t INFLATEEND(z_stream& rec) { return inflateEnd(&rec); }
int32_t INFLATERESET(z_stream& rec) { return inflateReset(&rec); }

// ---- TZDecompressionStream

TZDecompressionStream::TZDecompressionStream(TStream* source) : TCustomZStream(source) {
  // While this constructor runs, the virtual call reaches this class's own ZLIBINIT, not a
  // descendant's. Descendants therefore use the deferring constructor and call theirs themselves.
  ZLIBINIT();
}

TZDecompressionStream::TZDecompressionStream(TStream* source, TDeferInit) : TCustomZStream(source) {}

void TZDecompressionStream::ZLIBINIT() {
  ZRec.next_in = InputBuffer.get();
  // No input yet, so the first READ goes to FILLINPUT.
  ZRec.avail_in = 0;
  ZDECOMPRESSCHECK(INFLATEINIT2(ZRec, ZLIBWINDOWBITS));
  // Reached only when the start succeeded, so DISPOSE does not end a record that never began.
  MarkInitialised();
}

void TZDecompressionStream::DISPOSE() {
  if (Initialised) INFLATEEND(ZRec);
  Initialised = false;
  TCustomZStream::DISPOSE();
}

int64_t TZDecompressionStream::GETPOSITION() { return Produced; }

void TZDecompressionStream::SETPOSITION(int64_t position) { SEEK(position, 0); }

int32_t TZDecompressionStream::WRITE(std::span<const uint8_t>, int32_t, int32_t) {
  InvalidOperation();
}

bool TZDecompressionStream::FILLINPUT() {
  int32_t got = Source->READ(std::span(InputBuffer.get(), INPUTBUFFERSIZE), 0, INPUTBUFFERSIZE);
  // A failing source must not pass for one that has ended.
  if (got < 0) throw EStreamReadError();
  if (got == 0) return false;
  ZRec.next_in = InputBuffer.get();
  ZRec.avail_in = static_cast<uInt>(got);
  // Remembered so that READ can return here if someone else moves the source between reads.
  SourcePosition = Source->GETPOSITION();
  Consumed += got;
  DOPROGRESS();
  return true;
}

int32_t TZDecompressionStream::READ(std::span<uint8_t> buffer, int32_t offset, int32_t count) {
  count = FitToBuffer(buffer.size(), offset, count);
  if (count <= 0 || Finished) return 0;
  if (Source->GETPOSITION() != SourcePosition) Source->SETPOSITION(SourcePosition);
  ZRec.next_out = buffer.data() + offset;
  ZRec.avail_out = static_cast<uInt>(count);
  // Loops until the buffer is full or the end marker is met, so a count below the one asked for
  // means the data has ended.
  while (ZRec.avail_out > 0 && !Finished) {
    // A source that never held anything is an empty stream, not a damaged one.
    if (ZRec.avail_in == 0 && !FILLINPUT() && Consumed == 0) break;
    uInt spaceBefore = ZRec.avail_out;
    // Also called when the source has run dry after giving some data: zlib may still hold output,
    // and otherwise its result tells that the data is cut short.
    int32_t result = INFLATE(ZRec, Z_NO_FLUSH);
    Produced += spaceBefore - ZRec.avail_out;
    if (result == Z_STREAM_END) {
      // What follows the compressed data is not ours: later reads answer 0.
      Finished = true;
      // Drops bytes already buffered beyond the end marker.
      ZRec.avail_in = 0;
      SourcePosition = Source->GETPOSITION();
    } else if (result == Z_NEED_DICT) {
      // No dictionary is ever supplied: asking again would never make progress.
      throw EZDecompressionError(_Z_ERRMSG(result));
    } else {
      // With no input left zlib answers "buffer error": the data ended before its end marker.
      ZDECOMPRESSCHECK(result);
    }
  }
  return count - static_cast<int32_t>(ZRec.avail_out);
}

// Resets zlib without a new initialisation and forgets buffered input. Clearing Consumed lets READ
// recognise an empty source again.
void TZDecompressionStream::RESTART() {
  ZDECOMPRESSCHECK(INFLATERESET(ZRec));
  ZRec.next_in = InputBuffer.get();
  ZRec.avail_in = 0;
  SourcePosition = StartPosition;
  Source->SETPOSITION(StartPosition);
  Produced = 0;
  Consumed = 0;
  Finished = false;
}

// Inflates into a scratch buffer and discards it: 20000 bytes go as 8192, 8192 and 3616. The
// position has moved even when this raises.
void TZDecompressionStream::SKIPFORWARD(int64_t count) {
  uint8_t scratch[kSkipPiece];
  while (count > 0) {
    int32_t piece = static_cast<int32_t>(std::min<int64_t>(count, kSkipPiece));
    if (READ(scratch, piece) != piece) throw EStreamReadError();
    count -= piece;
  }
}

void TZDecompressionStream::SKIPTOEND() {
  uint8_t scratch[kSkipPiece];
  while (READ(scratch, kSkipPiece) > 0) {
  }
}

int64_t TZDecompressionStream::SEEK(int64_t offset, int32_t origin) {
  // Tested first, so a seek to 0 restarts even when nothing was produced yet. With 1000 bytes
  // produced, offset 1500 from the start skips 500, while offset 500 is refused.
  if (origin == 0 && offset == 0)
    RESTART();
  else if (origin == 0 && offset >= Produced)
    SKIPFORWARD(offset - Produced);
  else if (origin == 1 && offset >= 0)
    SKIPFORWARD(offset);
  else if (origin == 2 && offset == 0)
    SKIPTOEND();
  else
    InvalidOperation();
  return Produced;
}

// ---- TInflateStream

TInflateStream::TInflateStream(TStream* source, int64_t size)
    : TZDecompressionStream(source, TDeferInit{}), DeclaredSize(size) {
  ZLIBINIT();
}

void TInflateStream::ZLIBINIT() {
  ZRec.next_in = InputBuffer.get();
  ZRec.avail_in = 0;
  // Only initial values: READ sets its own output before it inflates.
  ZRec.next_out = InputBuffer.get();
  ZRec.avail_out = INPUTBUFFERSIZE;
  // A failed start is not raised here: the first read reports it.
  if (INFLATEINIT2(ZRec, RAWWINDOWBITS) == Z_OK) MarkInitialised();
}

void TInflateStream::SETPOSITION(int64_t position) {
  // Unlike the base class, setting position 0 while still at 0 does not restart the inflation.
  if (position != GETPOSITION()) SEEK(position, 0);
}

void TInflateStream::SETSIZE(int64_t) { InvalidOperation(); }

// ---- TInflator

void TInflator::DOPROGRESS() {
  if (OnProgress) OnProgress(this);
}

void TInflator::WRITEOUTPUT(const uint8_t* output, uint32_t space) {
  // space is what zlib left unused: 30000 of 32768 means 2768 bytes to write.
  int32_t produced = PIECESIZE - static_cast<int32_t>(space);
  if (produced > 0 && Destination->WRITE(std::span(output, static_cast<size_t>(produced)), produced) != produced)
    throw EStreamWriteError();
}

void TInflator::PERFORM(TStream* source, TStream* destination) {
  if (!source || !destination) return;
  // Kept in the fields so that a progress handler can reach both streams through its sender; they
  // are not freed here.
  Source = source;
  Destination = destination;
  Source->SETPOSITION(0);
  z_stream rec{};
  ZDECOMPRESSCHECK(INFLATEINIT2(rec, TInflateStream::RAWWINDOWBITS));
  TInflateEndGuard endGuard{rec};
  uint8_t input[PIECESIZE];
  uint8_t output[PIECESIZE];
  // An empty or failing source skips the main loop and ends as "buffer error" in the finishing
  // loop, unlike the streams above, which answer 0 bytes for an empty source.
  int32_t got = Source->READ(input, PIECESIZE);
  int32_t result = Z_OK;
  while (got > 0 && result == Z_OK) {
    rec.next_in = input;
    rec.avail_in = static_cast<uInt>(got);
    do {
      rec.next_out = output;
      rec.avail_out = PIECESIZE;
      result = INFLATE(rec, Z_NO_FLUSH);
      DOPROGRESS();
      // Output that filled up exactly may leave zlib nothing to do until more input comes.
      if (result == Z_BUF_ERROR) result = Z_OK;
      ZDECOMPRESSCHECK(result);
      WRITEOUTPUT(output, rec.avail_out);
      DOPROGRESS();
    } while (!(rec.avail_in == 0 && rec.avail_out > 0) && result != Z_STREAM_END);
    if (result == Z_STREAM_END) break;
    got = Source->READ(input, PIECESIZE);
  }
  // Finishing data that ended early answers "buffer error".
  do {
    // After a normal end marker this runs once, with nothing left to write.
    rec.next_out = output;
    rec.avail_out = PIECESIZE;
    result = ZDECOMPRESSCHECK(INFLATE(rec, Z_FINISH));
    DOPROGRESS();
    WRITEOUTPUT(output, rec.avail_out);
    DOPROGRESS();
  } while (!(result == Z_STREAM_END && rec.avail_out > 0));
}

}  // namespace sp
