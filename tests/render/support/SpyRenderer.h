// A renderer without a GPU for the screen-level tests: it records every draw, clear, matrix and
// render-target change, keeps textures in memory, and can refuse render targets on purpose. The
// spy engine makes it; TSpyEngineScope installs that engine as the process engine for one test.
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <vector>

#include "render/device/Dev3DCore.h"
#include "render/device/DisplayHooks.h"
#include "render/screen/Dev3DApp2.h"

namespace sp::test {

class TSpySurface : public T3DSurface {
 public:
  TSpySurface(T3DTexture* owner, int32_t width, int32_t height);
  TSize GETSIZE() override { return {Width, Height}; }
  TPixelFormat* GETPIXELFORMAT() override;
  // The whole level, row 0 the array's last row, as the GPU stores pictures.
  TSysBitmap* LOCK(const TRect& rect, bool readOnly) override;
  bool UNLOCK(TSysBitmap* bmp) override;
  // Pixels top row first.
  TFColorA PIXEL(int32_t x, int32_t y) const;
  T3DTexture* Owner;
  std::vector<TRect> LockedRects;

 private:
  int32_t Width, Height;
  std::vector<TFColorA> Pixels;
  TSysBitmap* Locked = nullptr;
};

class TSpyTexture : public T3DTexture {
 public:
  TSpyTexture(TTextureType type, int32_t width, int32_t height, bool mipmapped);
  int32_t GETLEVELSCOUNT() override { return static_cast<int32_t>(Levels.size()); }
  T3DSurface* GETSURFACE(int32_t level) override;
  void PRELOAD() override { ++Preloads; }
  void SETFILTERING(TTextureFiltering f) override { Filtering = f; }
  void SETMIPLEVELSUSAGE(bool on) override { MipLevels = on; }
  TSpySurface* LEVEL(int32_t level) const { return Levels[level]; }
  // The loss a device change reports.
  void LOSE() {
    if (OnLost) OnLost(this);
  }
  TTextureType Type;
  TTextureFiltering Filtering = TF_NEAREST;
  bool MipLevels = false;
  int32_t Preloads = 0;

 protected:
  void DISPOSE() override;

 private:
  std::vector<TSpySurface*> Levels;
};

class TSpyVertexList : public T3DVertexList {
 public:
  explicit TSpyVertexList(int32_t count) : Items(static_cast<size_t>(count)) {}
  bool SETRENDERUSAGE(int32_t, int32_t count, T3DPrimitiveType) override;
  bool SETITEMS(int32_t start, const TVertexParams* items, int32_t itemsCount, int32_t first,
                int32_t count) override;
  std::vector<TVertexParams> Items;
  int32_t Used = 0;
};

class TSpyShader : public T3DShader {};

struct TSpyDraw {
  TDrawFlags Flags = 0;
  std::vector<T3DTexture*> Textures;
  std::vector<TVertexParams> Vertices;
};

struct TSpyClear {
  TRect Rect;
  TFColorA Colour;
  float Depth = 0;
  TClearFlags Flags = 0;
};

class TSpyRenderer : public T3DRenderer {
 public:
  explicit TSpyRenderer(TDrawDevice* device);
  bool BEGINSCENE() override {
    ++Scenes;
    return true;
  }
  bool ENDSCENE() override { return true; }
  void FLUSH() override {
    ++Flushes;
    DrawsAtFlush = Draws.size();
  }
  bool PRESENT(const TRect*, const TRect*, int32_t) override {
    ++Presents;
    return true;
  }
  bool CLEAR(const TRect* rects, int32_t count, TFColorA color, float depth,
             TClearFlags flags) override;
  bool SETRENDERTARGET(T3DSurface* surface) override;
  T3DSurface* GETRENDERTARGET() override { return Target ? Target : BackBuffer; }
  bool GETBACKBUFFER(T3DSurface*& surface) override {
    surface = BackBuffer;
    return true;
  }
  bool SETCLIPCUBE(const TRect& rect, float, float) override {
    ClipCubes.push_back(rect);
    return true;
  }
  bool DRAWPRIMITIVE(T3DTexture* const* textures, int32_t count, T3DVertexList* list,
                     TDrawFlags flags) override;
  T3DTexture* CREATETEXTURE(TTextureType kind, int32_t width, int32_t height,
                            bool mipmapped) override;
  bool HASRENDERTARGETS() override { return true; }
  T3DVertexList* CREATEVERTEXLIST(int32_t stages, TVertexFormat, int32_t count) override;
  bool SETMATRIX(TMatrixType kind, const TTransformMatrix& m) override;
  T3DShader* REGISTERSHADER(const std::string&, TShaderType) override;

  // Answers whether a texture of the kind may be made; nil accepts every one.
  std::function<bool(TTextureType kind)> Accept;
  std::vector<TSpyDraw> Draws;
  std::vector<TSpyClear> Clears;
  std::vector<TRect> ClipCubes;
  std::vector<TVertexParams> SeenVertices;
  TTransformMatrix Matrices[3];
  int32_t Scenes = 0, TexturesMade = 0, TextureAttempts = 0, ShadersRegistered = 0;
  int32_t VertexListsMade = 0, Presents = 0, Flushes = 0;
  // How many draws there were at the last flush.
  size_t DrawsAtFlush = 0;

 private:
  // The back buffer: the drawable's size.
  class TSpyBackBuffer : public T3DSurface {
   public:
    explicit TSpyBackBuffer(TSpyRenderer* owner) : Owner(owner) {}
    TSize GETSIZE() override;
    TSpyRenderer* Owner;
  };
  TSpyBackBuffer* BackBuffer;
  T3DSurface* Target = nullptr;

 protected:
  void DISPOSE() override;
};

class TSpyEngine : public T3DEngine {
 public:
  bool GETDISPLAYMODE(TDisplayMode& mode, int32_t) override {
    mode = {{0, 0, 1920, 1080}, 60};
    return true;
  }
  // Nil while RenderersFail is set (no drawing context); counted either way.
  T3DRenderer* CREATERENDERER(TDrawDevice* device, const TRendererParams&) override;
  static int32_t RenderersMade;
  static inline std::atomic<bool> RenderersFail{false};
};

// Makes the spy engine the process engine for its lifetime.
class TSpyEngineScope {
 public:
  TSpyEngineScope();
  ~TSpyEngineScope();
  TSpyEngineScope(const TSpyEngineScope&) = delete;
  TSpyEngineScope& operator=(const TSpyEngineScope&) = delete;

 private:
  TAllocEngineProc Saved;
};

// Answers the given monitors for its lifetime.
class TDisplayHooksScope {
 public:
  explicit TDisplayHooksScope(std::vector<TMonitorInfo> monitors) {
    DISPLAYHOOKS().GetMonitors = [monitors] { return monitors; };
  }
  ~TDisplayHooksScope() { DISPLAYHOOKS().GetMonitors = nullptr; }
  TDisplayHooksScope(const TDisplayHooksScope&) = delete;
  TDisplayHooksScope& operator=(const TDisplayHooksScope&) = delete;
};

}  // namespace sp::test
