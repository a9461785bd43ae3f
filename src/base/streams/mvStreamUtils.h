// Stream adaptors over another stream: a read window on a stretch of it with a progress callback
// per chunk, and a stream that combines every byte with a repeating key by position.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/streams/mvStream.h"

namespace sp {

class TPartialStream;
using TProgressCallback = std::function<void(TPartialStream* sender)>;

// The bytes [start, start + size) of the source, at positions 0 .. size. Transfers never pass
// the window's end.
class TPartialStream : public TStream {
public:
  using TStream::READ;
  using TStream::WRITE;

  static constexpr int32_t DEFAULTCHUNK = 32768;
  static constexpr int32_t MINCHUNK = 256;

  // Raises EStreamError "Insufficient Source Size" unless 0 <= start, 0 <= size and
  // start + size <= the source's size; the source then stays the caller's. Owning, the window
  // frees the source when it goes.
  TPartialStream(TStream* source, int64_t start, int64_t size, bool ownsSource);

  // Calls callback after every chunk of at most chunk bytes (raised to 256) that a transfer
  // moves; nil means no callback and 32768-byte chunks.
  void SETPROGRESSCALLBACK(TProgressCallback callback, int32_t chunk);
  const TProgressCallback& ProgressCallback() const { return Callback; }
  int32_t ChunkSize() const { return Chunk; }

  int64_t GETPOSITION() override;
  // Raises EStreamError "Incorrect Position" outside 0 .. size.
  void SETPOSITION(int64_t position) override;
  int64_t GETSIZE() override { return WindowSize; }
  // Raises EStreamError "Stream Cannot be resized".
  void SETSIZE(int64_t size) override;
  // Copies from another stream into the window at the position, up to the window's end.
  int64_t COPY(TStream* from, int64_t count) override;
  int32_t READ(std::span<uint8_t> buffer, int32_t offset, int32_t count) override;
  int32_t WRITE(std::span<const uint8_t> buffer, int32_t offset, int32_t count) override;

protected:
  void DISPOSE() override;

private:
  // Bytes from the position to the window's end; 0 when the source stands outside the window.
  int64_t ROOMLEFT();
  template <class TTransfer>
  int32_t CHUNKED(int32_t offset, int32_t count, TTransfer transfer);

  TStream* Source;
  bool OwnsSource;
  int64_t WindowStart;
  int64_t WindowSize;
  TProgressCallback Callback;
  int32_t Chunk = DEFAULTCHUNK;
  std::vector<uint8_t> ChunkBuffer;
};

// The source's bytes, each combined (exclusive or) with the key character chosen by its position
// in the source; the same operation encodes and decodes. Position and size are the source's.
class TCryptStream : public TStream {
public:
  using TStream::READ;
  using TStream::WRITE;

  // A missing source or an empty key is reported; with an empty key nothing is transferred.
  TCryptStream(TStream* source, bool ownsSource, std::string key);

  // Without a source the stream is empty.
  int64_t GETPOSITION() override { return Source ? Source->GETPOSITION() : 0; }
  void SETPOSITION(int64_t position) override {
    if (Source) Source->SETPOSITION(position);
  }
  int64_t GETSIZE() override { return Source ? Source->GETSIZE() : 0; }
  void SETSIZE(int64_t size) override {
    if (Source) Source->SETSIZE(size);
  }
  int32_t READ(std::span<uint8_t> buffer, int32_t offset, int32_t count) override;
  // The caller's bytes are left as they are.
  int32_t WRITE(std::span<const uint8_t> buffer, int32_t offset, int32_t count) override;

protected:
  void DISPOSE() override;

private:
  // Checks the transfer and cuts it to the buffer; 0 when nothing may move.
  int32_t USABLECOUNT(size_t bufferSize, int32_t offset, int32_t count);
  void COMBINE(uint8_t* bytes, int32_t count, int64_t sourcePosition) const;

  TStream* Source;
  bool OwnsSource;
  std::string Key;
};

}  // namespace sp
