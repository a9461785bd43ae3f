// The drawer's video frames: T3DYUV holds the plane textures of one frame (luma and two half-size
// chroma planes, or one RGBA plane, or one grey plane when the GPU cannot convert colour), which
// the decoder fills through LOCKTEXTURE / UNLOCKTEXTURE and the drawer turns into colour with the
// video shaders.
//
// Threads: planes are written on the decoding threads and drawn on the engine thread. Every
// operation holds the frame's monitor; a plane's GPU object is looked up under D3DOBJECTSLOCK
// (taken after the monitor, never before it, and never held across an upload), and a locked plane
// keeps a reference on its GPU object, so that a device change on the engine thread cannot free
// the memory being written. DRAWVIDEOOBJECT holds the monitor while it draws the frame.
#pragma once

#include <cstdint>

#include "presentation/drawing/YUVImage.h"
#include "render/screen/Dev3DApp2.h"

namespace sp {

class T3DDrawer;
class T3DYUV;

// A plane of a video frame. Its pixels are written through the frame, so updating from a source
// does nothing; losing the GPU object marks the frame for a new decode.
class TYUVPlaneTexture : public TCustomTexture {
 public:
  TYUVPlaneTexture(T3DScreen* screen, T3DYUV* owner, TTextureType type, TSize size);
  void DOUPDATETEXTURE(TSysBitmap*) override {}
  void UPDATETEXTURE() override {}
  void CLEAR3DOBJECTS() override;
  // Called under the frame's monitor before the plane is freed.
  void FORGETOWNER() { Owner = nullptr; }

 private:
  T3DYUV* Owner;
};

// One channel: a luma or chroma plane.
class TVideoTexture : public TYUVPlaneTexture {
 public:
  TVideoTexture(T3DScreen* screen, T3DYUV* owner, TSize size)
      : TYUVPlaneTexture(screen, owner, TT_GRAY8, size) {}
};

// The 16-bit grey picture shown when the colour cannot be converted on the GPU.
class TGrayScaleTexture : public TYUVPlaneTexture {
 public:
  TGrayScaleTexture(T3DScreen* screen, T3DYUV* owner, TSize size)
      : TYUVPlaneTexture(screen, owner, TT_COLOR16, size) {}
};

// A frame that arrives as 32-bit colour.
class TRGBATexture : public TYUVPlaneTexture {
 public:
  TRGBATexture(T3DScreen* screen, T3DYUV* owner, TSize size)
      : TYUVPlaneTexture(screen, owner, TT_COLOR32, size) {}
};

class T3DYUV : public TYUVImage {
 public:
  // Texels copied beyond the picture's last row and column: the bilinear taps and the
  // deinterlacer's lines below reach at most this far.
  static constexpr int32_t EDGEMARGIN = 2;

  T3DYUV(T3DDrawer* drawer, int32_t width, int32_t height, bool rgb);

  TSysBitmap* LOCKTEXTURE(int32_t plane) override;
  bool UNLOCKTEXTURE(int32_t plane, TSysBitmap* bitmap) override;
  void PRELOAD() override;
  // Waits until no plane is locked, then frees the textures and forgets the drawer; every later
  // lock, unlock and preload is ignored.
  void RELEASETEXTURES();
  // Copies the plane's last column into the margin to its right and its last row into the margin
  // below, as far as the bitmap reaches.
  void FILLEDGES(int32_t plane, TSysBitmap* bitmap);
  // Sets the invalid flag and tells the decoder. Runs under D3DOBJECTSLOCK on a device change.
  void MARKINVALID();

  // The plane's picture size: half the frame for the chroma planes.
  TSize PLANESIZE(int32_t plane) const;
  // Nil for a plane this frame does not have. Under the monitor.
  TYUVPlaneTexture* PLANE(int32_t plane) const;
  bool RELEASED() const { return Released; }
  int32_t PENDINGUPLOADS() const { return Pending; }
  // Makes the frame's textures (called once by the drawer, under D3DOBJECTSLOCK).
  void MAKETEXTURES(T3DScreen* screen, bool shaders);

 protected:
  void DISPOSE() override;

 private:
  T3DDrawer* Drawer;
  TYUVPlaneTexture* Planes[5] = {};
  // The GPU object each locked plane writes into, held by a reference until its unlock.
  T3DTexture* Locked[5] = {};
  int32_t Pending = 0;
  bool Released = false;
};

}  // namespace sp
