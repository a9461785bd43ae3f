/*
 * Two adaptors that pass transfers on to a source stream and keep no position of their own.
 * TPartialStream shifts positions by a fixed offset and cuts transfers to its window; READ and
 * WRITE share one chunk loop, while COPY goes through a separate buffer. TCryptStream notes the
 * source's position before a transfer, because that position selects the first key byte, and
 * combines the bytes after reading or before writing. Moving the source from outside therefore
 * moves the adaptor as well.
 */
#include "base/streams/mvStreamUtils.h"

#include <cstring>

#include "base/core/SysObj2.h"

namespace sp {

// ---- TPartialStream

TPartialStream::TPartialStream(TStream* source, int64_t start, int64_t size, bool ownsSource) {
  int64_t sourceSize = source->GETSIZE();
  // Checked without forming start + size, which could overflow.
  if (start < 0 || size < 0 || start > sourceSize || size > sourceSize - start)
    throw EStreamError("Insufficient Source Size");
  Source = source;
  OwnsSource = ownsSource;
  WindowStart = start;
  WindowSize = size;
  // Also gives ChunkBuffer its first size, without which COPY would have nowhere to read into.
  SETPROGRESSCALLBACK(nullptr, 0);
  // Moves the source to WindowStart, wherever it stood before.
  SETPOSITION(0);
}

void TPartialStream::DISPOSE() {
  if (OwnsSource) FreeAndNil(Source);
  TStream::DISPOSE();
}

void TPartialStream::SETPROGRESSCALLBACK(TProgressCallback callback, int32_t chunk) {
  if (callback) {
    Callback = std::move(callback);
    Chunk = std::max(chunk, MINCHUNK);
  } else {
    Callback = nullptr;
    Chunk = DEFAULTCHUNK;
  }
  // COPY reads up to Chunk bytes into this buffer, so its length must follow Chunk.
  ChunkBuffer.resize(static_cast<size_t>(Chunk));
}

// Negative or beyond WindowSize when the source was moved outside the window; ROOMLEFT then
// answers 0 and transfers stop.
int64_t TPartialStream::GETPOSITION() { return Source->GETPOSITION() - WindowStart; }

void TPartialStream::SETPOSITION(int64_t position) {
  // The position WindowSize itself is valid: it is the end, where no room is left.
  if (position < 0 || position > WindowSize) throw EStreamError("Incorrect Position");
  Source->SETPOSITION(WindowStart + position);
}

void TPartialStream::SETSIZE(int64_t) { throw EStreamError("Stream Cannot be resized"); }

int64_t TPartialStream::ROOMLEFT() {
  int64_t position = GETPOSITION();
  if (position < 0 || position > WindowSize) return 0;
  return WindowSize - position;
}

// Moves up to count bytes chunk by chunk with transfer(offset, n), calling the callback after
// each; stops at the window's end and at any result below 1. Answers the bytes moved.
template <class TTransfer>
int32_t TPartialStream::CHUNKED(int32_t offset, int32_t count, TTransfer transfer) {
  // A count of 0 or less skips the loop and answers 0. With count 70000, room 50000 and 32768-byte
  // chunks the pieces are 32768 and 17232, and the answer is 50000.
  int32_t remaining = count;
  int64_t room = ROOMLEFT();
  while (remaining > 0 && room > 0) {
    int32_t n = static_cast<int32_t>(std::min<int64_t>({remaining, room, Chunk}));
    int32_t moved = transfer(offset, n);
    if (Callback) Callback(this);
    // A negative result is not passed on: the caller sees only the bytes moved before it. The
    // callback has already run for this attempt.
    if (moved < 1) break;
    moved = std::min(moved, n);
    offset += moved;
    room -= moved;
    remaining -= moved;
  }
  return count - remaining;
}

int32_t TPartialStream::READ(std::span<uint8_t> buffer, int32_t offset, int32_t count) {
  count = FitToBuffer(buffer.size(), offset, count);
  return CHUNKED(offset, count, [&](int32_t at, int32_t n) { return Source->READ(buffer, at, n); });
}

int32_t TPartialStream::WRITE(std::span<const uint8_t> buffer, int32_t offset, int32_t count) {
  count = FitToBuffer(buffer.size(), offset, count);
  return CHUNKED(offset, count, [&](int32_t at, int32_t n) { return Source->WRITE(buffer, at, n); });
}

int64_t TPartialStream::COPY(TStream* from, int64_t count) {
  int64_t total = 0;
  while (count > 0) {
    // The room is asked for afresh because each write moves the source on.
    int32_t n = static_cast<int32_t>(std::min<int64_t>({count, ROOMLEFT(), Chunk}));
    if (n < 1) break;
    int32_t got = from->READ(ChunkBuffer, n);
    if (got < 1) break;
    count -= got;
    // Called once after the read and once after the write, so a chunk that is copied in full
    // reports twice.
    if (Callback) Callback(this);
    int32_t written = Source->WRITE(ChunkBuffer, got);
    if (written > 0) total += written;
    if (written != got) throw EStreamWriteError();
    if (Callback) Callback(this);
  }
  return total;
}

// ---- TCryptStream

TCryptStream::TCryptStream(TStream* source, bool ownsSource, std::string key)
    : Source(source), OwnsSource(ownsSource), Key(std::move(key)) {
  SP_ASSERT(Source != nullptr, "");
  SP_ASSERT(!Key.empty(), "");
}

void TCryptStream::DISPOSE() {
  if (OwnsSource) FreeAndNil(Source);
  TStream::DISPOSE();
}

int32_t TCryptStream::USABLECOUNT(size_t bufferSize, int32_t offset, int32_t count) {
  if (!SP_ASSERT(offset >= 0 && static_cast<size_t>(offset) <= bufferSize, "")) return 0;
  // Without a key the bytes could only pass unchanged, as if they were plain.
  if (Key.empty() || !Source) return 0;
  return FitToBuffer(bufferSize, offset, count);
}

void TCryptStream::COMBINE(uint8_t* bytes, int32_t count, int64_t sourcePosition) const {
  const size_t length = Key.size();
  // The remainder is made non-negative before it indexes the key. With a 5-byte key, position 12
  // gives k = 2, and position -3 gives -3 + 5 = 2. The key must not be empty here; USABLECOUNT
  // sees to that.
  const size_t k = static_cast<size_t>(((sourcePosition % static_cast<int64_t>(length)) +
                                        static_cast<int64_t>(length)) %
                                       static_cast<int64_t>(length));
  // The key repeated from k over a block of whole key lengths: blocks of data then combine
  // eight bytes at a time (stored media pass through here at file speed).
  constexpr size_t kBlock = 4096;
  // A whole number of key lengths, so each block of data starts at the same key byte. A 5-byte key
  // gives 5 * 819 = 4095; a key longer than 4096 gives its own length and needs the heap buffer.
  const size_t block = length * std::max<size_t>(1, kBlock / length);
  uint8_t local[kBlock];
  std::vector<uint8_t> large(block > kBlock ? block : 0);
  uint8_t* stretched = block > kBlock ? large.data() : local;
  // Rotates the key to begin at byte k: "abcde" with k = 2 becomes "cdeab". The loop below repeats
  // that up to the block's end.
  std::memcpy(stretched, Key.data() + k, length - k);
  std::memcpy(stretched + (length - k), Key.data(), k);
  for (size_t filled = length; filled < block; filled += length)
    std::memcpy(stretched + filled, stretched, length);
  const size_t total = static_cast<size_t>(std::max(count, 0));
  for (size_t done = 0; done < total; done += block) {
    const size_t n = std::min(block, total - done);
    uint8_t* out = bytes + done;
    using TBytes16 = uint8_t __attribute__((vector_size(16)));
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
      TBytes16 data, key;
      // Copying through memcpy lets the caller's buffer have any alignment.
      std::memcpy(&data, out + i, 16);
      std::memcpy(&key, stretched + i, 16);
      data ^= key;
      std::memcpy(out + i, &data, 16);
    }
    for (; i < n; ++i) out[i] ^= stretched[i];
  }
}

int32_t TCryptStream::READ(std::span<uint8_t> buffer, int32_t offset, int32_t count) {
  count = USABLECOUNT(buffer.size(), offset, count);
  if (count <= 0) return 0;
  // Taken before reading, since the read moves the source past the bytes to be combined.
  int64_t position = Source->GETPOSITION();
  // Piece by piece, so that each piece is combined while it is still in the cache.
  constexpr int32_t kPiece = 65536;
  int32_t total = 0;
  while (total < count) {
    const int32_t want = std::min(kPiece, count - total);
    const int32_t got = Source->READ(buffer, offset + total, want);
    // An error after some pieces gives way to the count already decoded; only a first piece that
    // fails hands the source's own result back.
    if (got <= 0) return total > 0 ? total : got;
    COMBINE(buffer.data() + offset + total, std::min(got, want), position);
    position += got;
    total += got;
    if (got < want) break;
  }
  return total;
}

int32_t TCryptStream::WRITE(std::span<const uint8_t> buffer, int32_t offset, int32_t count) {
  count = USABLECOUNT(buffer.size(), offset, count);
  if (count <= 0) return 0;
  // Combined in a copy, because the caller's buffer is const.
  std::vector<uint8_t> coded(buffer.begin() + offset, buffer.begin() + offset + count);
  COMBINE(coded.data(), count, Source->GETPOSITION());
  return Source->WRITE(coded, count);
}

}  // namespace sp
