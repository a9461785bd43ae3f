// The abstract boundary between everything that draws and the graphics API: the engine, the
// renderer, textures, surfaces, vertex lists and shaders, all virtual and empty here, and the one
// concrete class, the draw device that renderers are bound to.
//
// Threads: a draw device is made on the main thread and handed to the engine thread, which makes
// its renderers and draws. SETPARAMS runs on the main thread; the rectangle, origin and full-screen
// flag are read on the engine thread through GETPARAMS and its short forms, under ParamsLock.
#pragma once

#include "base/core/Hooks.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "base/containers/mvLists.h"
#include "base/core/SysObj2.h"
#include "base/core/Types.h"
#include "base/math/FloatGeometry.h"
#include "base/threads/SysLock.h"
#include "imaging/bitmaps/SysBitmap.h"
#include "imaging/pixels/mvColorTypes.h"
#include "imaging/pixels/mvPixelFormat.h"

namespace sp {

class TDrawDevice;
class T3DRenderer;

// Bit 0 colour, bit 1 depth.
using TClearFlags = uint32_t;
inline constexpr TClearFlags CF_COLOR = 1;
inline constexpr TClearFlags CF_DEPTH = 2;

// Bit 0 a textured draw; bits 1 and 2 the colour source; bit 3 normals.
using TDrawFlags = uint32_t;
inline constexpr TDrawFlags DF_TEXTURED = 1;
inline constexpr TDrawFlags DF_COLOR = 2;
inline constexpr TDrawFlags DF_ALPHA = 4;
inline constexpr TDrawFlags DF_NORMALS = 8;

// Bit 0 the list carries colours, bit 1 normals.
using TVertexFormat = uint32_t;
inline constexpr TVertexFormat VF_COLORS = 1;
inline constexpr TVertexFormat VF_NORMALS = 2;

enum TMatrixType : int32_t { MT_WORLD = 0, MT_VIEW = 1, MT_PROJECTION = 2 };
enum TTextureFiltering : uint8_t { TF_NEAREST = 0, TF_LINEAR = 1 };
// All three are clamped to the edge by the OpenGL implementation.
enum TTextureAddressMode : uint8_t { TAM_CLAMP = 0, TAM_BORDER = 1, TAM_MIRROR = 2 };
enum T3DPrimitiveType : uint8_t {
  PT_POINTS = 0,
  PT_LINES = 1,
  PT_LINESTRIP = 2,
  PT_TRIANGLES = 3,
  PT_TRIANGLESTRIP = 4,
  PT_TRIANGLEFAN = 5,
  PT_POINTSPRITES = 6,
};
enum TTextureType : int32_t {
  TT_COLOR32 = 0,
  TT_RENDERTARGET = 1,
  TT_RENDERTARGETALPHA = 2,
  TT_GRAY8 = 3,
  TT_COLOR16 = 4,
};
enum TShaderType : int32_t { ST_FRAGMENT = 0, ST_VERTEX = 1 };
enum TRenderError : int32_t { RE_NONE = 0, RE_INVALID = 1, RE_OUTOFMEMORY = 2, RE_OTHER = 3 };
// 0 normal alpha blending, 1 the maximum of source and destination, 2 as 0; others keep the state.
using TBlendOperation = uint8_t;
// 2 is what the OpenGL engine reports: shaders of every kind may be used.
using TShaderAwaliability = int32_t;

struct TDisplayMode {
  TRect Bounds;
  int32_t RefreshRate = 0;
};

// The rectangle's width and height give the full-screen size.
struct TRendererParams {
  TRect Rect;
  int32_t RefreshRate = 0;
  int32_t Display = 0;
};

// Row vectors, as the renderer loads them into OpenGL unchanged.
struct TTransformMatrix {
  float M[4][4] = {};
};

struct TTexCoord {
  float U = 0;
  float V = 0;
};

// One vertex: 24 singles.
struct TVertexParams {
  float X = 0, Y = 0, Z = 0;
  TTexCoord Tex[8];
  TFColorA Color;
  // Not read by the OpenGL vertex list.
  uint32_t Specular = 0;
  float NX = 0, NY = 0, NZ = 0;
};
static_assert(sizeof(TVertexParams) == 24 * 4);

// Called with the object that lost its GPU side; may be empty.
using TLostCallback = std::function<void(TObject* sender)>;

class TBaseTexture : public TRefObject {
 public:
  TLostCallback OnLost;
  virtual int32_t GETLEVELSCOUNT() { return 0; }
};

class T3DSurface : public TRefObject {
 public:
  // Reads the pixels back into bmp.
  virtual bool GETDATA(TSysBitmap* /*bmp*/) { return false; }
  virtual TSize GETSIZE() { return {}; }
  virtual TPixelFormat* GETPIXELFORMAT() { return nullptr; }
  // An empty rectangle means the whole surface; nil when it cannot be locked.
  virtual TSysBitmap* LOCK(const TRect& /*rect*/, bool /*readOnly*/) { return nullptr; }
  virtual bool UNLOCK(TSysBitmap* /*bmp*/) { return false; }
};

class T3DTexture : public TBaseTexture {
 public:
  // Read by the renderer: the texels carry premultiplied alpha.
  bool Premultiplied = false;
  // False when every update rewrites the levels whole: a texture that stages its levels in
  // client memory may then drop them once they are on the GPU, where the driver keeps its copy.
  bool KeepClientPixels = true;

  virtual T3DSurface* GETSURFACE(int32_t /*level*/) { return nullptr; }
  virtual void PRELOAD() {}
  // Sends what was written since the last upload to the GPU without waiting for it to arrive;
  // the thread that draws the texture waits when it binds it.
  virtual void UPLOAD() { PRELOAD(); }
  virtual void SETADDRESSMODE(TTextureAddressMode /*u*/, TTextureAddressMode /*v*/) {}
  virtual void GETADDRESSMODE(TTextureAddressMode& u, TTextureAddressMode& v) { u = v = TAM_CLAMP; }
  virtual void SETFILTERING(TTextureFiltering /*f*/) {}
  virtual void GETFILTERING(TTextureFiltering& f) { f = TF_NEAREST; }
  virtual void SETMIPLEVELSUSAGE(bool /*on*/) {}
  virtual void SETMIPLODBIAS(float /*bias*/) {}
};

// A box of texels: [Left, Right) x [Top, Bottom) x [Front, Back).
struct TTexBox {
  int32_t Left = 0, Top = 0, Front = 0, Right = 0, Bottom = 0, Back = 0;
};

class TVolumeTexture : public TBaseTexture {
 public:
  // A bitmap view of the box's rows, slice after slice; nil when the box is not inside.
  virtual TSysBitmap* LOCKBOX(int32_t /*level*/, const TTexBox& /*box*/) { return nullptr; }
  virtual bool UNLOCKBOX(int32_t /*level*/, TSysBitmap* /*bmp*/) { return false; }
};

class T3DVertexList : public TRefObject {
 public:
  TLostCallback OnLost;
  virtual bool SETRENDERUSAGE(int32_t /*first*/, int32_t /*count*/, T3DPrimitiveType /*prim*/) {
    return false;
  }
  // Copies count items of items from first on into the list from vertex start on.
  virtual bool SETITEMS(int32_t /*start*/, const TVertexParams* /*items*/, int32_t /*itemsCount*/,
                        int32_t /*first*/, int32_t /*count*/) {
    return false;
  }
};

class T3DShader : public TRefObject {
 public:
  TLostCallback OnLost;
};

class T3DRenderer : public TRefObject {
 public:
  // Binds the renderer to the device (appends it to the device's list).
  explicit T3DRenderer(TDrawDevice* device);

  // Nil once the device is gone.
  TDrawDevice* GETDEVICE() const { return Device.load(); }
  // Called when the device's store goes away; may be empty.
  TLostCallback OnDeviceLost;

  virtual void REINIT() {}
  virtual bool BEGINSCENE() { return false; }
  // False when the scene begun last is skipped: the driver has no memory to spare for it, so
  // nothing of it reaches the window. Asked on the thread that draws.
  virtual bool GETROOMTODRAW() const { return true; }
  virtual bool ENDSCENE() { return false; }
  // Sends the drawing queued so far to be carried out now instead of when its pictures are next
  // read; returns without waiting for it where the device can.
  virtual void FLUSH() {}
  virtual bool PRESENT(const TRect* /*dest*/, const TRect* /*src*/, int32_t /*count*/) {
    return false;
  }
  virtual bool CLEAR(const TRect* /*rects*/, int32_t /*count*/, TFColorA /*color*/, float /*depth*/,
                     TClearFlags /*flags*/) {
    return false;
  }
  virtual bool BUGFIXNVIDIAINVISIBLETRIANGLE() { return false; }
  // Nil selects the back buffer.
  virtual bool SETRENDERTARGET(T3DSurface* /*surface*/) { return false; }
  virtual T3DSurface* GETRENDERTARGET() { return nullptr; }
  virtual bool GETBACKBUFFER(T3DSurface*& surface) {
    surface = nullptr;
    return false;
  }
  virtual bool SETCLIPCUBE(const TRect& /*rect*/, float /*zmin*/, float /*zmax*/) { return false; }
  // count is the number of textures used.
  virtual bool DRAWPRIMITIVE(T3DTexture* const* /*textures*/, int32_t /*count*/,
                             T3DVertexList* /*list*/, TDrawFlags /*flags*/) {
    return false;
  }
  virtual bool SETTEXTUREONSTAGE(int32_t /*stage*/, TBaseTexture* /*texture*/) { return false; }
  virtual T3DTexture* CREATETEXTURE(TTextureType /*kind*/, int32_t /*width*/, int32_t /*height*/,
                                    bool /*mipmapped*/) {
    return nullptr;
  }
  // True when textures of the render-target types are frame-buffer objects, so that freeing
  // other textures can make room for one.
  virtual bool HASRENDERTARGETS() { return false; }
  // True when a texture may have sides that are not powers of two.
  virtual bool HASANYSIZETEXTURES() { return false; }
  virtual TVolumeTexture* CREATEVOLUMETEXTURE(int32_t /*width*/, int32_t /*height*/,
                                              int32_t /*depth*/) {
    return nullptr;
  }
  virtual T3DVertexList* CREATEVERTEXLIST(int32_t /*stages*/, TVertexFormat /*format*/,
                                          int32_t /*count*/) {
    return nullptr;
  }
  virtual bool COPYRECTS(const TRect* /*src*/, const TRect* /*dest*/, int32_t /*count*/) {
    return false;
  }
  virtual bool SETBLENDOPERATION(TBlendOperation /*op*/) { return false; }
  virtual bool SETMATRIX(TMatrixType /*kind*/, const TTransformMatrix& /*m*/) { return false; }
  virtual bool REVERSETRIANGLESSWITCH(bool /*on*/) { return false; }
  virtual TFloatPoint GETSCREENPIXELCENTER() { return {}; }
  virtual T3DShader* REGISTERSHADER(const std::string& /*source*/, TShaderType /*kind*/) {
    return nullptr;
  }
  // Nil unbinds.
  virtual bool SETSHADER(T3DShader* /*shader*/) { return false; }
  // Sets count constants of components floats each (1 to 4) from register reg on.
  virtual bool SETSHADERCONSTANTF(int32_t /*reg*/, const float* /*values*/, int32_t /*components*/,
                                  int32_t /*count*/) {
    return false;
  }

  // Called by the device when it goes away first.
  void DEVICEGONE() { Device.store(nullptr); }

 protected:
  void DISPOSE() override;

 private:
  std::atomic<TDrawDevice*> Device{nullptr};
};

class T3DEngine : public TRefObject {
 public:
  // The display id of the monitor that holds most of rect.
  virtual int32_t GETMONITORINDEX(const TRect& /*rect*/) { return 0; }
  virtual uint32_t GETINFOVALUE(const std::string& /*name*/, int32_t /*param*/) { return 0; }
  virtual bool GETDISPLAYMODE(TDisplayMode& /*mode*/, int32_t /*index*/) { return false; }
  virtual T3DRenderer* CREATERENDERER(TDrawDevice* /*device*/, const TRendererParams& /*params*/) {
    return nullptr;
  }
  virtual bool CANINIT() { return true; }
  virtual TShaderAwaliability CANUSESHADER(int32_t /*kind*/) { return 0; }
};

// The native window a device draws into: an X window id here, 0 for a device without a window.
using TNativeWindow = uint64_t;

class TDrawDevice : public TRefObject {
 public:
  explicit TDrawDevice(TNativeWindow window);

  // The three parameters together, as one consistent set.
  void GETPARAMS(TRect& rect, TPoint& origin, bool& fullScreen) const;
  TRect GETRECT() const;
  TPoint GETORIGIN() const;
  bool GETFULLSCREEN() const;
  TNativeWindow GETWINDOW() const { return Window; }
  // The rectangle moved to the origin.
  TRect GETABSOLUTERECT() const;
  // Stores the parameters and re-initialises every bound renderer, unless nothing changed (two
  // empty rectangles count as equal). Main thread.
  virtual void SETPARAMS(const TRect& rect, TPoint origin, bool fullScreen);
  virtual bool ISACTIVE() { return true; }

  // Called when the device's form is activated; may be empty.
  std::function<void()> OnActivate;
  // Called on the main thread when the window lost what it showed, so that a still frame is
  // painted again; may be empty.
  std::function<void()> OnRefresh;

  // The renderer list (not owning) and the store list (owning: each item is freed with the
  // device). Callers hold ListsLock while they walk or change them.
  TList* Renderers() { return RendererList; }
  TList* Stores() { return StoreList; }
  mutable TSysLock ListsLock;

 protected:
  void DISPOSE() override;

 private:
  TList* RendererList = nullptr;
  TList* StoreList = nullptr;
  TNativeWindow Window = 0;
  // Guards Rect, Origin and FullScreen: written on the main thread, read every frame elsewhere.
  mutable TSysLock ParamsLock;
  TRect Rect;
  TPoint Origin;
  bool FullScreen = false;
};

// Hooks, empty until a unit fills them.
using TAllocEngineProc = T3DEngine* (*)();
extern THook<TAllocEngineProc> ALLOCENGINE;
// For an offline shader compiler; nothing fills it.
using TShaderCompilerProc = bool (*)(const std::string& source, std::string& compiled);
extern THook<TShaderCompilerProc> SHADERCOMPILER;

namespace Dev3DCore {
void InitUnit();
void DoneUnit();
}  // namespace Dev3DCore

}  // namespace sp
