// A minute of Ogg Vorbis and of MP3 decoded into the output format through FILLOUTBUFFER, against
// plain ov_read and sf_readf_short loops over the same files; and the same sound at 48 kHz,
// converted to 44.1 kHz, against the plain decode of the 48 kHz files.
#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <vorbis/vorbisfile.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ConverterFixtures.h"
#include "SoundFiles.h"
#include "MediaBenchUnits.h"

namespace sp::bench {
namespace {

// The bench files, made once: a minute of two sines a fifth apart.
struct Files {
  std::string Folder;
  Files() {
    char name[] = "/tmp/sp-media-bench-XXXXXX";
    Folder = mkdtemp(name);
    for (int rate : {44100, 48000}) {
      test::Samples minute = test::Sine(rate * 60, 2, rate, 440, 0.4);
      test::WriteSoundFile(Path(test::SoundKind::Ogg, rate), test::SoundKind::Ogg, minute, 2, rate);
      test::WriteSoundFile(Path(test::SoundKind::Mp3, rate), test::SoundKind::Mp3, minute, 2, rate);
    }
  }
  ~Files() { std::filesystem::remove_all(Folder); }
  std::string Path(test::SoundKind kind, int rate) const {
    return Folder + "/minute" + std::to_string(rate) + (kind == test::SoundKind::Ogg ? ".ogg" : ".mp3");
  }
};

const Files& TheFiles() {
  static TMediaUnits units;
  static Files files;
  return files;
}

void DecodeThroughConverter(benchmark::State& state, test::SoundKind kind, int rate) {
  std::string path = TheFiles().Path(kind, rate);
  int64_t bytes = 0;
  for (auto _ : state) {
    test::OpenedSound sound(path);
    if (!sound.Converter) {
      state.SkipWithError("no converter");
      return;
    }
    // MPEG plays at its own rate unless asked: the channel's conversion to the output format.
    if (!SameWaveFormat(sound.Converter->GetOutFormat(), DEFWAVEFORMAT))
      sound.Converter->SETRESAMPLEFORMAT(DEFWAVEFORMAT);
    while (sound.Converter->FILLOUTBUFFER(16384)) {
      benchmark::DoNotOptimize(sound.Converter->GetOutput()->GETDATA());
      sound.Converter->GetOutput()->DELETEDATA(16384);
      bytes += 16384;
    }
  }
  state.SetBytesProcessed(bytes);
}

void PlainOvRead(benchmark::State& state, int rate) {
  std::string path = TheFiles().Path(test::SoundKind::Ogg, rate);
  int64_t bytes = 0;
  char buffer[4096];
  for (auto _ : state) {
    OggVorbis_File vf;
    ov_fopen(path.c_str(), &vf);
    int section = 0;
    long got;
    while ((got = ov_read(&vf, buffer, sizeof buffer, 0, 2, 1, &section)) > 0) {
      benchmark::DoNotOptimize(buffer);
      bytes += got;
    }
    ov_clear(&vf);
  }
  state.SetBytesProcessed(bytes);
}

void PlainSfRead(benchmark::State& state, int rate) {
  std::string path = TheFiles().Path(test::SoundKind::Mp3, rate);
  int64_t bytes = 0;
  std::vector<int16_t> buffer(2048 * 2);
  for (auto _ : state) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    sf_count_t got;
    while ((got = sf_readf_short(file, buffer.data(), 1024)) > 0) {
      benchmark::DoNotOptimize(buffer.data());
      bytes += got * 4;
    }
    sf_close(file);
  }
  state.SetBytesProcessed(bytes);
}

BENCHMARK_CAPTURE(PlainOvRead, ogg_44100, 44100)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodeThroughConverter, ogg_44100, test::SoundKind::Ogg, 44100)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PlainSfRead, mp3_44100, 44100)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodeThroughConverter, mp3_44100, test::SoundKind::Mp3, 44100)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PlainOvRead, ogg_48000, 48000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodeThroughConverter, ogg_48000_to_44100, test::SoundKind::Ogg, 48000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PlainSfRead, mp3_48000, 48000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodeThroughConverter, mp3_48000_to_44100, test::SoundKind::Mp3, 48000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace sp::bench
