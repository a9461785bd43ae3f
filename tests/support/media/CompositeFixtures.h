// Composite sounds for the media tests and the fuzzer: members as in-memory WAVE files served by a
// player's stream callbacks, descriptions built through TCompositeParams, and the decoder's PCM
// pulled block by block.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "base/streams/mvStream.h"
#include "media/composite/CompositeDecoder.h"
#include "media/output/wpMusic3.h"

namespace sp::test {

using FileBytes = std::vector<uint8_t>;

// A plain 16-bit stereo 44100 Hz RIFF WAVE file around the data.
inline FileBytes PcmWave(const FileBytes& data) {
  FileBytes out;
  auto put32 = [&out](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  auto put16 = [&out](uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
  };
  auto tag = [&out](const char* t) { out.insert(out.end(), t, t + 4); };
  tag("RIFF");
  put32(static_cast<uint32_t>(36 + data.size()));
  tag("WAVE");
  tag("fmt ");
  put32(16);
  put16(1);
  put16(2);
  put32(44100);
  put32(176400);
  put16(4);
  put16(16);
  tag("data");
  put32(static_cast<uint32_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// A player without output whose streams are named byte arrays held in memory.
class MemoryMusicPlayer : public TMusicPlayer {
public:
  std::map<std::u16string, FileBytes> Files;

  MemoryMusicPlayer() {
    OnGet = [this](TObject*, const std::u16string& name) -> TRef<TStream> {
      auto found = Files.find(name);
      if (found == Files.end()) return {};
      TRef<TMemoryStream> stream(new TMemoryStream);
      if (!found->second.empty())
        stream->WRITE(std::span<const uint8_t>(found->second),
                      static_cast<int32_t>(found->second.size()));
      stream->SETPOSITION(0);
      return TRef<TStream>(stream.Detach());
    };
  }
  bool GETISOPEN() override { return true; }
  void SETONRELEASESTREAM(TOnReleaseStream) override {}
  void SETONGETSTREAM(TOnGetStream event) override { OnGet = std::move(event); }
  TOnGetStream GETONGETSTREAM() override { return OnGet; }
  TOnReleaseStream GETONRELEASESTREAM() override { return {}; }
  double GETTIME() override { return 0; }
  TChannel* CREATECHANNEL(const std::u16string&, int32_t) override { return nullptr; }

private:
  TOnGetStream OnGet;
};

// 16-bit stereo frames at 44100 Hz whose samples come from f(frame).
template <class F>
FileBytes StereoWave(int frames, F f) {
  FileBytes data(static_cast<size_t>(frames) * 4);
  for (int i = 0; i < frames; ++i) {
    const auto s = static_cast<int16_t>(f(i));
    std::memcpy(&data[static_cast<size_t>(i) * 4], &s, 2);
    std::memcpy(&data[static_cast<size_t>(i) * 4 + 2], &s, 2);
  }
  return PcmWave(data);
}

inline FileBytes ConstantWave(int frames, int16_t value) {
  return StereoWave(frames, [value](int) { return value; });
}

// Frames of the output format as one sample a frame (the left channel).
struct Decoded {
  std::vector<int16_t> Left;
  std::vector<int16_t> Right;
  int16_t At(double ms) const {
    const auto i = static_cast<size_t>(CompositeBytePos(static_cast<int64_t>(ms)) / 4);
    return i < Left.size() ? Left[i] : 0;
  }
};

// Opens the composite through the allocator's path and pulls `ms` milliseconds, from `from` ms
// when given.
inline Decoded DecodeComposite(TMusicPlayer* player, const std::u16string& name, int ms,
                               double from = -1) {
  Decoded out;
  TMediaInfo info;
  if (!CompositeDecoder::COMPOSITEDECODER_GETMEDIAINFO(name, info)) return out;
  TRef<TWavConverter> converter(
      CompositeDecoder::COMPOSITE_ALLOCCOMPOSITECONVERTER(player, name, info));
  if (!converter->INITIALIZE(info)) return out;
  if (from >= 0) converter->SETPOSITION(from);
  const int64_t bytes = CompositeBytePos(ms);
  int64_t done = 0;
  while (done < bytes) {
    const int64_t n = std::min<int64_t>(bytes - done, 40000);
    const bool more = converter->FILLOUTBUFFER(n);
    TLocalBuffer* output = converter->GetOutput();
    for (int64_t i = 0; i + 3 < n; i += 4) {
      int16_t l, r;
      std::memcpy(&l, output->GETDATA() + i, 2);
      std::memcpy(&r, output->GETDATA() + i + 2, 2);
      out.Left.push_back(l);
      out.Right.push_back(r);
    }
    output->DELETEDATA(n);
    done += n;
    if (!more) break;
  }
  return out;
}

}  // namespace sp::test
