/*
 * Answers the wrapper's C interface without any media behind it. One global state holds the
 * position and the counters, whichever handle is passed in: a decode hands out the position and
 * moves it on, a seek sets it, and a test reads or changes it between the calls. Opening a file
 * does not reset the state, so a test that needs known values has to set them.
 */
#include "FakeVideoWrapper.h"

#include <cstring>

#include "media/wrapper/VideoWrapperApi.h"

namespace {
TFakeWrapperState State;
}

extern "C" {

WRAPPER_EXPORT TFakeWrapperState* FakeWrapperState() { return &State; }

TVideoData* OpenMediaFile(const char*, void*, const TWrapperStreamCallbacks*) {
  auto* data = new TVideoData{};
  data->FrameRateNum = 25;
  data->FrameRateDen = 1;
  data->StartTime = 0;
  data->VideoStreamIndex = 0;
  // No sound stream, in line with the audio functions below, which deliver nothing.
  data->AudioStreamIndex = -1;
  // 40000 is 1/25 s in microseconds, matching the frame rate above: 100 pictures last 4000000, or
  // four seconds.
  data->Duration = State.Frames * 40000LL;
  data->CodecId = WRAPPER_CODEC_H264;
  data->Width = 64;
  data->Height = 48;
  data->SampleAspectNum = 1;
  data->SampleAspectDen = 1;
  data->VideoTimeBaseNum = 1;
  data->VideoTimeBaseDen = 25;
  data->StreamFrameRateNum = 25;
  data->StreamFrameRateDen = 1;
  data->TicksPerFrame = 1;
  return data;
}
TVideoData* OpenMediaFile2(const char*, void*, const TWrapperStreamCallbacks*) { return nullptr; }
void CloseMediaFile(TVideoData* data) { delete data; }
TFrameData* AllocBuffer(TVideoData*, int32_t format) {
  auto* frame = new TFrameData{};
  frame->PixelFormat = format;
  return frame;
}
TFrameData* AllocBufferWithData(TVideoData* data, int32_t format) {
  return AllocBuffer(data, format);
}
void FreeBuffer(TFrameData* frame) { delete frame; }
int32_t ConvertFrame(TVideoData*, TFrameData*, TFrameData*, int32_t, int32_t) { return 0; }
int64_t GetNextVideoFrame(TVideoData*, TFrameData* frame, TWrapperSleepProc) {
  // Counted before the end is tested, so calls that return WRAPPER_NONE count too.
  ++State.Decodes;
  if (State.Next >= State.Frames) return WRAPPER_NONE;
  frame->Interlaced = State.Interlaced;
  frame->FieldOrder = 1;
  return State.Next++;
}
#ifndef FAKE_WRAPPER_WITHOUT_SEEK
int32_t SeekFile(TVideoData*, int32_t, int64_t timeStamp, int32_t) {
  ++State.Seeks;
  State.LastSeek = timeStamp;
  // With SeekEarly 5 a seek to 30 lands on 25, and one to 3 lands on 0 and not below. A time past
  // the last picture is kept, so the next decode reports the end.
  State.Next = timeStamp > State.SeekEarly ? timeStamp - State.SeekEarly : 0;
  return 0;
}
#endif
int32_t GetFormatName(TVideoData*, char* buffer, int32_t length, int32_t) {
  int32_t size = static_cast<int32_t>(std::strlen(State.FormatName));
  // The name is copied only when its terminator fits as well: "matroska,webm" has 13 characters
  // and needs a length of 14. The return value is 13 either way, so a caller can ask for the size
  // with a null buffer.
  if (buffer && length > size) std::memcpy(buffer, State.FormatName, size + 1);
  return size;
}
void Flush(TVideoData*) {}
void FlushVideo(TVideoData*) {}
void GetFrameInfo(TFrameData*) {}
int32_t GetDtsPts(TVideoData*, int32_t, int64_t*, int64_t*) { return -1; }
int32_t GetDtsPts2(TVideoData*, int32_t, int64_t*, int64_t*) { return -1; }
int32_t GetAudioInfo(TVideoData*, int32_t, TAudioInfo*) { return 0; }
int32_t OpenAudioStream(TVideoData*, int32_t) { return 0; }
void CloseAudioStream(TVideoData*) {}
int32_t GetNextAudioFrame(TVideoData*, uint8_t*, int32_t* size) {
  *size = 0;
  return 0;
}
int32_t AfterAudioSeek(TVideoData*, int32_t) { return 0; }
// This is the picture the next decode delivers, not the last one delivered: after picture 0 it is
// 1.
int64_t GetCurrentPts(TVideoData*, int32_t) { return State.Next; }
void* CreateVideoFile(const char*) { return nullptr; }
void* CreateAudioFile(const char*) { return nullptr; }
void* CreateVideoAudioFile(const char*) { return nullptr; }

}  // extern "C"
