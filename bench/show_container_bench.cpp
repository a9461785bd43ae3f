// A 200 MB stored file read through the file accessor's stream, kept as it is (method 0) and
// through the key stream (method 2), beside plain pread of the same bytes with the same 1 MB
// pieces, in one run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "BenchMain.h"
#include "ContainerWriter.h"
#include "presentation/show/mvTesLoader2.h"

namespace {

constexpr int64_t kStoredSize = 200ll << 20;
constexpr int32_t kPiece = 1 << 20;

// The container: "plain.bin" stored, then "keyed.bin" through the key stream, the directory and
// the trailer; written once per run and removed at exit.
struct ShowFile {
  ShowFile() {
    char name[] = "/tmp/sp-container-bench-XXXXXX";
    const int fd = mkstemp(name);
    Path = name;
    std::vector<char> piece(kPiece);
    uint32_t state = 7;
    bool ok = fd >= 0;
    for (int file = 0; file < 2 && ok; ++file) {
      for (int64_t done = 0; done < kStoredSize && ok; done += kPiece) {
        for (char& c : piece) c = static_cast<char>((state = state * 1664525u + 1013904223u) >> 24);
        const std::string bytes =
            file == 1 ? sp::test::KeyStream(std::string(piece.begin(), piece.end()), uint64_t(done))
                      : std::string(piece.begin(), piece.end());
        ok = write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
      }
    }
    std::string directory =
        "[plain.bin]\r\n_ps=0\r\n_sz=" + std::to_string(kStoredSize) + "\r\n_pm=0\r\n";
    directory += "[keyed.bin]\r\n_ps=" + std::to_string(kStoredSize) +
                 "\r\n_sz=" + std::to_string(kStoredSize) + "\r\n_pm=2\r\n";
    directory += "[Project.tes]\r\n_ps=0\r\n_sz=0\r\n_pm=0\r\n";
    std::string tail = sp::test::RawDeflate(directory);
    std::string trailer(12, '\0');
    sp::test::PutInt64(trailer, 0, 2 * kStoredSize);
    trailer.replace(8, 4, ".dne");
    tail += trailer;
    ok = ok && write(fd, tail.data(), tail.size()) == ssize_t(tail.size());
    if (fd >= 0) close(fd);
    if (!ok) Path.clear();
  }
  ~ShowFile() {
    if (!Path.empty()) unlink(Path.c_str());
  }
  std::string Path;
};

const ShowFile& File() {
  static ShowFile file;
  return file;
}

// Opened after the units come up and freed before they go.
sp::TTesShowLocator* gShow = nullptr;
sp::TTesShowLocator* Show() { return gShow; }

void ReadThroughAccessor(benchmark::State& state, const char16_t* name) {
  if (!Show()) return state.SkipWithError("the show does not open");
  std::vector<uint8_t> buffer(kPiece);
  for (auto _ : state) {
    sp::TRef<sp::TStream> stream(Show()->Accessor->GETSTREAM(name));
    int64_t total = 0;
    for (int32_t got; (got = stream->READ(buffer, kPiece)) > 0;) total += got;
    if (total != kStoredSize) state.SkipWithError("wrong size");
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(state.iterations() * kStoredSize);
}

void BM_AccessorStored(benchmark::State& state) { ReadThroughAccessor(state, u"plain.bin"); }
void BM_AccessorKeyStream(benchmark::State& state) { ReadThroughAccessor(state, u"keyed.bin"); }

// The reference: the same bytes of the file with pread into the same 1 MB buffer, in pieces of
// the size given: 1 MB as the caller asks, and 32 KB as the stream's window moves them (it polls
// the load callback every 32768 bytes).
void BM_Pread(benchmark::State& state) {
  File();
  const auto piece = static_cast<int32_t>(state.range(0));
  std::vector<uint8_t> buffer(kPiece);
  for (auto _ : state) {
    const int fd = open(File().Path.c_str(), O_RDONLY | O_CLOEXEC);
    int64_t total = 0;
    for (ssize_t got; total < kStoredSize &&
                      (got = pread(fd, buffer.data() + total % kPiece, piece, total)) > 0;)
      total += got;
    close(fd);
    if (total != kStoredSize) state.SkipWithError("wrong size");
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(state.iterations() * kStoredSize);
}

BENCHMARK(BM_Pread)
    ->Arg(kPiece)
    ->Arg(32768)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(3);
BENCHMARK(BM_AccessorStored)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);
BENCHMARK(BM_AccessorKeyStream)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
  sp::bench::TPresentationUnits units;
  std::u16string error;
  gShow = sp::GETEXESHOW(std::u16string(File().Path.begin(), File().Path.end()), error);
  const int result = sp::bench::RunBenchmarks(argc, argv);
  sp::FreeAndNil(gShow);
  return result;
}
