// Runs converters for the media tests and benchmarks: opening a file's stream with its media
// information and decoder, and draining every decoded byte without the end's silence.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "SoundFiles.h"
#include "base/text/PathCase.h"
#include "media/convert/WavConverter.h"
#include "media/streams/MusicTypes.h"

namespace sp::test {

// A file's stream, its media information and the decoder the allocator chain picks for it.
struct OpenedSound {
  TRef<TStream> Stream;
  TMediaInfo Info;
  bool HasInfo = false;
  TRef<TWavConverter> Converter;

  explicit OpenedSound(const std::string& path) {
    std::u16string name = PathCase::FROMUTF8(path);
    Stream = MusicTypes::STREAMWRAPPER->GETSTREAM(nullptr, name, nullptr);
    HasInfo = TMediaInfoExtractor::GETMEDIAINFO(Stream.get(), name, Info);
    if (HasInfo && WavConverter::ALLOCWAVCONVERTER)
      Converter.Reset(WavConverter::ALLOCWAVCONVERTER(Stream.get(), name, Info));
  }
  ~OpenedSound() {
    // The decoder reads the stream until its end.
    Converter.Reset();
    if (Stream) MusicTypes::STREAMWRAPPER->RELEASESTREAM(nullptr, Stream.Detach(), nullptr);
  }
  OpenedSound(const OpenedSound&) = delete;
  OpenedSound& operator=(const OpenedSound&) = delete;
};

// Everything the converter decodes from its position to its end, in its output format.
inline std::vector<uint8_t> DrainConverter(TWavConverter* converter) {
  std::vector<uint8_t> out;
  TLocalBuffer* output = converter->GetOutput();
  while (converter->READBUFFER() && converter->CONVERTBUFFER(converter->GetInput())) {
    out.insert(out.end(), output->GETDATA(), output->GETDATAEND());
    output->SetCount(0);
  }
  out.insert(out.end(), output->GETDATA(), output->GETDATAEND());
  output->SetCount(0);
  return out;
}

inline Samples AsSamples(const std::vector<uint8_t>& bytes) {
  Samples s(bytes.size() / 2);
  std::memcpy(s.data(), bytes.data(), s.size() * 2);
  return s;
}

}  // namespace sp::test
