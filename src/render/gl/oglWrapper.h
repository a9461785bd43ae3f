// The device layer on OpenGL 1.x with ARB multitexture, ARB shader objects and EXT
// blend-func-separate: the engine, the renderer of a draw device, software textures, volume
// textures, vertex lists and shaders, each registered in the per-device store. Factories for the
// back buffer, textures and vertex lists are chosen by registered extension checkers, so that
// frame-buffer-object versions can replace the defaults.
//
// Threads: a renderer and its objects may be used from any thread: every operation that touches
// GL first makes the window's context of the calling thread current. A scene is drawn on the
// thread that calls BEGINSCENE. The renderer's Mutex guards the back buffer, the current target
// and the matrices; the store's lock guards its lists; a texture's TexLock guards its deletion.
// A thread that used a renderer calls its context's RELEASETHREAD before it ends.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "base/containers/mvLists.h"
#include "base/threads/SysLock.h"
#include "render/device/Dev3DCore.h"
#include "render/gl/OGLUTILS.h"
#include "render/gl/oglContext.h"

namespace sp {

class TOpenGLRenderer;
class TGLShaderProgram;
class TDevStore;

// What every object a renderer makes learns from its store and its renderer.
class TDevStoreItem {
 public:
  virtual ~TDevStoreItem() = default;
  // The renderer that made the object is gone; the object keeps its context for deletion.
  virtual void RENDERERGONE(TOpenGLRenderer* gone) = 0;
  // The device and its store are gone: the object is told through its lost callback.
  virtual void STOREGONE() = 0;
};

// One per draw device, in the device's store list; the lists do not own their objects.
class TDevStore : public TRefObject {
 public:
  enum TKind { Textures = 0, VolumeTextures = 1, VertexLists = 2, Renderers = 3, Shaders = 4 };

  // Appends itself to the device's store list.
  explicit TDevStore(TDrawDevice* device);
  void ADD(TKind kind, TObject* obj);
  void REMOVE(TKind kind, TObject* obj);
  // The objects of a kind, copied under the lock.
  std::vector<TObject*> ITEMS(TKind kind);
  TDrawDevice* GETDEVICE() const { return Device; }

 protected:
  void DISPOSE() override;

 private:
  TDrawDevice* Device = nullptr;
  // Guards Lists.
  TSysLock Lock;
  TList* Lists[5] = {};
};

// Factories chosen at renderer creation.
class TOpenGLSurface;
using TBackBufferFactory = TOpenGLSurface* (*)(TOpenGLRenderer* renderer);
using TTextureFactory = T3DTexture* (*)(TOpenGLRenderer* renderer, TTextureType kind, int32_t width,
                                        int32_t height, bool mipmapped, TRenderError& error);
using TVertexListFactory = T3DVertexList* (*)(TOpenGLRenderer* renderer, int32_t stages,
                                              TVertexFormat format, int32_t count);
// May replace any of the three factories for the given extension string.
using TExtensionChecker = void (*)(const std::string& extensions, TBackBufferFactory& back,
                                   TTextureFactory& texture, TVertexListFactory& vertexList);

// GL's wrap mode of an address mode, and its filter of a filtering (2 and 3: the mip-mapped ones).
uint32_t WRAPMODE2GL(TTextureAddressMode mode);
uint32_t FILTERMODE2GL(int32_t filter);

// Checkers are asked in registration order; a later checker's choice wins.
void REGISTERCHECK(TExtensionChecker checker);
void UNREGISTERCHECK(TExtensionChecker checker);
void GETEXTENSIONSUPPORTED(const std::string& extensions, TBackBufferFactory& back,
                           TTextureFactory& texture, TVertexListFactory& vertexList);

class TOpenGLEngine : public T3DEngine {
 public:
  int32_t GETMONITORINDEX(const TRect& rect) override;
  uint32_t GETINFOVALUE(const std::string& name, int32_t param) override;
  bool GETDISPLAYMODE(TDisplayMode& mode, int32_t index) override;
  T3DRenderer* CREATERENDERER(TDrawDevice* device, const TRendererParams& params) override;
  TShaderAwaliability CANUSESHADER(int32_t kind) override;
};

class TOpenGLSurface : public T3DSurface {
 public:
  virtual bool BINDRENDER() { return true; }
  virtual void ENDRENDER() {}
  // The texture the surface belongs to, nil for the back buffer.
  virtual T3DTexture* OWNERTEXTURE() { return nullptr; }
};

class TOpenGLRenderer : public T3DRenderer {
 public:
  explicit TOpenGLRenderer(TDrawDevice* device);

  void REINIT() override {}
  bool BEGINSCENE() override;
  bool GETROOMTODRAW() const override { return RoomToDraw; }
  bool ENDSCENE() override;
  void FLUSH() override;
  bool PRESENT(const TRect* dest, const TRect* src, int32_t count) override;
  bool CLEAR(const TRect* rects, int32_t count, TFColorA color, float depth,
             TClearFlags flags) override;
  bool BUGFIXNVIDIAINVISIBLETRIANGLE() override { return true; }
  bool SETRENDERTARGET(T3DSurface* surface) override;
  T3DSurface* GETRENDERTARGET() override;
  bool GETBACKBUFFER(T3DSurface*& surface) override;
  bool SETCLIPCUBE(const TRect& rect, float zmin, float zmax) override;
  bool DRAWPRIMITIVE(T3DTexture* const* textures, int32_t count, T3DVertexList* list,
                     TDrawFlags flags) override;
  bool SETTEXTUREONSTAGE(int32_t stage, TBaseTexture* texture) override;
  T3DTexture* CREATETEXTURE(TTextureType kind, int32_t width, int32_t height,
                            bool mipmapped) override;
  bool HASRENDERTARGETS() override;
  bool HASANYSIZETEXTURES() override { return AnySizeTextures; }
  TVolumeTexture* CREATEVOLUMETEXTURE(int32_t width, int32_t height, int32_t depth) override;
  T3DVertexList* CREATEVERTEXLIST(int32_t stages, TVertexFormat format, int32_t count) override;
  bool COPYRECTS(const TRect*, const TRect*, int32_t) override { return true; }
  bool SETBLENDOPERATION(TBlendOperation op) override;
  bool SETMATRIX(TMatrixType kind, const TTransformMatrix& m) override;
  bool REVERSETRIANGLESSWITCH(bool) override { return false; }
  TFloatPoint GETSCREENPIXELCENTER() override { return {0, 0}; }
  T3DShader* REGISTERSHADER(const std::string& source, TShaderType kind) override;
  bool SETSHADER(T3DShader* shader) override;
  bool SETSHADERCONSTANTF(int32_t reg, const float* values, int32_t components,
                          int32_t count) override;

  // Makes the window's context of the calling thread current.
  bool MAKECURRENT();
  TGLContext* GETCONTEXT() const { return Context; }
  TDevStore* GETSTORE() const { return Store.load(); }
  TGLShaderProgram* GETPROGRAM() const { return Program; }
  // The back buffer's 24-bit format.
  TPixelFormat* BACKBUFFERFORMAT() const { return PixelFormat; }
  // The device's rectangle height for the back buffer: its bottom (the context's size without a
  // device).
  int32_t BACKBUFFERHEIGHT();
  // Its width the same way: its right edge.
  int32_t BACKBUFFERWIDTH();
  // Called by the store when the device goes.
  void STOREGONE();

 protected:
  void DISPOSE() override;

 private:
  friend class TOpenGLEngine;
  void ENABLEGLDEFAULTS();
  void RELOADMATRICES();
  void DOCLEAR(TFColorA color, float depth, TClearFlags flags);
  void SetBlendState(bool premultiplied);
  void SetSamplerUniform(int32_t stage);
  template <class T>
  T* Register(TDevStore::TKind kind, T* obj);

  std::atomic<TDevStore*> Store{nullptr};
  TGLContext* Context = nullptr;
  TBlendOperation Blend = 0;
  TPixelFormat* PixelFormat = nullptr;
  TOpenGLSurface* BackBuffer = nullptr;
  TOpenGLSurface* Target = nullptr;
  TGLShaderProgram* Program = nullptr;
  // The scene began with memory to spare for the driver; without it nothing is drawn.
  bool RoomToDraw = true;
  TBackBufferFactory BackBufferFactory = nullptr;
  TTextureFactory TextureFactory = nullptr;
  TVertexListFactory VertexListFactory = nullptr;
  // Guards BackBuffer, Target and Matrices.
  std::recursive_mutex Mutex;
  TTransformMatrix Matrices[3];
  // The GL target enabled on each stage, 0 for none.
  uint32_t Stages[8] = {};
  bool ClearedSincePresent = false;
  bool AnySizeTextures = false;
};

class TOpenGLTexture : public T3DTexture, public TDevStoreItem {
 public:
  explicit TOpenGLTexture(TOpenGLRenderer* renderer);
  int32_t GETLEVELSCOUNT() override { return 1; }
  void SETADDRESSMODE(TTextureAddressMode u, TTextureAddressMode v) override;
  void GETADDRESSMODE(TTextureAddressMode& u, TTextureAddressMode& v) override;
  void SETFILTERING(TTextureFiltering f) override { Filtering = f; }
  void GETFILTERING(TTextureFiltering& f) override { f = Filtering; }
  void SETMIPLEVELSUSAGE(bool on) override { UseMipLevels = on; }
  void SETMIPLODBIAS(float bias) override { MipLodBias = bias; }

  virtual bool BINDTEXTURE() { return false; }
  virtual void UNBINDTEXTURE() {}
  virtual void DODELETETEXTURE();
  // Removes the GL texture and tells the lost callback, once; skip does nothing.
  void DELETETEXTURE(bool skip);

  bool USESMIPLEVELS() const { return UseMipLevels; }
  float MIPLODBIAS() const { return MipLodBias; }
  uint32_t GETNAME() const { return Name; }
  TOpenGLRenderer* GETRENDERER() const { return Renderer.load(); }

  void RENDERERGONE(TOpenGLRenderer* gone) override {
    Renderer.compare_exchange_strong(gone, nullptr);
  }
  void STOREGONE() override;

 protected:
  void DISPOSE() override;
  bool MakeCurrent();

  std::atomic<TOpenGLRenderer*> Renderer{nullptr};
  std::atomic<TDevStore*> Store{nullptr};
  // Outlives the renderer: contexts live until the context unit finalises.
  TGLContext* Context = nullptr;
  // Guards Deleted and Name against deletion from two threads.
  std::recursive_mutex TexLock;
  bool Deleted = false;
  uint32_t Target;
  uint32_t Name = 0;
  TTextureAddressMode AddressU = TAM_CLAMP, AddressV = TAM_CLAMP;
  TTextureFiltering Filtering = TF_NEAREST;
  bool UseMipLevels = false;
  float MipLodBias = 0;
};

class TSoftwareTexture;

// One level in client memory, 32-bit BGRA; locked bitmaps see its rows bottom-up, as OpenGL
// stores pictures. It cannot be a render target.
class TSoftwareSurface : public TOpenGLSurface {
 public:
  TSoftwareSurface(TSoftwareTexture* owner, int32_t width, int32_t height);
  bool GETDATA(TSysBitmap*) override { return false; }
  TSize GETSIZE() override { return {Width, Height}; }
  TPixelFormat* GETPIXELFORMAT() override;
  TSysBitmap* LOCK(const TRect& rect, bool readOnly) override;
  bool UNLOCK(TSysBitmap* bmp) override;
  T3DTexture* OWNERTEXTURE() override;
  const uint32_t* PIXELS() const { return Pixels.data(); }
  void SETSIZE(int32_t width, int32_t height);

 private:
  TSoftwareTexture* Owner = nullptr;
  int32_t Width = 0, Height = 0;
  std::vector<uint32_t> Pixels;
  TSysBitmap* Locked = nullptr;
  bool LockedReadOnly = false;
};

class TSoftwareTexture : public TOpenGLTexture {
 public:
  TSoftwareTexture(TOpenGLRenderer* renderer, int32_t width, int32_t height);
  T3DSurface* GETSURFACE(int32_t level) override;
  void PRELOAD() override;
  bool BINDTEXTURE() override;
  void UNBINDTEXTURE() override;
  void SETSIZE(int32_t width, int32_t height);
  // A written lock makes the next bind upload again.
  void INVALIDATE() { Uploaded = false; }

 protected:
  void DISPOSE() override;

 private:
  TSoftwareSurface* Surface = nullptr;
  std::atomic<bool> Uploaded{false};
};

class TOpenGLVolumeTexture : public TVolumeTexture, public TDevStoreItem {
 public:
  TOpenGLVolumeTexture(TOpenGLRenderer* renderer, int32_t width, int32_t height, int32_t depth);
  int32_t GETLEVELSCOUNT() override { return 1; }
  TSysBitmap* LOCKBOX(int32_t level, const TTexBox& box) override;
  bool UNLOCKBOX(int32_t level, TSysBitmap* bmp) override;
  // Binds on the active stage, uploading what changed, clamped and linear.
  void BINDVOLUME();
  void RENDERERGONE(TOpenGLRenderer* gone) override {
    Renderer.compare_exchange_strong(gone, nullptr);
  }
  void STOREGONE() override;

 protected:
  void DISPOSE() override;

 private:
  void UPDATETEXDATA();
  std::atomic<TOpenGLRenderer*> Renderer{nullptr};
  std::atomic<TDevStore*> Store{nullptr};
  TGLContext* Context = nullptr;
  // Guards Pixels, Changed, Created and Name.
  std::mutex VolumeLock;
  int32_t Width, Height, Depth;
  std::vector<uint32_t> Pixels;
  bool Created = false;
  bool Changed = true;
  uint32_t Name = 0;
};

class TOpenGLVertexList : public T3DVertexList, public TDevStoreItem {
 public:
  explicit TOpenGLVertexList(TOpenGLRenderer* renderer);
  bool SETRENDERUSAGE(int32_t first, int32_t count, T3DPrimitiveType prim) override;
  virtual void DORENDERVERTEXLIST(TDrawFlags flags, int32_t textures) = 0;
  void RENDERERGONE(TOpenGLRenderer* gone) override {
    Renderer.compare_exchange_strong(gone, nullptr);
  }
  void STOREGONE() override;

 protected:
  void DISPOSE() override;

  std::atomic<TOpenGLRenderer*> Renderer{nullptr};
  std::atomic<TDevStore*> Store{nullptr};
  int32_t First = 0;
  int32_t Count = 0;
  T3DPrimitiveType Primitive = PT_TRIANGLES;
};

// Vertices in client arrays, drawn with glDrawArrays.
class TSoftwareVertexList : public TOpenGLVertexList {
 public:
  TSoftwareVertexList(TOpenGLRenderer* renderer, int32_t stages, TVertexFormat format,
                      int32_t count);
  bool SETITEMS(int32_t start, const TVertexParams* items, int32_t itemsCount, int32_t first,
                int32_t count) override;
  void DORENDERVERTEXLIST(TDrawFlags flags, int32_t textures) override;
  const TVertexListInfo& INFO() const { return Info; }
  const uint8_t* BLOCK() const { return Block.data(); }

 private:
  TVertexListInfo Info;
  std::vector<uint8_t> Block;
};

class TOGLShader : public T3DShader, public TDevStoreItem {
 public:
  TOGLShader(TOpenGLRenderer* renderer, TGLShaderProgram* program);
  TGLShaderProgram* GETPROGRAM() const { return Program; }
  void RENDERERGONE(TOpenGLRenderer* gone) override {
    Renderer.compare_exchange_strong(gone, nullptr);
  }
  void STOREGONE() override;

 protected:
  void DISPOSE() override;

 private:
  std::atomic<TOpenGLRenderer*> Renderer{nullptr};
  std::atomic<TDevStore*> Store{nullptr};
  TGLContext* Context = nullptr;
  TGLShaderProgram* Program = nullptr;
};

// The window's back buffer: its size is the context's device size.
class TBackbuffer : public TOpenGLSurface {
 public:
  explicit TBackbuffer(TOpenGLRenderer* renderer);
  TSize GETSIZE() override;
  TPixelFormat* GETPIXELFORMAT() override;
  TSysBitmap* LOCK(const TRect&, bool) override { return nullptr; }
  bool UNLOCK(TSysBitmap*) override { return false; }
  bool BINDRENDER() override;
  // Reads the picture the right way up into a 24- or 32-bit bitmap no larger than the buffer.
  bool GETDATA(TSysBitmap* bmp) override;

 private:
  TOpenGLRenderer* Renderer;
};

// The default factories.
TOpenGLSurface* CREATEBACKBUFFER(TOpenGLRenderer* renderer);
T3DTexture* CREATESOFTWARETEXTURE(TOpenGLRenderer* renderer, TTextureType kind, int32_t width,
                                  int32_t height, bool mipmapped, TRenderError& error);
T3DVertexList* CREATESOFTWAREVERTEXLIST(TOpenGLRenderer* renderer, int32_t stages,
                                        TVertexFormat format, int32_t count);

T3DEngine* ALLOCOPENGL();
void INITOPENGLDEV3D();

namespace oglWrapper {
void InitUnit();
void DoneUnit();
}  // namespace oglWrapper

}  // namespace sp
