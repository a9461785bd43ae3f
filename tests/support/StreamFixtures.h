// Streams and data for the stream tests: compressible sample bytes, zlib's own deflate in both
// formats, memory streams over given bytes and a scripted source that hands out its bytes in
// pieces, fails on request and takes only so many bytes on write.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

#include "base/streams/mvStream.h"

namespace sp::test {

using Bytes = std::vector<uint8_t>;

// Text-like bytes that deflate well but not trivially; the same for the same seed.
inline Bytes SampleBytes(size_t n, uint32_t seed = 1) {
  static const char* const kWords[] = {"slide ", "show ", "picture ", "fade ", "zoom ", "text ",
                                       "music ", "frame\n", "0123 ", "wipe "};
  Bytes out;
  out.reserve(n);
  uint32_t state = seed;
  while (out.size() < n) {
    state = state * 1103515245u + 12345u;
    const char* word = kWords[(state >> 16) % 10];
    for (const char* c = word; *c && out.size() < n; ++c) out.push_back(static_cast<uint8_t>(*c));
    if ((state >> 8) % 7 == 0 && out.size() < n) out.push_back(static_cast<uint8_t>(state >> 24));
  }
  return out;
}

// zlib's deflate: windowBits -15 for raw deflate, 15 for the zlib format.
inline Bytes Deflate(const Bytes& plain, int windowBits, int level = Z_DEFAULT_COMPRESSION,
                     const Bytes& dictionary = {}) {
  z_stream z{};
  if (deflateInit2(&z, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2");
  if (!dictionary.empty())
    deflateSetDictionary(&z, dictionary.data(), static_cast<uInt>(dictionary.size()));
  Bytes out(deflateBound(&z, plain.size()) + 64);
  z.next_in = const_cast<Bytes::value_type*>(plain.data());
  z.avail_in = static_cast<uInt>(plain.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  int result = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  if (result != Z_STREAM_END) throw std::runtime_error("deflate");
  return out;
}

inline Bytes RawDeflate(const Bytes& plain, int level = Z_DEFAULT_COMPRESSION) {
  return Deflate(plain, -15, level);
}

inline TRef<TMemoryStream> MemoryWith(const Bytes& bytes) {
  auto stream = MakeRef<TMemoryStream>();
  stream->WRITE(bytes, static_cast<int32_t>(bytes.size()));
  stream->SETPOSITION(0);
  return stream;
}

// Everything from the stream's position to where its reads give no more.
inline Bytes ReadToEnd(TStream& stream, int32_t piece = 65536) {
  Bytes out;
  Bytes buffer(static_cast<size_t>(piece));
  for (;;) {
    int32_t got = stream.READ(buffer, piece);
    if (got < 1) break;
    out.insert(out.end(), buffer.begin(), buffer.begin() + got);
  }
  return out;
}

// A stream over fixed bytes that can hide its size, hand out bytes in small pieces, fail reads
// with a system error, throw whatever Fail throws at its FailAtRead-th read (counted from 1 in
// Reads) and accept only so many bytes on write.
class TScriptedStream : public TStream {
public:
  using TStream::READ;
  using TStream::WRITE;

  explicit TScriptedStream(Bytes content) : Content(std::move(content)) {}
  int64_t GETPOSITION() override { return Position; }
  void SETPOSITION(int64_t p) override { Position = p; }
  int64_t GETSIZE() override { return ClaimedSize ? *ClaimedSize : static_cast<int64_t>(Content.size()); }
  void SETSIZE(int64_t n) override { Content.resize(static_cast<size_t>(n)); }
  int32_t READ(std::span<uint8_t> buffer, int32_t offset, int32_t count) override {
    if (ThrowOnRead) throw EStreamReadError("broken source");
    if (++Reads == FailAtRead && Fail) Fail();
    if (ReadError) return ReadError;
    int64_t n = std::min<int64_t>({count, Piece, static_cast<int64_t>(Content.size()) - Position});
    if (n <= 0) return 0;
    std::memcpy(buffer.data() + offset, Content.data() + Position, static_cast<size_t>(n));
    Position += n;
    return static_cast<int32_t>(n);
  }
  int32_t WRITE(std::span<const uint8_t> buffer, int32_t offset, int32_t count) override {
    Writes.push_back(count);
    int32_t n = std::min(count, WriteRoom);
    WriteRoom -= n;
    Written.insert(Written.end(), buffer.begin() + offset, buffer.begin() + offset + n);
    return n;
  }

  Bytes Content;
  int64_t Position = 0;
  std::optional<int64_t> ClaimedSize;
  int64_t Piece = INT32_MAX;
  int32_t ReadError = 0;
  bool ThrowOnRead = false;
  int32_t Reads = 0;
  int32_t FailAtRead = 0;
  std::function<void()> Fail;
  int32_t WriteRoom = INT32_MAX;
  std::vector<int32_t> Writes;
  Bytes Written;
};

}  // namespace sp::test
