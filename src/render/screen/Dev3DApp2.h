// The drawing context of one draw device and the objects bound to it. T3DScreen owns the renderer
// made for the device and re-creates it when the device's window, rectangle or full-screen state
// changes; it runs the scene cycle, keeps the matrices that map object pixels to the device, a
// stack of render targets, and draws textured and coloured quads with antialiased edges.
// TVertexBuffer batches triangles into one renderer call; TCustomTexture is a texture whose GPU
// side is made lazily on a power-of-two backing and made again after a device change;
// TCustomColoringTexture and TShader follow the same contract. Every such object registers with
// its screen so that the screen can drop their GPU objects together.
//
// Threads: a screen and its objects are used by the engine thread, except that the slide loader
// makes and uploads image textures for it. So every screen's list of dependent objects is guarded
// by D3DOBJECTSLOCK, which is also the draw manager's unit lock. D3D may be called from any
// thread: the unit lock guards the creation of the engine singleton.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "base/containers/mvLists.h"
#include "base/math/FloatGeometry.h"
#include "render/device/Dev3DCore.h"

namespace sp {

class T3DScreen;
class TCustomTexture;

inline constexpr double NEARPLANE = 0.01;
inline constexpr double FARPLANE = 1000000.0;

// Guards every screen's list of dependent objects, and in the draw manager the tile pools and
// the images' texture stores: the slide loader's thread makes textures while the engine draws.
// Recursive, because making or freeing a texture under it joins or leaves a screen's list. Taken
// after the drawing lock, before a tiled texture's own upload lock; never held across an upload.
std::recursive_mutex& D3DOBJECTSLOCK();

// The process-wide engine, made through ALLOCENGINE on first call.
T3DEngine* D3D();
// Frees the engine; the next D3D makes a new one (tests swap engines between cases).
void RELEASED3D();
TTransformMatrix GETIDENTITY();
// The smallest power of two not below size, at least 32; recip is its reciprocal (0 below 1).
int32_t NEARESTTEXSIZE(int32_t size, double& recip);
// Fills a 32-bit BGRA level from the level above: a 2 x 2 average when the sizes halve exactly,
// a bilinear resize otherwise.
void MAKEMIPLEVEL(TBitmap* source, TBitmap* destination);
// True when point lies on the front side of the plane spanned by the basis.
bool FRONTSIDE(const T3DBasis& basis, T3DPoint point);
// The bounds of the monitor sharing most area with rect; the first when none does.
TRect GETBOUNDSOFCURMONITOR(const TRect& rect);

// The four edges of a quad as bits.
inline constexpr int32_t AAE_LEFT = 1;
inline constexpr int32_t AAE_TOP = 2;
inline constexpr int32_t AAE_RIGHT = 4;
inline constexpr int32_t AAE_BOTTOM = 8;

// The 4 x 4 grid of an antialiased quad, row-major from the top-left: the inner 2 x 2 are the
// corners, the outer ring lies one pixel outside on the screen. Points lie on the quad's plane;
// U and V are their positions along the quad's X and Y edges (0 to 1 inside).
struct TAntialiaseCoords {
  T3DPoint Points[16];
  TFloatPoint UV[16];
};

// What a stage draws: a texture and its rectangle in texels of the logical size.
struct TQuadStage {
  TCustomTexture* Texture = nullptr;
  TFloatRect Rect;
};

class TVertexBuffer : public TRefObject {
 public:
  explicit TVertexBuffer(T3DScreen* screen, bool alpha = false);

  void SETCOUNT(int32_t triangles, int32_t stages);
  void BEGINPAINT(std::span<TCustomTexture* const> textures, int32_t stages);
  // One pair of texture coordinates per stage in each of the three arrays.
  void ADDSLICEDTRIANGLE(int32_t stages, const TFColorA (&colours)[3], const T3DPoint (&points)[3],
                         const std::span<const TFloatPoint> (&coords)[3]);
  // Stage 0's triangle, positions already in vertex coordinates.
  void ADDTRIANGLE3D2(const TVertexParams (&vertices)[3]);
  // Another stage's coordinates for the triangle at the filled count.
  void APPENDTRIANGLE(int32_t stage, const TVertexParams (&vertices)[3]);
  void ENDPAINT();
  // Drops the triangles collected since BEGINPAINT without drawing them.
  void CANCELPAINT();
  void CLEAR3DOBJECTS();
  void SETCOLOREDQUAD(bool on) { ColoredQuad = on; }
  void FORGETSCREEN() { Screen = nullptr; }

  int32_t CAPACITY() const { return Capacity; }
  int32_t COUNT() const { return Count; }
  int32_t FILLED() const { return Filled; }
  int32_t STAGES() const { return Stages; }
  bool ALPHA() const { return Alpha; }
  T3DVertexList* LIST() const { return List; }

 protected:
  void DISPOSE() override;

 private:
  bool ScreenInited() const;
  void MakeList(int32_t stages);
  void FreeList();
  // A multi-stage batch cannot flush half-way: it gets more room instead.
  void Grow();

  T3DScreen* Screen;
  T3DVertexList* List = nullptr;
  int32_t ListStages = 0;
  int32_t Capacity = 0;
  int32_t Count = 0;
  int32_t Filled = 0;
  TCustomTexture* Textures[8] = {};
  int32_t Stages = 0;
  std::vector<TVertexParams> Vertices;
  bool Alpha;
  bool ColoredQuad = false;
};

class TCustomTexture : public TRefObject {
 public:
  // 0 managed colour, 1 render target, 2 premultiplied render target, 3 video plane, 4 grey.
  explicit TCustomTexture(T3DScreen* screen);

  virtual T3DTexture* GETTEXTURE();
  virtual void SETSIZE(TSize size);
  // As SETSIZE with a backing of exactly that size; only where the renderer has any-size textures.
  void SETEXACTSIZE(TSize size);
  // Fills level 0 of the backing; the bitmap is the whole level, row 0 at the top.
  virtual void DOUPDATETEXTURE(TSysBitmap* bmp) = 0;
  virtual void UPDATETEXTURE();
  virtual void CLEAR3DOBJECTS();
  virtual void PRELOAD();

  void SETANISOTROPIC(bool value);
  void SETPREMULTIPLED(bool value);
  void SETTEXTURETYPE(TTextureType type);
  // Texels of the logical size become coordinates of the backing.
  void SETTEXTUREPOSEX(TVertexParams& vertex, double x, double y, int32_t stage) const;
  // Locks rect (picture rows, clipped to the level) of a level; the bitmap is the level's.
  bool LOCKTEXTURE(const TRect& rect, TSysBitmap*& bmp, int32_t level);
  bool UNLOCKTEXTURE(TSysBitmap* bmp, int32_t level);
  void FORGETSCREEN() { Screen = nullptr; }
  // Takes over other's GPU texture, which other forgets.
  void TAKEGPUOBJECT(TCustomTexture* other);

  T3DScreen* SCREEN() const { return Screen; }
  T3DTexture* GPUTEXTURE() const { return Texture; }
  TTextureType TEXTURETYPE() const { return Type; }
  TSize SIZE() const { return Size; }
  int32_t BACKINGWIDTH() const { return BackingWidth; }
  int32_t BACKINGHEIGHT() const { return BackingHeight; }
  bool USEMIPLEVELS() const { return UseMipLevels; }
  bool PREMULTIPLIED() const { return Premultiplied; }

  float MipLodBias = 0;
  bool PointFilter = false;
  uint8_t Opacity = 255;

 protected:
  void DISPOSE() override;

  // Set by textures whose levels are only ever written whole through UPDATETEXTURE, never
  // through a partial lock: their GPU texture need not keep a client copy after the upload.
  bool WrittenWhole = false;

 private:
  T3DTexture* CreateGpuTexture();
  // Drops managed textures, upper half first, until a render target can be made.
  void ReleaseForRenderTarget();
  void WatchGpuTexture();

  T3DScreen* Screen;
  T3DTexture* Texture = nullptr;
  TTextureType Type = TT_COLOR32;
  TSize Size;
  int32_t BackingWidth = 0, BackingHeight = 0;
  double RecipWidth = 0, RecipHeight = 0;
  bool UseMipLevels = false;
  bool MipLevelsRequested = false;
  bool Premultiplied = false;
};

class TCustomColoringTexture : public TRefObject {
 public:
  explicit TCustomColoringTexture(T3DScreen* screen);
  virtual TBaseTexture* GETTEXTURE() = 0;
  virtual void CLEAR3DOBJECTS();
  void FORGETSCREEN() { Screen = nullptr; }
  T3DScreen* SCREEN() const { return Screen; }

 protected:
  void DISPOSE() override;

  T3DScreen* Screen;
  TBaseTexture* Texture = nullptr;
};

class TShader : public TRefObject {
 public:
  TShader(T3DScreen* screen, const std::string& source, TShaderType type);
  void CLEAR3DOBJECTS();
  // Registers the source again with the screen's renderer, on its first use: most shows need
  // few of the shaders, and compiling them all would hold up the first frame.
  void REGISTER();
  void FORGETSCREEN() { Screen = nullptr; }
  // The compiled shader, compiled now when a registration waits; nil when it does not compile
  // or the screen is not initialised. Drawing thread.
  T3DShader* GPUSHADER();

 protected:
  void DISPOSE() override;

 private:
  T3DScreen* Screen;
  std::string Source;
  TShaderType Type;
  T3DShader* Shader = nullptr;
  // A registration asked for and not yet compiled.
  bool Pending = true;
};

class TRenderTargetWrapper : public TRefObject {
 public:
  TRenderTargetWrapper(TPoint offset, T3DSurface* surface) : Offset(offset), Surface(surface) {}
  TPoint Offset;
  T3DSurface* Surface;
};

// Put into the device's store list: freeing the device frees it, which tells the screen.
class TDeviceKilledMessenger : public TRefObject {
 public:
  explicit TDeviceKilledMessenger(T3DScreen* screen) : Screen(screen) {}
  T3DScreen* Screen;

 protected:
  void DISPOSE() override;
};

struct TClipStateInfo {
  TRect ClipRect;
  float ClipNear = 0, ClipFar = 1;
  TRect CoordRect;
  TRect FormerClipRect;
  double RecipWidth = 0, RecipHeight = 0;
};

class T3DScreen : public TRefObject {
 public:
  T3DScreen();

  void ASSIGNDEVICE(TDrawDevice* device);
  void REASSIGNDEVICE();
  void DEVICEKILLEDEVENT();
  void MARKOBJECTSINVALID();
  void CLEAR3DOBJECTS();
  bool GETINITED();

  void BEGINSCENE();
  bool ENDSCENE(bool present);

  void SETMATRICES(double ox, double oy, double width, double height, double virtualWidth,
                   double virtualHeight);
  void SETCLIPCUBE(const TRect& rect, float zNear, float zFar);
  void SETCLIPCUBE2(const TRect& rect, float zNear, float zFar);
  void STORECLIPSTATE(TClipStateInfo& state) const;
  void RESTORECLIPSTATE(const TClipStateInfo& state);
  TRect GETFORMERCLIPRECT() const;

  // Nil pops; the bottom entry (the back buffer) stays.
  void SETRENDERTARGET(TCustomTexture* texture, int32_t ox = 0, int32_t oy = 0);
  TRect GETRTRECT();
  int32_t GETRTCOUNT() const { return RTStack->GetCount(); }

  void CLEAR(TFColorA colour, bool withDepth);
  void CLEAREX(TFColorA colour, const TRect& rect);

  // Nothing is written while the coordinate rectangle is empty.
  void OBJECTCOORDTOSCREENCOORD(TVertexParams& vertex, T3DPoint point) const;
  TFloatPoint PROJECTPOINT(T3DPoint point, T3DPoint camera) const;
  T3DPoint PROJECTSCREENPOINTTOOBJECTPLANE(TFloatPoint screen, const T3DBasis& basis,
                                           T3DPoint camera) const;
  // The eye of the 1:1 matrices: above the coordinate rectangle's centre, one height in front.
  T3DPoint DEFAULTCAMERA() const;

  // Corner colours top-left, top-right, bottom-left, bottom-right (origin, +X, +Y, +X+Y).
  void DRAWCOLOREDQUAD(T3DPoint origin, T3DVector vx, T3DVector vy, const TFColorA (&colours)[4],
                       std::span<const TQuadStage> stages);
  void DRAWQUAD(TCustomTexture* texture, T3DPoint origin, T3DVector vx, T3DVector vy,
                const TFloatRect& texRect);
  void DRAW2TRIANGLES(const T3DPoint (&first)[3], const T3DPoint (&second)[3],
                      const TFColorA (&colours)[3]);
  void CALCANTIALIASECOORDS(T3DPoint origin, T3DVector vx, T3DVector vy, T3DPoint camera,
                            int32_t edges, TAntialiaseCoords& grid) const;
  // Texture rectangles of the stages map U and V 0..1; the outer ring extends them.
  void DRAWANTIALIASECOORDS(int32_t edges, const TFColorA (&colours)[4],
                            const TAntialiaseCoords& grid, std::span<const TQuadStage> stages);
  static TFColorA PREMULTCOLOR(TFColorA colour);

  // Called when the renderer was lost with its device's store, on the thread that freed it; may
  // be empty. The next scene makes a renderer again.
  std::function<void()> OnRenderLost;

  T3DRenderer* RENDERER() const { return Renderer; }
  // Nothing can be drawn: the engine could not make a renderer for the device (no drawing
  // context), or the renderer has skipped every frame for want of memory for
  // kSkippedFramesLimitMs. Any thread may ask.
  bool GETRENDERERFAILED() const;
  // The scene begun last was skipped for want of memory: the window still shows the frame before
  // it. Any thread may ask.
  bool GETFRAMESKIPPED() const { return SkippingSince.load() > 0; }
  // How long a renderer may skip frames, drawing none, before the show is given up.
  static constexpr double kSkippedFramesLimitMs = 2000;
  TDrawDevice* DEVICE() const { return Device; }
  TVertexBuffer* VERTEXBUFFER() const { return VertexBuffer; }
  TRect DEVICERECT() const { return DeviceRect; }
  TRect CLIPRECT() const { return ClipRect; }
  TRect COORDRECT() const { return CoordRect; }
  TPoint TARGETOFFSET() const { return TargetOffset; }
  // Dependent objects: TVertexBuffer, TCustomTexture, TCustomColoringTexture, TShader. Each call
  // takes D3DOBJECTSLOCK; a caller that walks DEPENDENTS holds it across the walk.
  void ADDDEPENDENT(TRefObject* obj);
  void REMOVEDEPENDENT(TRefObject* obj);
  std::vector<TRefObject*> DEPENDENTS() const;

 protected:
  void DISPOSE() override;

 private:
  TRect RectOfDevice(TDrawDevice* device) const;
  void SetReciprocals(const TRect& rect);
  void PushBackBuffer();
  void ApplyTarget();
  void RegisterMissingShaders();
  void NoteRoomToDraw(bool room);

  T3DRenderer* Renderer = nullptr;
  std::atomic<bool> RendererFailed{false};
  // When the renderer began skipping frames for want of memory (MONOTONICMS), 0 while it draws.
  std::atomic<double> SkippingSince{0};
  TDrawDevice* Device = nullptr;
  TRect ClipRect;
  float ClipNear = 0, ClipFar = 1;
  TRect CoordRect;
  TRect FormerClipRect;
  TRect DeviceRect;
  double RecipWidth = 0, RecipHeight = 0;
  bool FullScreen = false;
  TNativeWindow Window = 0;
  int32_t Monitor = 0;
  TPoint TargetOffset;
  TVertexBuffer* VertexBuffer = nullptr;
  TList* RTStack;
  TList* Dependents;
  TDeviceKilledMessenger* Messenger = nullptr;
  float VirtualX = 0, VirtualY = 0;
  float PixelScaleX = 1, PixelScaleY = 1;
  float VirtualWidth = 0, VirtualHeight = 0;
  bool InitedAtLastScene = false;
};

namespace Dev3DApp2 {
void InitUnit();
void DoneUnit();
}  // namespace Dev3DApp2

}  // namespace sp
