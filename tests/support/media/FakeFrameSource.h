// A frame source that records the frames it is asked for and writes each frame's index into
// the first bytes of the picture it decodes into (the luma plane, or the RGBA plane). A hook
// runs before each decode, so that a test can make it block or throw. Header-only.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

#include "imaging/bitmaps/SysBitmap.h"
#include "media/video/mvVideoSource.h"

namespace sp::test {

class TRecordingFrameSource : public TFrameSource {
 public:
  TRecordingFrameSource(int32_t frames, double fps, int32_t width = 8, int32_t height = 4) {
    Params.Width = width;
    Params.Height = height;
    Params.FramesPerSecond = fps;
    Params.FrameCount = frames;
    Params.CodecName = u"OTHER";
  }

  bool GETFRAME(int32_t index, TYUVImage* image) override {
    {
      std::lock_guard hold(Lock);
      Decodes.push_back(index);
    }
    if (BeforeDecode) BeforeDecode(index);
    image->LOCK();
    const int32_t plane = image->RGBA ? TYUVImage::PLANE_RGBA : TYUVImage::PLANE_Y;
    TSysBitmap* bitmap = image->LOCKTEXTURE(plane);
    if (bitmap) std::memcpy(bitmap->SCANLINE(0), &index, sizeof index);
    if (bitmap) image->UNLOCKTEXTURE(plane, bitmap);
    image->UNLOCK();
    return bitmap != nullptr;
  }
  bool GETFRAME24(int32_t, TSysBitmap*) override { return false; }

  std::vector<int32_t> DecodesSoFar() {
    std::lock_guard hold(Lock);
    return Decodes;
  }
  size_t DecodeCount() {
    std::lock_guard hold(Lock);
    return Decodes.size();
  }

  // Runs on the decoding thread before each decode; set before the extractor starts.
  std::function<void(int32_t index)> BeforeDecode;

 private:
  std::mutex Lock;
  std::vector<int32_t> Decodes;
};

// The frame index a recording source wrote into a picture.
inline int32_t WrittenIndex(TYUVImage* image) {
  int32_t index = -1;
  const int32_t plane = image->RGBA ? TYUVImage::PLANE_RGBA : TYUVImage::PLANE_Y;
  image->LOCK();
  if (TSysBitmap* bitmap = image->LOCKTEXTURE(plane)) {
    std::memcpy(&index, bitmap->SCANLINE(0), sizeof index);
    image->UNLOCKTEXTURE(plane, bitmap);
  }
  image->UNLOCK();
  return index;
}

}  // namespace sp::test
