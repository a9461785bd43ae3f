// A stand-in for the video wrapper library: every picture's time stamp is its frame number in a
// 1/25 s time base, seeks land exactly, and the calls are counted. The tests reach its state
// through FakeWrapperState().
#pragma once

#include <cstdint>

struct TFakeWrapperState {
  int32_t Frames = 100;      // pictures in the clip
  int64_t Next = 0;          // the picture the next decode delivers
  int32_t Decodes = 0;
  int32_t Seeks = 0;
  int64_t LastSeek = -1;
  int32_t SeekEarly = 0;     // seeks land this many pictures before the time asked for
  int32_t Interlaced = 0;    // every picture's interlace flag
  const char* FormatName = "matroska,webm";
};

extern "C" TFakeWrapperState* FakeWrapperState();
