// Decompression of zlib data: streams that inflate their source as they are read (raw deflate or
// the zlib format), the stream-to-stream inflator, and thin wrappers of the zlib calls.
#pragma once

#include <cstdint>
#include <functional>

#include "base/streams/maczlib.h"

namespace sp {

// zlib's result codes.
int32_t INFLATEINIT2(z_stream& rec, int32_t windowBits);
int32_t INFLATE(z_stream& rec, int32_t flush);
int32_t INFLATEEND(z_stream& rec);
int32_t INFLATERESET(z_stream& rec);

// Reads inflated data forward; the position is the count of bytes produced. The only way back
// is a seek to 0, which starts the inflation again. The source must not shrink meanwhile.
class TZDecompressionStream : public TCustomZStream {
public:
  using TStream::READ;
  using TStream::WRITE;

  static constexpr int32_t ZLIBWINDOWBITS = 15;

  int64_t GETPOSITION() override;
  void SETPOSITION(int64_t position) override;
  // Data that ends before its end-of-stream marker raises "buffer error", damaged data zlib's
  // text; a source that holds nothing at all gives 0 bytes.
  int32_t READ(std::span<uint8_t> buffer, int32_t offset, int32_t count) override;
  // Raises "Invalid ZStream operation!".
  int32_t WRITE(std::span<const uint8_t> buffer, int32_t offset, int32_t count) override;

  // Origin 0 from the start, 1 from the current position, 2 from the end. Only 0 from the
  // start, forward moves and 0 from the end are possible; the rest raises "Invalid ZStream
  // operation!". A forward move that meets the end raises EStreamReadError. Answers the bytes
  // produced so far.
  int64_t SEEK(int64_t offset, int32_t origin);

  virtual void ZLIBINIT();

protected:
  // Inflates the zlib format (header and checksum) from the source's current position.
  explicit TZDecompressionStream(TStream* source);
  // For descendants that initialise zlib in their own ZLIBINIT.
  struct TDeferInit {};
  TZDecompressionStream(TStream* source, TDeferInit);
  void DISPOSE() override;
  // The zlib record is live and must be ended.
  void MarkInitialised() { Initialised = true; }

private:
  void RESTART();
  void SKIPFORWARD(int64_t count);
  void SKIPTOEND();
  // Takes the next piece of input; false when the source has no more.
  bool FILLINPUT();

  bool Initialised = false;
  bool Finished = false;
  int64_t Produced = 0;
  int64_t Consumed = 0;
};

// Inflates raw deflate data (no header, no checksum).
class TInflateStream : public TZDecompressionStream {
public:
  static constexpr int32_t RAWWINDOWBITS = -15;

  // size is what the caller declares as the inflated size, -1 when it does not know.
  TInflateStream(TStream* source, int64_t size);

  // Stays put at the current position, else seeks from the start.
  void SETPOSITION(int64_t position) override;
  // The declared size.
  int64_t GETSIZE() override { return DeclaredSize; }
  // Raises "Invalid ZStream operation!".
  void SETSIZE(int64_t size) override;
  void ZLIBINIT() override;

private:
  int64_t DeclaredSize;
};

// Inflates a whole raw-deflate stream from one stream into another.
class TInflator : public TRefObject {
public:
  using TOnProgress = std::function<void(TInflator* sender)>;
  static constexpr int32_t PIECESIZE = 32768;

  TStream* Source = nullptr;
  TStream* Destination = nullptr;
  TOnProgress OnProgress;

  // Reads the source from its start. Data that ends early raises "buffer error", damaged data
  // zlib's text, a destination that takes fewer bytes than given EStreamWriteError. Does
  // nothing when either stream is nil.
  void PERFORM(TStream* source, TStream* destination);

private:
  void DOPROGRESS();
  // Hands what zlib produced in output to the destination.
  void WRITEOUTPUT(const uint8_t* output, uint32_t space);
};

}  // namespace sp
