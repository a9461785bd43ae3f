// The inflate stream over a 100 MB raw-deflate file beside zlib's own inflate loop over the same
// file with the same 64 KB pieces, in one run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "base/files/wpFileStream.h"
#include "base/streams/mvStream.h"
#include "base/streams/wpZlibUnpack.h"
#include "presentation/container/mvTesUnpack.h"

namespace {

constexpr int64_t kPackedTarget = 100ll << 20;
constexpr int32_t kPiece = 64 << 10;

// Bytes that deflate about two to one: words mixed with noise.
void FillPlain(std::vector<uint8_t>& piece, uint32_t& state) {
  static const char* const kWords[] = {"slide ", "show ", "picture ", "fade ", "zoom ", "text ", "music ", "frame\n"};
  size_t i = 0;
  while (i < piece.size()) {
    state = state * 1103515245u + 12345u;
    if ((state >> 29) < 3) {
      piece[i++] = static_cast<uint8_t>(state >> 16);
      continue;
    }
    for (const char* c = kWords[(state >> 16) % 8]; *c && i < piece.size(); ++c) piece[i++] = static_cast<uint8_t>(*c);
  }
}

// The raw-deflate file, written once per run and removed at exit; Plain is its inflated size.
struct PackedFile {
  PackedFile() {
    char name[] = "/tmp/sp-inflate-bench-XXXXXX";
    int fd = mkstemp(name);
    Path = name;
    z_stream z{};
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::vector<uint8_t> plain(kPiece), packed(2 * kPiece);
    uint32_t state = 1;
    int64_t written = 0;
    for (int flush = Z_NO_FLUSH; flush != Z_FINISH;) {
      FillPlain(plain, state);
      Plain += kPiece;
      flush = written >= kPackedTarget ? Z_FINISH : Z_NO_FLUSH;
      z.next_in = plain.data();
      z.avail_in = kPiece;
      do {
        z.next_out = packed.data();
        z.avail_out = static_cast<uInt>(packed.size());
        deflate(&z, flush);
        size_t n = packed.size() - z.avail_out;
        if (fd < 0 || write(fd, packed.data(), n) != static_cast<ssize_t>(n)) Plain = -1;
        written += static_cast<int64_t>(n);
      } while (z.avail_out == 0 || z.avail_in > 0);
    }
    deflateEnd(&z);
    if (fd >= 0) close(fd);
  }
  ~PackedFile() { unlink(Path.c_str()); }
  std::string Path;
  int64_t Plain = 0;
};

const PackedFile& File() {
  static PackedFile file;
  return file;
}

void BM_InflateStream(benchmark::State& state) {
  File();  // made before the timing starts
  std::u16string name(File().Path.begin(), File().Path.end());
  std::vector<uint8_t> buffer(kPiece);
  for (auto _ : state) {
    sp::TRef<sp::TFileStream> source = sp::wpFileStream::READFILE(name);
    auto inflater = sp::MakeRef<sp::TInflateStream>(source.get(), -1);
    int64_t total = 0;
    for (int32_t got; (got = inflater->READ(buffer, kPiece)) > 0;) total += got;
    if (total != File().Plain) state.SkipWithError("wrong size");
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(state.iterations() * File().Plain);
}

// zlib's documented loop: 64 KB of input at a time, 64 KB of output at a time.
void BM_ZlibInflateLoop(benchmark::State& state) {
  File();  // made before the timing starts
  std::vector<uint8_t> input(kPiece), output(kPiece);
  for (auto _ : state) {
    int fd = open(File().Path.c_str(), O_RDONLY | O_CLOEXEC);
    z_stream z{};
    inflateInit2(&z, -15);
    int64_t total = 0;
    int result = Z_OK;
    while (result != Z_STREAM_END) {
      ssize_t got = read(fd, input.data(), input.size());
      if (got <= 0) break;
      z.next_in = input.data();
      z.avail_in = static_cast<uInt>(got);
      do {
        z.next_out = output.data();
        z.avail_out = kPiece;
        result = inflate(&z, Z_NO_FLUSH);
        if (result != Z_OK && result != Z_STREAM_END) break;
        total += kPiece - z.avail_out;
      } while (z.avail_out == 0 && result != Z_STREAM_END);
      if (result != Z_OK && result != Z_STREAM_END) break;
    }
    inflateEnd(&z);
    close(fd);
    if (total != File().Plain) state.SkipWithError("wrong size");
    benchmark::DoNotOptimize(output.data());
  }
  state.SetBytesProcessed(state.iterations() * File().Plain);
}

// A stored file of zeros one byte past the real inflate bound: what a show that claims a huge file
// costs before it is refused (the tests reach the same path at a small bound).
void BM_StoredFileInflatingPastTheRealBound(benchmark::State& state) {
  static const std::string packed = [] {
    z_stream z{};
    deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    const std::vector<uint8_t> zeros(1 << 20, 0);
    std::string out;
    std::vector<uint8_t> piece(1 << 16);
    for (int64_t left = sp::MAXINFLATEDSIZE + 1; left > 0;) {
      const int64_t n = std::min<int64_t>(left, int64_t(zeros.size()));
      left -= n;
      z.next_in = const_cast<uint8_t*>(zeros.data());
      z.avail_in = static_cast<uInt>(n);
      do {
        z.next_out = piece.data();
        z.avail_out = static_cast<uInt>(piece.size());
        deflate(&z, left > 0 ? Z_NO_FLUSH : Z_FINISH);
        out.append(reinterpret_cast<const char*>(piece.data()), piece.size() - z.avail_out);
      } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    return out;
  }();
  for (auto _ : state) {
    auto* source = new sp::TMemoryStream;
    const auto* bytes = reinterpret_cast<const uint8_t*>(packed.data());
    source->WRITE(std::span<const uint8_t>(bytes, packed.size()), static_cast<int32_t>(packed.size()));
    bool refused = false;
    try {
      sp::TRef<sp::TStream> stream(sp::UNPACKSTREAM(source, 0, int64_t(packed.size()),
                                                    sp::PM_DEFLATE, true, ""));
    } catch (const std::exception&) {
      refused = true;
    }
    if (!refused) state.SkipWithError("not refused");
  }
}

BENCHMARK(BM_StoredFileInflatingPastTheRealBound)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ZlibInflateLoop)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);
BENCHMARK(BM_InflateStream)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);

}  // namespace
