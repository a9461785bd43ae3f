/*
 * Stands in for the GPU: calls on the renderer become counters and records that a test reads
 * afterwards, while textures live in ordinary memory. TSpyEngineScope points ALLOCENGINE at the
 * spy engine, whose CREATERENDERER makes the renderer, which in turn makes textures and vertex
 * lists. A draw copies its vertices out of the list, so the record stays as drawn.
 */
#include "SpyRenderer.h"

#include <algorithm>

#include "imaging/bitmaps/SysBitmap.h"

namespace sp::test {

// Shared by all spy engines and not reset by TSpyEngineScope, so a test has to compare it with its
// earlier value.
int32_t TSpyEngine::RenderersMade = 0;

TSpySurface::TSpySurface(T3DTexture* owner, int32_t width, int32_t height)
    : Owner(owner), Width(width), Height(height), Pixels(static_cast<size_t>(width) * height) {}

TPixelFormat* TSpySurface::GETPIXELFORMAT() { return PF_BGRA8; }

TSysBitmap* TSpySurface::LOCK(const TRect& rect, bool) {
  if (Locked) return nullptr;
  LockedRects.push_back(rect);
  TScanLines rows;
  // Row y points into stored row Height - 1 - y, so for a height of 4 row 0 starts at element 3 *
  // Width. The rows point into Pixels itself, which leaves UNLOCK nothing to copy back.
  for (int32_t y = 0; y < Height; ++y)
    rows.push_back(
        reinterpret_cast<uint8_t*>(&Pixels[static_cast<size_t>(Height - 1 - y) * Width]));
  Locked = new TSysBitmap({Width, Height}, PF_BGRA8, std::move(rows));
  return Locked;
}

bool TSpySurface::UNLOCK(TSysBitmap* bmp) {
  if (!bmp || bmp != Locked) return false;
  FreeAndNil(Locked);
  return true;
}

TFColorA TSpySurface::PIXEL(int32_t x, int32_t y) const {
  return Pixels[static_cast<size_t>(Height - 1 - y) * Width + x];
}

TSpyTexture::TSpyTexture(TTextureType type, int32_t width, int32_t height, bool mipmapped)
    : Type(type) {
  int32_t w = width, h = height;
  while (true) {
    Levels.push_back(new TSpySurface(this, w, h));
    // A mipmapped 8 x 2 texture gets levels of 8 x 2, 4 x 1, 2 x 1 and 1 x 1; the clamp to 1 keeps
    // the short side from reaching 0.
    if (!mipmapped || (w == 1 && h == 1)) break;
    w = std::max(1, w / 2);
    h = std::max(1, h / 2);
  }
}

T3DSurface* TSpyTexture::GETSURFACE(int32_t level) {
  return level >= 0 && level < GETLEVELSCOUNT() ? Levels[level] : nullptr;
}

void TSpyTexture::DISPOSE() {
  for (TSpySurface*& level : Levels) FreeAndNil(level);
  T3DTexture::DISPOSE();
}

bool TSpyVertexList::SETRENDERUSAGE(int32_t, int32_t count, T3DPrimitiveType) {
  Used = count;
  return true;
}

bool TSpyVertexList::SETITEMS(int32_t start, const TVertexParams* items, int32_t itemsCount,
                              int32_t first, int32_t count) {
  if (start < 0 || start + count > static_cast<int32_t>(Items.size()) || first + count > itemsCount)
    return false;
  std::copy(items + first, items + first + count, Items.begin() + start);
  return true;
}

TSize TSpyRenderer::TSpyBackBuffer::GETSIZE() {
  TDrawDevice* device = Owner->GETDEVICE();
  TRect rect = device ? device->GETRECT() : TRect{};
  return {rect.Width(), rect.Height()};
}

TSpyRenderer::TSpyRenderer(TDrawDevice* device)
    : T3DRenderer(device), BackBuffer(new TSpyBackBuffer(this)) {}

void TSpyRenderer::DISPOSE() {
  FreeAndNil(BackBuffer);
  T3DRenderer::DISPOSE();
}

bool TSpyRenderer::CLEAR(const TRect* rects, int32_t count, TFColorA color, float depth,
                         TClearFlags flags) {
  for (int32_t i = 0; i < count; ++i) Clears.push_back({rects[i], color, depth, flags});
  return true;
}

bool TSpyRenderer::SETRENDERTARGET(T3DSurface* surface) {
  // The back buffer is stored as null, which GETRENDERTARGET turns back into BackBuffer.
  Target = surface == BackBuffer ? nullptr : surface;
  return true;
}

bool TSpyRenderer::DRAWPRIMITIVE(T3DTexture* const* textures, int32_t count, T3DVertexList* list,
                                 TDrawFlags flags) {
  auto* vertices = dynamic_cast<TSpyVertexList*>(list);
  TSpyDraw draw{flags, {textures, textures + count}, {}};
  // Only the first Used vertices count, as set by SETRENDERUSAGE; a list of another type is
  // recorded without vertices.
  if (vertices)
    draw.Vertices.assign(vertices->Items.begin(), vertices->Items.begin() + vertices->Used);
  Draws.push_back(std::move(draw));
  return true;
}

T3DTexture* TSpyRenderer::CREATETEXTURE(TTextureType kind, int32_t width, int32_t height,
                                        bool mipmapped) {
  // Counted before Accept is asked, so refused textures show as TextureAttempts minus
  // TexturesMade.
  ++TextureAttempts;
  if (Accept && !Accept(kind)) return nullptr;
  ++TexturesMade;
  return new TSpyTexture(kind, width, height, mipmapped);
}

T3DVertexList* TSpyRenderer::CREATEVERTEXLIST(int32_t, TVertexFormat, int32_t count) {
  ++VertexListsMade;
  return new TSpyVertexList(count);
}

bool TSpyRenderer::SETMATRIX(TMatrixType kind, const TTransformMatrix& m) {
  Matrices[kind] = m;
  return true;
}

T3DShader* TSpyRenderer::REGISTERSHADER(const std::string&, TShaderType) {
  ++ShadersRegistered;
  return new TSpyShader;
}

T3DRenderer* TSpyEngine::CREATERENDERER(TDrawDevice* device, const TRendererParams&) {
  ++RenderersMade;
  return RenderersFail ? nullptr : new TSpyRenderer(device);
}

namespace {
T3DEngine* AllocSpyEngine() { return new TSpyEngine; }
}  // namespace

TSpyEngineScope::TSpyEngineScope() : Saved(ALLOCENGINE) {
  // RELEASED3D runs while the outgoing hook is still in place, here and in the destructor; Saved
  // lets scopes nest.
  RELEASED3D();
  ALLOCENGINE = AllocSpyEngine;
}

TSpyEngineScope::~TSpyEngineScope() {
  RELEASED3D();
  ALLOCENGINE = Saved;
}

}  // namespace sp::test
