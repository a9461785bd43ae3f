// The frame source over the video wrapper library: opens a clip through the shared binding,
// decodes frame i with the binding's frame cursor and copies it into the planes of a TYUVImage
// or into a 24-bit bitmap. Its unit puts the wrapper opener into the opener chain.
//
// Threads: one thread at a time per source (its extractor's thread); the images it writes are
// held locked while written.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "media/video/FFMpegDll.h"
#include "media/video/mvVideoSource.h"

namespace sp {

class TWinVideoSource : public TFrameSource {
 public:
  // Opens the stream through the binding (one reference of the shared one, FFMpegDll::GETVIDDLL,
  // adopted); Data stays nil when the wrapper does not open it as video.
  TWinVideoSource(TFFMpegDll* dll, TStream* stream, bool ownsStream,
                  const std::u16string& fileName);

  bool GETFRAME(int32_t index, TYUVImage* image) override;
  bool GETFRAME24(int32_t index, TSysBitmap* bitmap) override;

  bool OwnsStream = false;
  TStream* Stream = nullptr;
  std::u16string FileName;
  // Pictures are copied out of FrameBuffer; DecodeBuffer receives them first when the file's
  // own format is not the one copied (nil otherwise); RGBBuffer is made on the first 24-bit ask.
  TFrameData* FrameBuffer = nullptr;
  TFrameData* DecodeBuffer = nullptr;
  TFrameData* RGBBuffer = nullptr;
  TFFMpegDll* Dll = nullptr;
  PVideoData Data = nullptr;
  // The frame the buffers hold; -1 none.
  int32_t BufferedIndex = -1;
  // Luma byte to a 5-6-5 grey of video range (16..235), red and blue equal.
  std::array<uint16_t, 256> GreyTable{};

 protected:
  void DISPOSE() override;

 private:
  // Brings frame index into the buffers; false (logged) when decoding failed.
  bool Decode(int32_t index);
  int32_t FileFormat() const;
};

// nil for a nil stream or a file the wrapper does not open as video (the owned stream is then
// freed with the source).
TFrameSource* WINOPENVIDEO(TStream* stream, bool ownsStream, const std::u16string& fileName);

namespace FFMpegVideoSource {
void InitUnit();
void DoneUnit();
}  // namespace FFMpegVideoSource

}  // namespace sp
