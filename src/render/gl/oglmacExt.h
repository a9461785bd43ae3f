// Textures whose levels live in client memory and upload on demand, and render targets that live
// only on the GPU and are drawn into through the calling thread's frame buffer. The extension
// checker installs their factory when the driver offers frame-buffer objects and sync objects;
// without them the renderer keeps its software textures.
//
// Threads: a texture may be locked, uploaded and preloaded from any thread that uses the renderer;
// every GL step first makes the calling thread's context current. TexLock (of TOpenGLTexture)
// guards the levels' lock state, the dirty state, the upload fence and the GL name. A texture
// uploaded on one thread is drawn on another only after its fence has signalled: BINDTEXTURE waits
// for a fence left by another thread, PRELOAD waits for its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "render/gl/oglWrapper.h"

namespace sp {

class TFrameBufferTexture2;

// One level of a texture, its pixels in GL's row order (row 0 is the picture's bottom).
class TFrameBufferSurface : public TOpenGLSurface {
 public:
  TFrameBufferSurface(TFrameBufferTexture2* owner, int32_t level, int32_t width, int32_t height);
  bool GETDATA(TSysBitmap*) override { return false; }
  TSize GETSIZE() override { return {Width, Height}; }
  TPixelFormat* GETPIXELFORMAT() override;
  // A bitmap of the whole level whose row 0 is the array's last row; rect (empty: the whole level)
  // is what the unlock marks for upload. Nil while the level is locked. The bitmap belongs to the
  // level and is handed out again by the next lock: video planes are locked every frame.
  TSysBitmap* LOCK(const TRect& rect, bool readOnly) override;
  bool UNLOCK(TSysBitmap* bmp) override;
  bool BINDRENDER() override;
  void ENDRENDER() override;
  T3DTexture* OWNERTEXTURE() override;

  virtual void ALLOCSURFACEDATA();
  // Frees the pixel array unless the level is locked; the next lock starts from zeros.
  void RELEASESURFACEDATA();
  bool ISLOCKED() const { return Locked != nullptr; }
  int32_t BYTESPERPIXEL() const { return BytesPerPixel; }
  int32_t LEVEL() const { return Level; }
  const uint8_t* DATA() const { return Pixels.data(); }
  bool HASDATA() const { return !Pixels.empty(); }
  // Pixels from one row of the array to the next (GL's unpack row length).
  int32_t ROWPIXELS() const { return RowPixels; }

 protected:
  void DISPOSE() override;
  // Bitmap rows over an array of this level's height, bottom-up.
  TScanLines BottomUpRows(uint8_t* data, size_t rowBytes) const;
  // The bitmap over Pixels, made once per array.
  TSysBitmap* PixelsView();

  TFrameBufferTexture2* Owner;
  int32_t Level;
  int32_t Width, Height;
  int32_t BytesPerPixel;
  // Rows lie back to back, as drivers store a level, so that an update of whole rows goes up as
  // one block copy rather than a copy a row.
  int32_t RowPixels;
  std::vector<uint8_t> Pixels;
  // Over Pixels, freed whenever the array goes; Locked is this bitmap while the level is locked.
  TSysBitmap* View = nullptr;
  TSysBitmap* Locked = nullptr;
  TRect LockedRect;
  bool LockedReadOnly = false;
};

class TFrameBufferTexture2 : public TOpenGLTexture {
 public:
  TFrameBufferTexture2(TOpenGLRenderer* renderer, TTextureType type, int32_t width, int32_t height,
                       bool mipmapped);

  // Makes the level surfaces and the GL name; the GL error as a device error.
  TRenderError INITTEXTURE();
  int32_t GETLEVELSCOUNT() override { return LevelsCount; }
  T3DSurface* GETSURFACE(int32_t level) override;
  void SETMIPLEVELSUSAGE(bool on) override;
  void PRELOAD() override;
  void UPLOAD() override;
  bool BINDTEXTURE() override;
  void UNBINDTEXTURE() override;
  void DODELETETEXTURE() override;

  virtual TFrameBufferSurface* ALLOCSURFACE(int32_t level, int32_t width, int32_t height);
  // Marks rect of level (GL rows; empty means the whole level) for the next upload.
  virtual void INVALIDATETEX(const TRect& rect, int32_t level = 0);
  virtual void DOPRELOAD(bool force);
  // Uploads rect (level-0 GL rows) of every level, or defines every level whole the first time.
  // The texture is bound by the caller.
  virtual void UPDATETEXDATA(const TRect& rect);
  // Defines every level whole unless already defined (render targets: storage alone).
  void DEFINELEVELS();

  TTextureType TYPE() const { return Type; }
  std::recursive_mutex& TEXLOCK() { return TexLock; }
  TGLContext* CONTEXT() const { return Context; }
  TSize SIZE() const { return {Width, Height}; }
  bool ISDIRTY();
  bool ISCREATED();
  // The union of the rectangles invalidated since the last upload, level-0 GL rows.
  TRect DIRTYRECT();
  // Upload formats of a texture type.
  static void UPLOADFORMAT(TTextureType type, int32_t& internalFormat, uint32_t& format,
                           uint32_t& componentType);
  static TPixelFormat* LOCKEDFORMAT(TTextureType type);

 protected:
  void DISPOSE() override;
  // Leaves a fence after an upload so that other contexts can wait for it.
  void FenceUpload();
  // Waits for an upload fence; one left by the calling thread needs no wait.
  void WaitForUpload(bool evenOwnThread);
  void ApplySampling();
  // Copies area of a level up from the surface's pixels, in strips of UploadStripBytes().
  void UploadArea(int32_t level, const TRect& area, uint32_t format, uint32_t componentType,
                  TFrameBufferSurface* surface);

  TTextureType Type;
  bool MipMapped;
  int32_t Width, Height;
  std::vector<TFrameBufferSurface*> Surfaces;
  int32_t LevelsCount = 0;
  bool Dirty = true;
  bool Created = false;
  TRect DirtyRect;
  void* UploadFence = nullptr;
  std::thread::id UploadThread;
};

// The most bytes one upload call copies. Where the driver's copies keep every other thread out of
// it (TGLDriverQuirks::UploadInStrips), a picture goes up in strips, so that a frame drawn
// meanwhile waits for one strip at most; elsewhere, and with a limit of 0, an area goes up in one
// call.
size_t UploadStripBytes();
void SETUPLOADSTRIPBYTES(size_t bytes);

namespace oglmacExt {

// A texture drawn into on the GPU: no client pixels, defined on first use.
class TRenderTargetTexture : public TFrameBufferTexture2 {
 public:
  using TFrameBufferTexture2::TFrameBufferTexture2;
  TFrameBufferSurface* ALLOCSURFACE(int32_t level, int32_t width, int32_t height) override;
  void INVALIDATETEX(const TRect&, int32_t = 0) override {}
  void DOPRELOAD(bool) override {}
  void PRELOAD() override {}
  void UPDATETEXDATA(const TRect& rect) override;
};

// Reads the level back from the GPU when locked.
class TRenderTargetSurface : public TFrameBufferSurface {
 public:
  using TFrameBufferSurface::TFrameBufferSurface;
  TSysBitmap* LOCK(const TRect& rect, bool readOnly) override;
  bool UNLOCK(TSysBitmap* bmp) override;

 private:
  std::vector<uint8_t> ReadBack;
};

}  // namespace oglmacExt

// The checker: frame-buffer objects (EXT or ARB) and ARB sync objects select the factory below.
void CHECKAPPLEEXTS(const std::string& extensions, TBackBufferFactory& back,
                    TTextureFactory& texture, TVertexListFactory& vertexList);
// Types 0, 3 and 4 make a client-memory texture, 1 and 2 a render target, others nil.
T3DTexture* CREATEFRAMEBUFFERTEXTURE2(TOpenGLRenderer* renderer, TTextureType type, int32_t width,
                                      int32_t height, bool mipmapped, TRenderError& error);

namespace oglmacExt {
void InitUnit();
void DoneUnit();
}  // namespace oglmacExt

}  // namespace sp
