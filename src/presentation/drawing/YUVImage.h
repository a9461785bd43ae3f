// A video frame as the drawer holds it: luma and two half-size chroma planes, or one grey or
// RGBA plane. The decoder writes a plane between LOCKTEXTURE and UNLOCKTEXTURE while the engine
// may draw the frame, so both sides hold the image's monitor around their access.
// The drawer that made an image keeps a reference on it until the image's owner lets it go.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "base/threads/mvMonitors.h"

namespace sp {

class TSysBitmap;

class TYUVImage : public TMonitor {
 public:
  enum : int32_t { PLANE_Y = 0, PLANE_U = 1, PLANE_V = 2, PLANE_GREY = 3, PLANE_RGBA = 4 };

  TYUVImage(int32_t width, int32_t height) : Width(width), Height(height) {}

  // The frame's size in luma pixels; planes U and V are half of it in both directions.
  const int32_t Width;
  const int32_t Height;
  // Set by the drawer's implementation: the frame is shown from a 16-bit grey plane only, or
  // it arrives as one 32-bit RGBA plane.
  bool Grey = false;
  bool RGBA = false;
  // Set by the drawer when the planes lost their content and must be decoded again; cleared by
  // the decoder after a successful decode.
  std::atomic<bool> Invalid{false};
  // Called by the drawer when it sets Invalid; the frame extractor answers by decoding again.
  // It runs on the engine thread under the drawer's unit lock, so it must not wait for the
  // image's monitor: setting a flag for the decoder is what it is for.
  std::function<void(TYUVImage*)> OnUpdate;

  // The plane's pixels with row pointers, nil for a plane this frame does not have.
  virtual TSysBitmap* LOCKTEXTURE(int32_t plane) = 0;
  // Hands the written plane back for upload; false when nothing was uploaded.
  virtual bool UNLOCKTEXTURE(int32_t plane, TSysBitmap* bitmap) = 0;
  virtual void PRELOAD() = 0;
};

}  // namespace sp
