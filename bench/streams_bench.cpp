// Sequential file reads through the file stream beside plain read(2), and typed reads of a memory
// stream beside memcpy, in one run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/files/wpFileStream.h"
#include "base/streams/mvStream.h"

namespace {

// 209,715,200 bytes, exactly 3200 pieces of 64 KB, so the writing loop below ends on this size and
// the readers can compare their totals with it for equality.
constexpr int64_t kFileSize = 200ll << 20;
constexpr int32_t kPiece = 64 << 10;
// A multiple of every width read below: 262,144 dwords, 524,288 words or 16 pieces of 64 KB, with
// no remainder to handle.
constexpr int32_t kMemorySize = 1 << 20;

// The 200 MB file, written once per run and removed at exit.
struct BenchFile {
  BenchFile() {
    char name[] = "/tmp/sp-bench-XXXXXX";
    // mkstemp writes the chosen name over the X's, so the name must be a writable array and is
    // copied to Path only afterwards.
    int fd = mkstemp(name);
    Path = name;
    std::vector<char> piece(kPiece);
    for (int32_t i = 0; i < kPiece; ++i) piece[i] = static_cast<char>(i * 31);
    // A short or failed write ends the loop and leaves a smaller file; the benchmarks notice it
    // when their total differs from kFileSize.
    for (int64_t done = 0; fd >= 0 && done < kFileSize; done += kPiece)
      if (write(fd, piece.data(), piece.size()) != kPiece) break;
    if (fd >= 0) close(fd);
  }
  ~BenchFile() { unlink(Path.c_str()); }
  std::string Path;
};

const std::string& FilePath() {
  // Built on the first call and shared by both file benchmarks; its destructor removes the file
  // after main returns.
  static BenchFile file;
  return file.Path;
}

void BM_FileStreamSequentialRead(benchmark::State& state) {
  // Widens char by char, which is enough because the path is plain ASCII.
  std::u16string name(FilePath().begin(), FilePath().end());
  std::vector<uint8_t> buffer(kPiece);
  for (auto _ : state) {
    // Opened anew in each iteration, so the cost of opening is timed here as it is in the plain
    // read loop.
    sp::TRef<sp::TFileStream> stream = sp::wpFileStream::READFILE(name);
    int64_t total = 0;
    for (int32_t got; (got = stream->READ(buffer, kPiece)) > 0;) total += got;
    if (total != kFileSize) state.SkipWithError("short file");
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(state.iterations() * kFileSize);
}
BENCHMARK(BM_FileStreamSequentialRead)->Unit(benchmark::kMillisecond);

void BM_PlainReadSyscall(benchmark::State& state) {
  std::vector<uint8_t> buffer(kPiece);
  for (auto _ : state) {
    int fd = open(FilePath().c_str(), O_RDONLY | O_CLOEXEC);
    int64_t total = 0;
    for (ssize_t got; (got = read(fd, buffer.data(), kPiece)) > 0;) total += got;
    close(fd);
    if (total != kFileSize) state.SkipWithError("short file");
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(state.iterations() * kFileSize);
}
BENCHMARK(BM_PlainReadSyscall)->Unit(benchmark::kMillisecond);

sp::TRef<sp::TMemoryStream> MemoryStream() {
  auto stream = sp::MakeRef<sp::TMemoryStream>();
  std::vector<uint8_t> bytes(kMemorySize);
  for (int32_t i = 0; i < kMemorySize; ++i) bytes[i] = static_cast<uint8_t>(i * 13);
  stream->WRITE(bytes, kMemorySize);
  return stream;
}

// Typed reads over the whole memory stream, width bytes at a time.
template <int Width, class Read>
void TypedReads(benchmark::State& state, Read read) {
  auto stream = MemoryStream();
  for (auto _ : state) {
    // Each pass starts from the beginning again; without this the second pass would start where
    // the first one ended.
    stream->SETPOSITION(0);
    uint32_t sum = 0;
    // Width must equal the bytes that read consumes, or the loop would not cover the stream
    // exactly once. The sum may wrap, being unsigned; it only gives the values a use.
    for (int32_t i = 0; i < kMemorySize / Width; ++i) sum += read(*stream);
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * kMemorySize);
}

void BM_MemoryStreamReadDword(benchmark::State& state) {
  TypedReads<4>(state, [](sp::TStream& s) { return s.READDWORD(); });
}
BENCHMARK(BM_MemoryStreamReadDword);

void BM_MemoryStreamReadWordBE(benchmark::State& state) {
  TypedReads<2>(state, [](sp::TStream& s) { return s.READWORDBE(); });
}
BENCHMARK(BM_MemoryStreamReadWordBE);

// The reference: the same bytes taken four at a time with memcpy from a plain buffer.
void BM_MemcpyDword(benchmark::State& state) {
  std::vector<uint8_t> bytes(kMemorySize);
  for (int32_t i = 0; i < kMemorySize; ++i) bytes[i] = static_cast<uint8_t>(i * 13);
  for (auto _ : state) {
    uint32_t sum = 0;
    for (int32_t i = 0; i < kMemorySize; i += 4) {
      uint32_t v;
      std::memcpy(&v, bytes.data() + i, 4);
      // Forces each value to be produced on its own; without it the compiler could merge the loads
      // into wide vector sums, no longer comparable with single typed reads.
      benchmark::DoNotOptimize(v);
      sum += v;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * kMemorySize);
}
BENCHMARK(BM_MemcpyDword);

// Bulk reads of a memory stream in 64 KB pieces beside one memcpy of the same size.
void BM_MemoryStreamRead64K(benchmark::State& state) {
  auto stream = MemoryStream();
  std::vector<uint8_t> buffer(kPiece);
  for (auto _ : state) {
    // After the rewind, 16 reads return full pieces and a 17th returns nothing, which ends the
    // loop.
    stream->SETPOSITION(0);
    while (stream->READ(buffer, kPiece) > 0) benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(state.iterations() * kMemorySize);
}
BENCHMARK(BM_MemoryStreamRead64K);

void BM_Memcpy64K(benchmark::State& state) {
  std::vector<uint8_t> bytes(kMemorySize, 1);
  std::vector<uint8_t> buffer(kPiece);
  for (auto _ : state) {
    // The last of the 16 copies starts at 983,040 and ends exactly at the buffer's end.
    for (int32_t i = 0; i < kMemorySize; i += kPiece) {
      std::memcpy(buffer.data(), bytes.data() + i, kPiece);
      benchmark::DoNotOptimize(buffer.data());
    }
  }
  state.SetBytesProcessed(state.iterations() * kMemorySize);
}
BENCHMARK(BM_Memcpy64K);

}  // namespace
