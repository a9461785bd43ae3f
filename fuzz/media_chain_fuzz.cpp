// Any file through the whole audio chain: the media information picks a decoder by content and
// name, which then decodes, seeks and decodes a few blocks more.
#include "MediaFuzz.h"
#include "media/convert/WavConverter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  sp::fuzz::InitializeMediaOnce();
  if (size == 0) return 0;
  static const char16_t* const kNames[] = {u"fuzz.wav", u"fuzz.mp3", u"fuzz.ogg", u"fuzz.aiff"};
  // The last byte chooses the name, so that every reader sees every kind of file.
  const char16_t* name = kNames[data[size - 1] % 4];
  auto stream = sp::fuzz::StreamOf(data, size);
  sp::TMediaInfo info;
  if (!sp::TMediaInfoExtractor::GETMEDIAINFO(stream.get(), name, info)) return 0;
  sp::TRef<sp::TWavConverter> converter(
      sp::WavConverter::ALLOCWAVCONVERTER(stream.get(), name, info));
  if (!converter) return 0;
  for (int i = 0; i < 4; ++i) {
    converter->FILLOUTBUFFER(16384);
    converter->GetOutput()->DELETEDATA(16384);
  }
  converter->SETPOSITION(info.Duration / 2.0);
  for (int i = 0; i < 2; ++i) {
    converter->FILLOUTBUFFER(16384);
    converter->GetOutput()->DELETEDATA(16384);
  }
  return 0;
}
