// Arbitrary bytes opened by the video wrapper library through the stream callbacks of a memory
// stream; pictures and sound decoded and sought a little.
#include "MediaFuzz.h"
#include "media/streams/MusicTypes.h"
#include "media/wrapper/VideoWrapperApi.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

// Takes one opened file through the video calls, then the audio calls. Most results are ignored,
// so a failed decode or seek still leads into the next call with whatever state it left.
void DecodeSome(TVideoData* data) {
  if (TFrameData* frame = AllocBuffer(data, data->PixelFormat)) {
    for (int i = 0; i < 4; ++i) GetNextVideoFrame(data, frame, nullptr);
    GetFrameInfo(frame);
    if (TFrameData* rgb = AllocBufferWithData(data, WRAPPER_PIX_RGB24)) {
      // Converts only when the frame has a first plane, since four reads may have decoded nothing.
      if (frame->Planes[0]) ConvertFrame(data, frame, rgb, data->PixelFormat, WRAPPER_PIX_RGB24);
      FreeBuffer(rgb);
    }
    FlushVideo(data);
    // Half the denominator is half a second when the numerator is 1: a time base of 1/90000 gives
    // tick 45000.
    SeekFile(data, data->VideoStreamIndex, data->VideoTimeBaseDen / 2, 9);
    GetNextVideoFrame(data, frame, nullptr);
    GetCurrentPts(data, data->VideoStreamIndex);
    FreeBuffer(frame);
  }
  TAudioInfo info{};
  // The stream is opened only once its info was read, and only a positive result leads to decoding
  // and the matching close.
  if (GetAudioInfo(data, 0, &info) && OpenAudioStream(data, 0) > 0) {
    static uint8_t buffer[WRAPPER_AUDIO_BUFFER_SIZE];
    int32_t size = 0;
    for (int i = 0; i < 4; ++i) GetNextAudioFrame(data, buffer, &size);
    Flush(data);
    SeekFile(data, -1, 100000, 0);
    GetCurrentPts(data, data->AudioStreamIndex);
    AfterAudioSeek(data, 0);
    AfterAudioSeek(data, 1);
    GetNextAudioFrame(data, buffer, &size);
    SeekFile(data, data->AudioStreamIndex, 0, 8);
    GetNextAudioFrame(data, buffer, &size);
    CloseAudioStream(data);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  sp::fuzz::InitializeMediaOnce();
  av_log_set_level(AV_LOG_QUIET);
  auto stream = sp::fuzz::StreamOf(bytes, size);
  auto* callbacks =
      reinterpret_cast<const TWrapperStreamCallbacks*>(&sp::MusicTypes::GLOBAL_STREAMCALLBACKS);
  // The stream is declared before this, so it outlives the file reading through it.
  if (TVideoData* data = OpenMediaFile("", stream.get(), callbacks)) {
    char name[64];
    GetFormatName(data, name, sizeof name, 0);
    DecodeSome(data);
    CloseMediaFile(data);
  }
  return 0;
}
