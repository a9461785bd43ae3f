/*
 * Draws quads and triangles through a replaceable renderer and makes GPU objects again on demand
 * after it is lost. Vertex buffers, textures and shaders register with a T3DScreen as dependents,
 * which lets the screen drop their GPU objects or detach them when it is disposed. A frame runs
 * from BEGINSCENE, which replaces the renderer when the window has changed, through the draw calls
 * to ENDSCENE. Draw calls collect triangles in the shared VertexBuffer, and ENDPAINT uploads and
 * draws them. D3DOBJECTSLOCK guards the list of dependents, while the engine has a lock of its
 * own.
 */
#include "render/screen/Dev3DApp2.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

#include "base/log/wpLog.h"
#include "base/time/MonotonicClock.h"
#include "base/text/mvUTF8.h"
#include "base/threads/SysLock.h"
#include "imaging/bitmaps/SysBitmapUtils.h"
#include "presentation/drawing/DeviceProjection.h"
#include "render/device/DisplayHooks.h"

namespace sp {

namespace {

// Guards Engine: D3D may be called from any thread.
TSysLock& EngineLock() {
  // Built on first use, so it does not depend on the order in which static objects are
  // constructed.
  static TSysLock lock;
  return lock;
}
T3DEngine* Engine = nullptr;

// Empty rectangles count as equal wherever they lie, e.g. {5, 5, 5, 5} and {0, 0, 0, 0}, so moving
// a device without area does not force a new renderer.
bool SameRect(const TRect& a, const TRect& b) { return a == b || (a.IsEmpty() && b.IsEmpty()); }

std::u16string RectText(const TRect& r) {
  return UTF8TOWIDESTRING(std::to_string(r.Left) + ", " + std::to_string(r.Top) + ", " +
                          std::to_string(r.Right) + ", " + std::to_string(r.Bottom));
}

std::u16string BoolText(bool value) { return value ? u"TRUE" : u"FALSE"; }

T3DPoint Moved(T3DPoint p, T3DVector v) { return {p.X + v.X, p.Y + v.Y, p.Z + v.Z}; }

TFlatVector Plus(TFlatVector a, TFlatVector b) { return {a.X + b.X, a.Y + b.Y}; }

double LengthSquared(TFlatVector v) { return double{v.X} * v.X + double{v.Y} * v.Y; }

// The offset at a corner between two edge offsets: their miter, or the longer one when the edges
// are almost parallel (or one is not offset at all).
TFlatVector CornerOffset(TFlatVector a, TFlatVector b) {
  double la = LengthSquared(a), lb = LengthSquared(b);
  // Lengths up to 0.1 (0.01 squared) count as no offset, and a cosine above 0.9 means the edges
  // differ by less than about 26 degrees. The length tests come first and keep the division away
  // from zero.
  bool parallel = la <= 0.01 || lb <= 0.01 ||
                  (double{a.X} * b.X + double{a.Y} * b.Y) / std::sqrt(la * lb) > 0.9;
  if (parallel) return la >= lb ? a : b;
  TFlatVector sum = Plus(a, b);
  double ls = LengthSquared(sum);
  // Opposite offsets of equal length cancel out and have no miter; returning here avoids dividing
  // by zero.
  if (ls == 0) return NULLVECTOR;
  // For a = (-1, 0) and b = (0, -1) the sum is (-1, -1) with squared length 2, so k = 2 * 1 * 1 /
  // 2 = 1 and the corner moves by (-1, -1), one pixel past both edges.
  double k = 2 * std::sqrt(la) * std::sqrt(lb) / ls;
  return {static_cast<float>(sum.X * k), static_cast<float>(sum.Y * k)};
}

// One pixel outward across the screen edge from a to b, away from the quad's centre.
TFlatVector EdgeOffset(TFloatPoint a, TFloatPoint b, TFloatPoint centre) {
  // The perpendicular is scaled so that its larger component is one pixel. For a = (0, 0), b =
  // (10, 0) and centre (5, 5), perp is (0, 10) and the midpoint lies 5 above the centre; the
  // negative dot product flips the sign, giving (0, -1).
  TFlatVector perp{-(b.Y - a.Y), b.X - a.X};
  float major = std::max(std::fabs(perp.X), std::fabs(perp.Y));
  // Two coinciding corners give an edge without direction, which gets no offset.
  if (major == 0) return NULLVECTOR;
  float midX = (a.X + b.X) / 2 - centre.X, midY = (a.Y + b.Y) / 2 - centre.Y;
  float sign = perp.X * midX + perp.Y * midY < 0 ? -1.0f : 1.0f;
  return {perp.X * sign / major, perp.Y * sign / major};
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Free routines

std::recursive_mutex& D3DOBJECTSLOCK() {
  // Recursive because holders call routines that take it again: MARKOBJECTSINVALID, for one, calls
  // DEPENDENTS while holding it.
  static std::recursive_mutex lock;
  return lock;
}

T3DEngine* D3D() {
  TSysLockHold hold(EngineLock());
  // Made on first demand, under the lock so that two threads cannot make two. Without an
  // ALLOCENGINE hook the result is null, and callers have to check for that.
  if (!Engine && ALLOCENGINE) Engine = ALLOCENGINE();
  return Engine;
}

void RELEASED3D() {
  // A later D3D call makes a new engine if the hook is still set.
  TSysLockHold hold(EngineLock());
  FreeAndNil(Engine);
}

TTransformMatrix GETIDENTITY() {
  TTransformMatrix m;
  for (int i = 0; i < 4; ++i) m.M[i][i] = 1;
  return m;
}

int32_t NEARESTTEXSIZE(int32_t size, double& recip) {
  // Rounds up to a power of two, at least 32: 100 gives 128 and recip 1 / 128, while 0 gives 32
  // with recip 0. The bound of 1 << 30 keeps the shift from overflowing.
  int32_t result = 32;
  while (result < size && result < (1 << 30)) result <<= 1;
  recip = size < 1 ? 0 : 1.0 / result;
  return result;
}

void MAKEMIPLEVEL(TBitmap* source, TBitmap* destination) {
  bool bgra = source && destination && source->PixelFormat == PF_BGRA8 &&
              destination->PixelFormat == PF_BGRA8;
  if (!SP_ASSERT(bgra, "MakeMipLevel: 32-bit BGRA bitmaps expected")) return;
  // The averaging below needs exactly two source pixels per destination pixel both ways. A 32 x 1
  // level shrinking to 16 x 1 fails that test and is resized instead.
  if (destination->Width * 2 != source->Width || destination->Height * 2 != source->Height) {
    BMP32_BILINEARRESIZE(source, destination);
    return;
  }
  for (int32_t y = 0; y < destination->Height; ++y) {
    const uint8_t* upper = source->SCANLINE(2 * y);
    const uint8_t* lower = source->SCANLINE(2 * y + 1);
    uint8_t* out = destination->SCANLINE(y);
    for (int32_t x = 0; x < destination->Width * 4; ++x) {
      // Byte x of the destination averages the same channel of two pixels in two rows.
      int32_t left = (x / 4) * 8 + x % 4;
      // Byte x = 5 is channel 1 of pixel 1, so left is 8 + 1 = 9, and bytes 9 and 13 of both rows
      // are averaged. The shift drops the remainder: a sum of 7 gives 1.
      out[x] = static_cast<uint8_t>(
          (upper[left] + upper[left + 4] + lower[left] + lower[left + 4]) >> 2);
    }
  }
}

bool FRONTSIDE(const T3DBasis& basis, T3DPoint point) {
  T3DVector d = GET3DVECTOR(basis.Origin, point);
  T3DVector n = VECTORPRODUCT(basis.X, basis.Y);
  // The strict comparison means that a point in the plane itself, with dot product 0, is not in
  // front.
  return double{n.X} * d.X + double{n.Y} * d.Y + double{n.Z} * d.Z < 0;
}

TRect GETBOUNDSOFCURMONITOR(const TRect& rect) {
  std::vector<TMonitorInfo> monitors = GETMONITORS();
  if (monitors.empty()) return rect;
  // The first monitor is the fallback when rect touches none of them.
  const TMonitorInfo* best = &monitors.front();
  int64_t bestArea = 0;
  for (const TMonitorInfo& monitor : monitors) {
    TRect common;
    if (!INTERSECTRECT(common, rect, monitor.Bounds)) continue;
    int64_t area = int64_t{common.Width()} * common.Height();
    // The strict comparison lets the monitor listed first win when two share equal areas with
    // rect.
    if (area > bestArea) {
      bestArea = area;
      best = &monitor;
    }
  }
  return best->Bounds;
}

// ---------------------------------------------------------------------------------------------
// Vertex buffer

TVertexBuffer::TVertexBuffer(T3DScreen* screen, bool alpha) : Screen(screen), Alpha(alpha) {
  if (Screen) Screen->ADDDEPENDENT(this);
}

bool TVertexBuffer::ScreenInited() const { return Screen && Screen->GETINITED(); }

void TVertexBuffer::MakeList(int32_t stages) {
  // Capacity counts triangles, hence three vertices for each. CREATEVERTEXLIST may fail; List then
  // stays null and ENDPAINT drops the batch.
  List = Screen->RENDERER()->CREATEVERTEXLIST(stages, VF_COLORS, Capacity * 3);
  ListStages = stages;
  if (List) List->OnLost = [this](TObject*) { CLEAR3DOBJECTS(); };
}

void TVertexBuffer::FreeList() {
  if (!List) return;
  // The callback is removed first, otherwise freeing the list could call back into CLEAR3DOBJECTS
  // and free it twice.
  List->OnLost = nullptr;
  FreeAndNil(List);
  ListStages = 0;
}

void TVertexBuffer::SETCOUNT(int32_t triangles, int32_t stages) {
  // Pending triangles are drawn before the list they are meant for can be replaced.
  ENDPAINT();
  triangles = std::max(triangles, 1);
  // The list is replaced only when it is too small. A smaller request just lowers Count, the fill
  // limit: with room for 1024 triangles, asking for 32 keeps the list and treats 32 as full.
  if (!List || Capacity < triangles || ListStages < stages) {
    FreeList();
    // The size is recorded even when the screen is not inited; List stays null then, and the next
    // BEGINPAINT tries again.
    Capacity = Count = triangles;
    if (ScreenInited()) MakeList(stages);
  } else {
    Count = triangles;
  }
}

void TVertexBuffer::BEGINPAINT(std::span<TCustomTexture* const> textures, int32_t stages) {
  // All three branches end the previous batch, directly or through SETCOUNT, so its triangles are
  // drawn before Textures is overwritten below.
  if (!List)
    SETCOUNT(Capacity > 0 ? Capacity : 1024, stages);
  else if (ListStages < stages)
    SETCOUNT(Count, stages);
  else
    ENDPAINT();
  Vertices.resize(static_cast<size_t>(Capacity) * 3);
  SP_ASSERT(static_cast<int32_t>(textures.size()) >= stages, "BeginPaint: too few textures");
  // Limited both by the eight texture slots and by the textures supplied, so the loop below does
  // not read past the span.
  Stages =
      std::clamp<int32_t>(stages, 0, std::min<int32_t>(8, static_cast<int32_t>(textures.size())));
  for (int32_t i = 0; i < 8; ++i) Textures[i] = i < Stages ? textures[i] : nullptr;
  if (Stages == 1 && Textures[0] && Textures[0]->Opacity < 255) Alpha = true;
}

void TVertexBuffer::ADDSLICEDTRIANGLE(int32_t stages, const TFColorA (&colours)[3],
                                      const T3DPoint (&points)[3],
                                      const std::span<const TFloatPoint> (&coords)[3]) {
  if (!ScreenInited()) return;
  // The stages must fit those announced to BEGINPAINT, and each of the three vertices needs
  // exactly one coordinate per stage.
  bool valid = stages >= 0 && stages <= 7 && stages <= Stages;
  for (const auto& stageCoords : coords)
    valid = valid && static_cast<int32_t>(stageCoords.size()) == stages;
  if (!SP_ASSERT(valid, "AddSlicedTriangle: coordinates do not match the stages")) return;
  // The texture of stage 0 alone decides whether the vertex colours are premultiplied.
  bool premultiply = Stages > 0 && Textures[0] && Textures[0]->PREMULTIPLIED();
  TVertexParams vertices[3];
  for (int i = 0; i < 3; ++i) {
    Screen->OBJECTCOORDTOSCREENCOORD(vertices[i], points[i]);
    vertices[i].Color = premultiply ? T3DScreen::PREMULTCOLOR(colours[i]) : colours[i];
    for (int32_t stage = 0; stage < stages; ++stage)
      if (Textures[stage])
        Textures[stage]->SETTEXTUREPOSEX(vertices[i], coords[i][stage].X, coords[i][stage].Y,
                                         stage);
  }
  ADDTRIANGLE3D2(vertices);
  // Stepping Filled back makes APPENDTRIANGLE write its stage into the triangle just added instead
  // of the next slot; it then raises Filled again.
  for (int32_t stage = 1; stage < stages; ++stage) {
    --Filled;
    APPENDTRIANGLE(stage, vertices);
  }
}

// Doubles the room, to at least 32 triangles. Nothing is drawn, because the pending vertices live
// in Vertices and survive the resize; just the GPU list is replaced, with no fewer stages than
// before.
void TVertexBuffer::Grow() {
  int32_t capacity = std::max(Capacity * 2, 32);
  Vertices.resize(static_cast<size_t>(capacity) * 3);
  int32_t stages = std::max(ListStages, Stages);
  FreeList();
  Capacity = Count = capacity;
  if (ScreenInited()) MakeList(stages);
}

void TVertexBuffer::ADDTRIANGLE3D2(const TVertexParams (&vertices)[3]) {
  if (Filled >= Count) {
    // A full batch with fewer than two stages is drawn and then continued. ENDPAINT resets Stages,
    // so the textures and stage count are saved and put back. Batches with more stages grow and
    // remain one draw call.
    if (Stages < 2) {
      TCustomTexture* textures[8];
      std::copy(std::begin(Textures), std::end(Textures), textures);
      int32_t stages = Stages;
      ENDPAINT();
      std::copy(std::begin(textures), std::end(textures), Textures);
      Stages = stages;
    } else {
      Grow();
    }
  }
  // Count may exceed what Vertices holds, since SETCOUNT changes Count without resizing the
  // vector.
  if (static_cast<size_t>(Filled + 1) * 3 > Vertices.size()) Grow();
  std::copy(std::begin(vertices), std::end(vertices), Vertices.begin() + Filled * 3);
  ++Filled;
}

void TVertexBuffer::APPENDTRIANGLE(int32_t stage, const TVertexParams (&vertices)[3]) {
  if (stage < 0 || stage >= 8 || static_cast<size_t>(Filled + 1) * 3 > Vertices.size()) return;
  for (int i = 0; i < 3; ++i) Vertices[Filled * 3 + i].Tex[stage] = vertices[i].Tex[stage];
  ++Filled;
}

void TVertexBuffer::ENDPAINT() {
  // Without a list or an inited screen the batch is discarded, not kept for later, because the
  // counters are reset at the end in either case.
  if (List && Filled > 0 && ScreenInited()) {
    int32_t count = Filled * 3;
    List->SETITEMS(0, Vertices.data(), count, 0, count);
    List->SETRENDERUSAGE(0, count, PT_TRIANGLES);
    T3DTexture* gpu[8] = {};
    bool premultiplied = false, missing = false;
    for (int32_t stage = 0; stage < Stages; ++stage) {
      // GETTEXTURE may create and fill the GPU texture at this point, so the first batch with a
      // new picture carries that cost.
      gpu[stage] = Textures[stage] ? Textures[stage]->GETTEXTURE() : nullptr;
      if (!gpu[stage]) {
        missing = true;
        // The loop goes on after a failure, so the remaining textures are still made and set up
        // for later batches.
        continue;
      }
      gpu[stage]->SETADDRESSMODE(TAM_CLAMP, TAM_CLAMP);
      gpu[stage]->SETFILTERING(Textures[stage]->PointFilter ? TF_NEAREST : TF_LINEAR);
      gpu[stage]->SETMIPLEVELSUSAGE(Textures[stage]->USEMIPLEVELS());
      gpu[stage]->SETMIPLODBIAS(Textures[stage]->MipLodBias);
      premultiplied = premultiplied || gpu[stage]->Premultiplied;
    }
    // The first matching case wins: no stages, then a coloured quad or a premultiplied texture,
    // then a single stage with Alpha.
    TDrawFlags flags = 1;
    if (Stages == 0)
      flags = 6;
    else if (ColoredQuad || premultiplied)
      flags = 7;
    else if (Stages == 1 && Alpha)
      flags = 5;
    // A texture that could not be made draws nothing.
    if (!missing) Screen->RENDERER()->DRAWPRIMITIVE(gpu, Stages, List, flags);
  }
  Filled = 0;
  Stages = 0;
}

void TVertexBuffer::CANCELPAINT() {
  Filled = 0;
  Stages = 0;
}

void TVertexBuffer::CLEAR3DOBJECTS() {
  FreeList();
  // A Capacity of 0 makes the next BEGINPAINT fall back to 1024 triangles.
  Capacity = Count = Filled = Stages = 0;
}

void TVertexBuffer::DISPOSE() {
  FreeList();
  if (Screen) Screen->REMOVEDEPENDENT(this);
  TRefObject::DISPOSE();
}

// ---------------------------------------------------------------------------------------------
// Managed textures

TCustomTexture::TCustomTexture(T3DScreen* screen) : Screen(screen) {
  if (Screen) Screen->ADDDEPENDENT(this);
}

void TCustomTexture::WatchGpuTexture() {
  // Sets up a GPU texture that is newly made or taken over from another object. In the second case
  // this also redirects OnLost, which would otherwise be bound to the former owner.
  Texture->Premultiplied = Premultiplied;
  Texture->KeepClientPixels = !WrittenWhole;
  Texture->OnLost = [this](TObject*) { CLEAR3DOBJECTS(); };
}

T3DTexture* TCustomTexture::CreateGpuTexture() {
  return Screen->RENDERER()->CREATETEXTURE(Type, BackingWidth, BackingHeight, UseMipLevels);
}

void TCustomTexture::ReleaseForRenderTarget() {
  // Frees the other textures in halves, from the end of the list, trying the creation again after
  // each step. With 8 textures the steps free 4..7, then 2..3, then 1; texture 0 is kept, because
  // 1 << 3 is no longer below 8.
  std::lock_guard hold(D3DOBJECTSLOCK());
  std::vector<TCustomTexture*> managed;
  // Only types that GETTEXTURE refills through UPDATETEXTURE are candidates. The contents of a
  // render target could not be brought back that way.
  for (TRefObject* obj : Screen->DEPENDENTS())
    if (auto* texture = dynamic_cast<TCustomTexture*>(obj))
      if (texture != this && (texture->Type == TT_COLOR32 || texture->Type == TT_GRAY8))
        managed.push_back(texture);
  int32_t n = static_cast<int32_t>(managed.size());
  LOG()->STR(u"tmpTexListcount= " + UTF8TOWIDESTRING(std::to_string(n)));
  for (int32_t k = 1; !Texture && k < 31 && (1 << (k - 1)) < n; ++k) {
    int32_t from = n >> k, to = (n >> (k - 1)) - 1;
    for (int32_t i = to; i >= from; --i) managed[i]->CLEAR3DOBJECTS();
    Texture = CreateGpuTexture();
    LOG()->STR(u"Released Managed Texs from " + UTF8TOWIDESTRING(std::to_string(from)) + u" to " +
               UTF8TOWIDESTRING(std::to_string(to)) + u"; Rt Create " +
               UTF8TOWIDESTRING(std::to_string(k)) + u"nd Attempt Ok= " + BoolText(Texture));
  }
}

T3DTexture* TCustomTexture::GETTEXTURE() {
  // A texture without a size yields null here, before the screen is asked for anything.
  if (Texture || BackingWidth <= 0 || BackingHeight <= 0) return Texture;
  if (!Screen || !Screen->GETINITED()) return nullptr;
  Texture = CreateGpuTexture();
  bool renderTarget = Type == TT_RENDERTARGET || Type == TT_RENDERTARGETALPHA;
  if (renderTarget) {
    LOG()->STR(u"Rt Create First Attempt Ok= " + BoolText(Texture));
    // Other textures are sacrificed only for a render target, and only when the renderer supports
    // them at all.
    if (!Texture && Screen->RENDERER()->HASRENDERTARGETS()) ReleaseForRenderTarget();
  }
  if (!Texture) return nullptr;
  WatchGpuTexture();
  // Render targets are not filled here; their pixels come from drawing into them.
  if (Type == TT_COLOR32 || Type == TT_GRAY8) UPDATETEXTURE();
  return Texture;
}

void TCustomTexture::SETSIZE(TSize size) {
  if (size == Size) return;
  CLEAR3DOBJECTS();
  Size = size;
  // A 300 x 200 picture gets a 512 x 256 backing with reciprocals 1 / 512 and 1 / 256, so its
  // right edge lies at texture coordinate 300 / 512 = 0.586.
  BackingWidth = NEARESTTEXSIZE(size.cx, RecipWidth);
  BackingHeight = NEARESTTEXSIZE(size.cy, RecipHeight);
}

void TCustomTexture::SETEXACTSIZE(TSize size) {
  // The backing size is compared as well, because SETSIZE may have stored the same Size with a
  // rounded backing.
  if (size == Size && BackingWidth == size.cx && BackingHeight == size.cy) return;
  CLEAR3DOBJECTS();
  Size = size;
  BackingWidth = size.cx;
  BackingHeight = size.cy;
  RecipWidth = size.cx < 1 ? 0 : 1.0 / size.cx;
  RecipHeight = size.cy < 1 ? 0 : 1.0 / size.cy;
}

void TCustomTexture::SETANISOTROPIC(bool value) {
  if (value == UseMipLevels) return;
  // A texture made without levels must be made again to get them; once made with, it keeps them.
  if (!MipLevelsRequested) CLEAR3DOBJECTS();
  MipLevelsRequested = MipLevelsRequested || value;
  UseMipLevels = value;
}

void TCustomTexture::SETPREMULTIPLED(bool value) {
  Premultiplied = value;
  // A live GPU texture takes the new flag at once and need not be made again.
  if (Texture) Texture->Premultiplied = value;
}

void TCustomTexture::SETTEXTURETYPE(TTextureType type) {
  CLEAR3DOBJECTS();
  Type = type;
}

void TCustomTexture::SETTEXTUREPOSEX(TVertexParams& vertex, double x, double y,
                                     int32_t stage) const {
  if (stage < 0 || stage >= 8) return;
  // Positions arrive in picture pixels; the reciprocals of the backing size turn them into the
  // 0..1 range of the whole texture.
  vertex.Tex[stage] = {static_cast<float>(x * RecipWidth), static_cast<float>(y * RecipHeight)};
}

bool TCustomTexture::LOCKTEXTURE(const TRect& rect, TSysBitmap*& bmp, int32_t level) {
  // Cleared first, so bmp is null on each path that returns false.
  bmp = nullptr;
  T3DSurface* surface = Texture ? Texture->GETSURFACE(level) : nullptr;
  if (!surface) return false;
  TSize size = surface->GETSIZE();
  TRect area;
  if (!INTERSECTRECT(area, rect, {0, 0, size.cx, size.cy})) return false;
  // Row 0 of the GPU texture is the picture's bottom row.
  TRect flipped{area.Left, size.cy - area.Bottom, area.Right, size.cy - area.Top};
  // For a level 256 rows high, picture rows 0..10 are locked as rows 246..256.
  bmp = surface->LOCK(flipped, false);
  return bmp != nullptr;
}

bool TCustomTexture::UNLOCKTEXTURE(TSysBitmap* bmp, int32_t level) {
  T3DSurface* surface = Texture ? Texture->GETSURFACE(level) : nullptr;
  return surface && surface->UNLOCK(bmp);
}

void TCustomTexture::UPDATETEXTURE() {
  if (!Texture) return;
  int32_t levels = Texture->GETLEVELSCOUNT();
  // Levels stay locked until the chain is finished, because MAKEMIPLEVEL reads each new level's
  // source from the bitmap locked before it.
  std::vector<TSysBitmap*> locked;
  for (int32_t level = 0; level < levels; ++level) {
    T3DSurface* surface = Texture->GETSURFACE(level);
    TSize size = surface ? surface->GETSIZE() : TSize{};
    TSysBitmap* bmp = nullptr;
    // A failed lock ends the chain; the levels locked so far are still unlocked below, so their
    // pixels are uploaded.
    if (!LOCKTEXTURE({0, 0, size.cx, size.cy}, bmp, level)) break;
    if (level == 0)
      DOUPDATETEXTURE(bmp);
    else
      MAKEMIPLEVEL(locked.back(), bmp);
    locked.push_back(bmp);
  }
  for (size_t level = 0; level < locked.size(); ++level)
    UNLOCKTEXTURE(locked[level], static_cast<int32_t>(level));
}

void TCustomTexture::CLEAR3DOBJECTS() {
  if (!Texture) return;
  // The member is cleared before the object is freed, so a nested call finds null and returns.
  T3DTexture* texture = std::exchange(Texture, nullptr);
  // Freeing reports the loss again; this texture already knows.
  texture->OnLost = nullptr;
  Free(texture);
}

void TCustomTexture::TAKEGPUOBJECT(TCustomTexture* other) {
  // The own GPU texture goes first, even when other has none to give. Afterwards other is empty
  // and makes a new one when asked. Sizes and reciprocals are not carried over.
  CLEAR3DOBJECTS();
  if (!other || !other->Texture) return;
  Texture = std::exchange(other->Texture, nullptr);
  WatchGpuTexture();
}

void TCustomTexture::PRELOAD() {
  if (T3DTexture* texture = GETTEXTURE()) texture->PRELOAD();
}

void TCustomTexture::DISPOSE() {
  CLEAR3DOBJECTS();
  if (Screen) Screen->REMOVEDEPENDENT(this);
  TRefObject::DISPOSE();
}

TCustomColoringTexture::TCustomColoringTexture(T3DScreen* screen) : Screen(screen) {
  if (Screen) Screen->ADDDEPENDENT(this);
}

void TCustomColoringTexture::CLEAR3DOBJECTS() {
  // Same order as in TCustomTexture: forget the pointer, detach the callback, then free.
  if (!Texture) return;
  TBaseTexture* texture = std::exchange(Texture, nullptr);
  texture->OnLost = nullptr;
  Free(texture);
}

void TCustomColoringTexture::DISPOSE() {
  CLEAR3DOBJECTS();
  if (Screen) Screen->REMOVEDEPENDENT(this);
  TRefObject::DISPOSE();
}

// ---------------------------------------------------------------------------------------------
// Shaders

TShader::TShader(T3DScreen* screen, const std::string& source, TShaderType type)
    : Screen(screen), Source(source), Type(type) {
  if (Screen) Screen->ADDDEPENDENT(this);
}

void TShader::REGISTER() {
  std::lock_guard hold(D3DOBJECTSLOCK());
  CLEAR3DOBJECTS();
  // Just marks the shader; compiling waits until GPUSHADER is called on an inited screen.
  Pending = true;
}

T3DShader* TShader::GPUSHADER() {
  std::lock_guard hold(D3DOBJECTSLOCK());
  // Pending stays set while the screen is not inited, so the one attempt is not used up before a
  // renderer exists.
  if (Shader || !Pending || !Screen || !Screen->GETINITED()) return Shader;
  // Compiled once: a source that fails is not tried again on every frame.
  Pending = false;
  Shader = Screen->RENDERER()->REGISTERSHADER(Source, Type);
  if (Shader) Shader->OnLost = [this](TObject*) { CLEAR3DOBJECTS(); };
  return Shader;
}

void TShader::CLEAR3DOBJECTS() {
  if (!Shader) return;
  T3DShader* shader = std::exchange(Shader, nullptr);
  shader->OnLost = nullptr;
  Free(shader);
}

void TShader::DISPOSE() {
  CLEAR3DOBJECTS();
  if (Screen) Screen->REMOVEDEPENDENT(this);
  TRefObject::DISPOSE();
}

void TDeviceKilledMessenger::DISPOSE() {
  // T3DScreen::DISPOSE clears Screen before it frees the messenger, so this call is made only
  // while the screen still lives.
  if (Screen) Screen->DEVICEKILLEDEVENT();
  TRefObject::DISPOSE();
}

// ---------------------------------------------------------------------------------------------
// Screen: device

T3DScreen::T3DScreen() : RTStack(new TList), Dependents(new TList) {
  // Made in the body, after Dependents exists, because the buffer's constructor registers itself
  // in that list.
  VertexBuffer = new TVertexBuffer(this);
}

void T3DScreen::ADDDEPENDENT(TRefObject* obj) {
  std::lock_guard hold(D3DOBJECTSLOCK());
  Dependents->ADD(obj);
}

void T3DScreen::REMOVEDEPENDENT(TRefObject* obj) {
  std::lock_guard hold(D3DOBJECTSLOCK());
  // Dependents is null once the screen has been disposed of.
  if (Dependents) Dependents->REMOVE(obj);
}

std::vector<TRefObject*> T3DScreen::DEPENDENTS() const {
  std::lock_guard hold(D3DOBJECTSLOCK());
  // Returns a copy, so callers can walk it while the list itself changes. The pointers are not
  // referenced, which is why callers hold D3DOBJECTSLOCK during the walk.
  std::vector<TRefObject*> items;
  for (int32_t i = 0; i < Dependents->GetCount(); ++i)
    items.push_back(static_cast<TRefObject*>(Dependents->GETITEMS(i)));
  return items;
}

TRect T3DScreen::RectOfDevice(TDrawDevice* device) const {
  if (!device) return {};
  return device->GETFULLSCREEN() ? GETBOUNDSOFCURMONITOR(device->GETABSOLUTERECT())
                                 : device->GETRECT();
}

void T3DScreen::ASSIGNDEVICE(TDrawDevice* device) {
  if (!SP_ASSERT(device, "AssignDevice: no device")) return;
  TRect rect = RectOfDevice(device);
  bool fullScreen = device->GETFULLSCREEN();
  // Nothing relevant has changed, so the running renderer and its GPU objects are kept.
  if (device == Device && fullScreen == FullScreen && SameRect(rect, DeviceRect)) return;
  if (!Messenger) Messenger = new TDeviceKilledMessenger(this);
  // The messenger sits in the Stores list of the current device, which is how the screen learns
  // that the device is gone. On a change it moves from the old list to the new one, each under
  // that device's own lock.
  if (Device != device) {
    if (Device) {
      TSysLockHold hold(Device->ListsLock);
      Device->Stores()->REMOVE(Messenger);
    }
    TSysLockHold hold(device->ListsLock);
    device->Stores()->ADD(Messenger);
  }
  // Skipped when a windowed device merely changes its rectangle.
  if (device != Device || fullScreen || FullScreen) MARKOBJECTSINVALID();
  DeviceRect = rect;
  Device = device;
  FullScreen = fullScreen;
  Window = device->GETWINDOW();
  REASSIGNDEVICE();
}

void T3DScreen::REASSIGNDEVICE() {
  CLEAR3DOBJECTS();
  // Reset before the early returns below, so a missing device or engine does not count as a failed
  // renderer; only a null result from CREATERENDERER does.
  RendererFailed = false;
  SkippingSince = 0;
  if (!Device) {
    LOG()->STR(u"No window to draw");
    return;
  }
  T3DEngine* engine = D3D();
  if (!engine || !engine->CANINIT()) {
    LOG()->STR(u"Can't init");
    return;
  }
  Monitor = engine->GETMONITORINDEX(Device->GETABSOLUTERECT());
  TDisplayMode mode;
  if (!engine->GETDISPLAYMODE(mode, Monitor)) {
    LOG()->STR(u"Can't GetDisplayMode");
    return;
  }
  Renderer = engine->CREATERENDERER(Device, {mode.Bounds, mode.RefreshRate, Monitor});
  RendererFailed = Renderer == nullptr;
  if (Renderer)
    Renderer->OnDeviceLost = [this](TObject*) {
      // The renderer, and this closure with it, is gone once CLEAR3DOBJECTS returns.
      T3DScreen* screen = this;
      screen->CLEAR3DOBJECTS();
      if (screen->OnRenderLost) screen->OnRenderLost();
    };
}

void T3DScreen::DEVICEKILLEDEVENT() {
  // Called from the messenger's DISPOSE, so Messenger is only forgotten here, not freed. The next
  // ASSIGNDEVICE makes a new one.
  Device = nullptr;
  Messenger = nullptr;
}

void T3DScreen::MARKOBJECTSINVALID() {
  // Held over the whole walk, so no dependent can deregister and be destroyed between the copy and
  // its use.
  std::lock_guard hold(D3DOBJECTSLOCK());
  for (TRefObject* obj : DEPENDENTS()) {
    if (auto* buffer = dynamic_cast<TVertexBuffer*>(obj))
      buffer->CLEAR3DOBJECTS();
    else if (auto* texture = dynamic_cast<TCustomTexture*>(obj))
      texture->CLEAR3DOBJECTS();
    else if (auto* coloring = dynamic_cast<TCustomColoringTexture*>(obj))
      coloring->CLEAR3DOBJECTS();
    else if (auto* shader = dynamic_cast<TShader*>(obj))
      shader->CLEAR3DOBJECTS();
  }
}

void T3DScreen::CLEAR3DOBJECTS() {
  if (Renderer) {
    // Detached first: the callback calls this very routine and must not run while the renderer is
    // being freed.
    Renderer->OnDeviceLost = nullptr;
    FreeAndNil(Renderer);
  }
  // Makes the next inited scene register the shaders again. The stack is emptied below because its
  // surfaces belong to the old renderer.
  InitedAtLastScene = false;
  FORCEFREEITEMS(RTStack);
}

bool T3DScreen::GETINITED() { return Renderer && Renderer->GETDEVICE(); }

void T3DScreen::DISPOSE() {
  if (Messenger) {
    // Keeps the messenger's own DISPOSE from calling back into a screen that is going away.
    Messenger->Screen = nullptr;
    if (Device) {
      TSysLockHold hold(Device->ListsLock);
      Device->Stores()->REMOVE(Messenger);
    }
    FreeAndNil(Messenger);
  }
  // Freed while Dependents still exists, since the buffer removes itself from that list.
  FreeAndNil(VertexBuffer);
  CLEAR3DOBJECTS();
  FreeAndNil(RTStack);
  // What is still listed outlives the screen and must not reach it again.
  std::unique_lock hold(D3DOBJECTSLOCK());
  for (TRefObject* obj : DEPENDENTS()) {
    if (auto* buffer = dynamic_cast<TVertexBuffer*>(obj))
      buffer->FORGETSCREEN();
    else if (auto* texture = dynamic_cast<TCustomTexture*>(obj))
      texture->FORGETSCREEN();
    else if (auto* coloring = dynamic_cast<TCustomColoringTexture*>(obj))
      coloring->FORGETSCREEN();
    else if (auto* shader = dynamic_cast<TShader*>(obj))
      shader->FORGETSCREEN();
  }
  FreeAndNil(Dependents);
  // Released by hand, so the lock is not held during the base class's DISPOSE.
  hold.unlock();
  TRefObject::DISPOSE();
}

// ---------------------------------------------------------------------------------------------
// Screen: scene cycle

void T3DScreen::RegisterMissingShaders() {
  // A new renderer knows none of the shaders the old one compiled.
  std::lock_guard hold(D3DOBJECTSLOCK());
  // REGISTER drops the old GPU shader and sets Pending; compiling follows when the shader is next
  // asked for.
  for (TRefObject* obj : DEPENDENTS())
    if (auto* shader = dynamic_cast<TShader*>(obj)) shader->REGISTER();
}

void T3DScreen::SetReciprocals(const TRect& rect) {
  RecipWidth = rect.Width() > 0 ? 1.0 / rect.Width() : 0;
  RecipHeight = rect.Height() > 0 ? 1.0 / rect.Height() : 0;
}

void T3DScreen::PushBackBuffer() {
  T3DSurface* surface = Renderer->GETRENDERTARGET();
  // The back buffer serves when the renderer reports no current target. This entry is the bottom
  // of the stack, the target to which SETRENDERTARGET finally returns.
  if (!surface) Renderer->GETBACKBUFFER(surface);
  RTStack->ADD(new TRenderTargetWrapper({0, 0}, surface));
}

void T3DScreen::BEGINSCENE() {
  if (Device) {
    TRect rect = RectOfDevice(Device);
    bool fullScreen = Device->GETFULLSCREEN();
    TNativeWindow window = Device->GETWINDOW();
    // A missing renderer also leads here, so after a loss each new scene tries to make one.
    if (!Renderer || !SameRect(rect, DeviceRect) || window != Window || fullScreen != FullScreen) {
      LOG()->STR(u"T3DScreen.BeginScene, R= " + RectText(rect));
      if (fullScreen || FullScreen) MARKOBJECTSINVALID();
      DeviceRect = rect;
      FullScreen = fullScreen;
      Window = window;
      REASSIGNDEVICE();
    }
  }
  bool inited = GETINITED();
  // Runs on the change from not inited to inited, not on each frame.
  if (inited && !InitedAtLastScene) RegisterMissingShaders();
  InitedAtLastScene = inited;
  if (!inited) return;
  int32_t width = DeviceRect.Width(), height = DeviceRect.Height();
  Renderer->REVERSETRIANGLESSWITCH(true);
  // Also draws triangles left over from before. A list that is already larger is kept and just
  // limited to 32 triangles.
  VertexBuffer->SETCOUNT(32, 2);
  SetReciprocals(DeviceRect);
  // The stack is empty only after the renderer was replaced, so this sets up a new one.
  if (RTStack->GetCount() == 0) {
    PushBackBuffer();
    // PixelScaleX is width / virtual width, so dividing by it restores the virtual width: 960 /
    // 0.5 = 1920.
    SETMATRICES(VirtualX, VirtualY, width, height, width / PixelScaleX, height / PixelScaleY);
    SETCLIPCUBE({0, 0, width, height}, 0, 1);
  }
  CoordRect = {0, 0, width, height};
  Renderer->BEGINSCENE();
  NoteRoomToDraw(Renderer->GETROOMTODRAW());
}

void T3DScreen::NoteRoomToDraw(bool room) {
  if (room) {
    // Zero stands for "not skipping". Below, only the first skipped frame stores its time, so the
    // span measured covers the whole run of skips.
    SkippingSince = 0;
  } else if (SkippingSince.load() == 0) {
    SkippingSince = MONOTONICMS();
  }
}

bool T3DScreen::GETRENDERERFAILED() const {
  if (RendererFailed.load()) return true;
  // A renderer that draws no frame at all would leave the show playing on, unseen, to its end.
  const double since = SkippingSince.load();
  return since > 0 && MONOTONICMS() - since >= kSkippedFramesLimitMs;
}

bool T3DScreen::ENDSCENE(bool present) {
  if (!GETINITED()) return false;
  VertexBuffer->ENDPAINT();
  bool ok = Renderer->ENDSCENE();
  if (present) {
    TRect whole = GETRTRECT();
    // PRESENT stands first in the expression, so it runs even when ENDSCENE has failed; ok reports
    // both.
    ok = Renderer->PRESENT(&whole, &whole, 1) && ok;
  } else {
    // Drawn ahead: its pictures are made now, not inside the frame that first shows them.
    Renderer->FLUSH();
  }
  return ok;
}

// ---------------------------------------------------------------------------------------------
// Screen: coordinates and matrices

void T3DScreen::SETMATRICES(double ox, double oy, double width, double height, double virtualWidth,
                            double virtualHeight) {
  // Besides an absent renderer this rejects sizes that would be divided by below; the former
  // matrices and scales then stay in force.
  if (!GETINITED() || width <= 0 || height <= 0 || virtualWidth <= 0 || virtualHeight <= 0) return;
  TFloatPoint centre = Renderer->GETSCREENPIXELCENTER();
  double dw = std::max(DeviceRect.Width(), 1), dh = std::max(DeviceRect.Height(), 1);
  auto f = [](double v) { return static_cast<float>(v); };
  // The eye stands one screen height in front of the plane z = 0.
  TTransformMatrix world = GETIDENTITY();
  float sx = f(centre.X * -2 / dw), sy = f(centre.Y * 2 / dh);
  // The shift is added once with z and once as a translation, together (z + 1) times. After the
  // division by the depth z + 1 it is the same constant for points at different depths.
  world.M[2][0] = sx;
  world.M[2][1] = sy;
  world.M[3][0] = sx;
  world.M[3][1] = sy;
  // Vertex z is already divided by the screen height, so z = 0 lands at depth 1, and a point one
  // screen height in front lands at depth 0, in the eye.
  world.M[3][2] = 1;
  // The off-centre shift of a sub-rectangle of the virtual screen.
  TTransformMatrix view = GETIDENTITY();
  // For ox = 0, width 960 and virtual width 1920 the shift is 1 - 960 / 1920 = 0.5, and the
  // projection then scales by 2. At depth 1, x = -1 becomes -1 and x = 0 becomes 1: the left half
  // fills the target.
  view.M[2][0] = f(1 - (2 * ox + width) / virtualWidth);
  view.M[2][1] = f((2 * oy + height) / virtualHeight - 1);
  TTransformMatrix projection;
  // With this q, depth NEARPLANE maps to 0 and FARPLANE to 1 once the result is divided by the
  // depth, which M[2][3] copies into w.
  double q = FARPLANE / (FARPLANE - NEARPLANE);
  projection.M[0][0] = f(virtualWidth / width);
  projection.M[1][1] = f(virtualHeight / height);
  projection.M[2][2] = f(q);
  projection.M[2][3] = 1;
  projection.M[3][2] = f(-q * NEARPLANE);
  Renderer->SETMATRIX(MT_WORLD, world);
  Renderer->SETMATRIX(MT_VIEW, view);
  Renderer->SETMATRIX(MT_PROJECTION, projection);
  // Kept for PROJECTPOINT and its inverse, and so that BEGINSCENE can rebuild the matrices for a
  // new renderer.
  VirtualX = f(ox);
  VirtualY = f(oy);
  PixelScaleX = f(width / virtualWidth);
  PixelScaleY = f(height / virtualHeight);
  VirtualWidth = f(virtualWidth);
  VirtualHeight = f(virtualHeight);
}

void T3DScreen::OBJECTCOORDTOSCREENCOORD(TVertexParams& vertex, T3DPoint point) const {
  // With an empty rectangle the vertex keeps the coordinates it came with.
  if (CoordRect.IsEmpty()) return;
  // For an 800 x 600 rectangle at the origin, the point (400, 0, -600) becomes (0, 1, -1): centre,
  // top edge, one screen height towards the eye. The reciprocals have to belong to CoordRect.
  vertex.X = static_cast<float>((point.X - CoordRect.Left) * 2 * RecipWidth - 1);
  vertex.Y = static_cast<float>(1 - (point.Y - CoordRect.Top) * 2 * RecipHeight);
  vertex.Z = static_cast<float>(point.Z * RecipHeight);
}

TFloatPoint T3DScreen::PROJECTPOINT(T3DPoint point, T3DPoint camera) const {
  TFloatPoint p = DEV_PROJECTPOINT(point, camera);
  // Scales first and then removes the virtual origin. PROJECTSCREENPOINTTOOBJECTPLANE undoes both
  // in reverse order, so the two formulas must change together.
  return {p.X / PixelScaleX - VirtualX, p.Y / PixelScaleY - VirtualY};
}

T3DPoint T3DScreen::PROJECTSCREENPOINTTOOBJECTPLANE(TFloatPoint screen, const T3DBasis& basis,
                                                    T3DPoint camera) const {
  TFloatPoint p{(screen.X + VirtualX) * PixelScaleX, (screen.Y + VirtualY) * PixelScaleY};
  return DEV_PROJECTSCREENPOINTTOOBJECTPLANE(p, basis, camera);
}

T3DPoint T3DScreen::DEFAULTCAMERA() const {
  // The size is recovered from the reciprocals, where 0 stands for an empty side.
  double width = RecipWidth > 0 ? 1 / RecipWidth : 0,
         height = RecipHeight > 0 ? 1 / RecipHeight : 0;
  // For 800 x 600 at the origin this is (400, 300, -600), the eye that SETMATRICES assumes.
  return {static_cast<float>(CoordRect.Left + width / 2),
          static_cast<float>(CoordRect.Top + height / 2), static_cast<float>(-height)};
}

void T3DScreen::SETCLIPCUBE(const TRect& rect, float zNear, float zFar) {
  // Stored even without a renderer, so STORECLIPSTATE reports what was last asked for.
  ClipRect = rect;
  ClipNear = zNear;
  ClipFar = zFar;
  if (GETINITED()) Renderer->SETCLIPCUBE(rect, zNear, zFar);
}

void T3DScreen::SETCLIPCUBE2(const TRect& rect, float zNear, float zFar) {
  if (rect.IsEmpty()) return;
  // Unlike SETCLIPCUBE, this also makes rect the coordinate space: object coordinates, reciprocals
  // and matrices now refer to it, while the virtual origin and size are passed on unchanged.
  CoordRect = rect;
  FormerClipRect = rect;
  SetReciprocals(rect);
  SETCLIPCUBE(rect, zNear, zFar);
  SETMATRICES(VirtualX, VirtualY, rect.Width(), rect.Height(), VirtualWidth, VirtualHeight);
}

void T3DScreen::STORECLIPSTATE(TClipStateInfo& state) const {
  state = {ClipRect, ClipNear, ClipFar, CoordRect, FormerClipRect, RecipWidth, RecipHeight};
}

void T3DScreen::RESTORECLIPSTATE(const TClipStateInfo& state) {
  CoordRect = state.CoordRect;
  FormerClipRect = state.FormerClipRect;
  RecipWidth = state.RecipWidth;
  RecipHeight = state.RecipHeight;
  SETCLIPCUBE(state.ClipRect, state.ClipNear, state.ClipFar);
}

TRect T3DScreen::GETFORMERCLIPRECT() const {
  // Until SETCLIPCUBE2 has stored a rectangle, the whole device counts.
  if (!FormerClipRect.IsEmpty()) return FormerClipRect;
  return {0, 0, DeviceRect.Width(), DeviceRect.Height()};
}

// ---------------------------------------------------------------------------------------------
// Screen: render targets and clearing

TRect T3DScreen::GETRTRECT() {
  TRect rect{0, 0, DeviceRect.Width(), DeviceRect.Height()};
  if (Renderer)
    if (T3DSurface* surface = Renderer->GETRENDERTARGET()) {
      TSize size = surface->GETSIZE();
      // The result is in device coordinates: a 256 x 128 surface at offset (100, 50) gives {100,
      // 50, 356, 178}.
      rect = {TargetOffset.X, TargetOffset.Y, TargetOffset.X + size.cx, TargetOffset.Y + size.cy};
    }
  return rect;
}

void T3DScreen::ApplyTarget() {
  TRect target = GETRTRECT();
  TRect local{0, 0, target.Width(), target.Height()};
  int32_t width = DeviceRect.Width(), height = DeviceRect.Height();
  // Object coordinates keep referring to the whole device, so the same drawing code works for a
  // target that shows a part of it.
  CoordRect = {0, 0, width, height};
  ClipRect = local;
  SetReciprocals(DeviceRect);
  // The target's top-left pixel shows the device picture at the offset, at 1:1.
  SETMATRICES(TargetOffset.X, TargetOffset.Y, local.Width(), local.Height(), width, height);
  // A pixel of the target is a pixel of the device, whatever the target's backing size: the
  // antialiased edges measured in screen pixels are as wide as on the back buffer.
  PixelScaleX = PixelScaleY = 1;
}

void T3DScreen::SETRENDERTARGET(TCustomTexture* texture, int32_t ox, int32_t oy) {
  if (!GETINITED()) return;
  // Collected triangles belong to the old target and must be drawn before the switch.
  VertexBuffer->ENDPAINT();
  if (RTStack->GetCount() == 0) PushBackBuffer();
  if (texture) {
    T3DTexture* gpu = texture->GETTEXTURE();
    T3DSurface* surface = gpu ? gpu->GETSURFACE(0) : nullptr;
    // Without a surface nothing is pushed, and the former target stays in use.
    if (!surface) return;
    TargetOffset = {ox, oy};
    RTStack->ADD(new TRenderTargetWrapper(TargetOffset, surface));
    Renderer->SETRENDERTARGET(surface);
  } else {
    // A null texture pops one level. The bottom entry is never popped, so LAST below finds
    // something to return to.
    if (RTStack->GetCount() > 1) Free(RTStack->EXTRACT(RTStack->GetCount() - 1));
    auto* top = static_cast<TRenderTargetWrapper*>(RTStack->LAST());
    Renderer->SETRENDERTARGET(top->Surface);
    TargetOffset = top->Offset;
  }
  ApplyTarget();
}

void T3DScreen::CLEAR(TFColorA colour, bool withDepth) {
  if (!GETINITED()) return;
  // One pixel beyond every edge, so that no seam stays at the border.
  TRect rect{-1, -1, DeviceRect.Width() + 1, DeviceRect.Height() + 1};
  Renderer->CLEAR(&rect, 1, colour, 1.0f, withDepth ? CF_COLOR | CF_DEPTH : CF_COLOR);
}

void T3DScreen::CLEAREX(TFColorA colour, const TRect& rect) {
  if (GETINITED()) Renderer->CLEAR(&rect, 1, colour, 0.0f, CF_COLOR);
}

// ---------------------------------------------------------------------------------------------
// Screen: quads

TFColorA T3DScreen::PREMULTCOLOR(TFColorA colour) {
  // Integer arithmetic drops the fraction: channel 200 at alpha 128 gives 25600 / 255 = 100.
  auto scale = [&](uint8_t channel) { return static_cast<uint8_t>(channel * colour.A / 255); };
  return {scale(colour.B), scale(colour.G), scale(colour.R), colour.A};
}

void T3DScreen::DRAWCOLOREDQUAD(T3DPoint origin, T3DVector vx, T3DVector vy,
                                const TFColorA (&colours)[4], std::span<const TQuadStage> stages) {
  if (!GETINITED()) return;
  // Seven is the largest stage count that ADDSLICEDTRIANGLE accepts; further stages are ignored.
  int32_t count = std::min<int32_t>(static_cast<int32_t>(stages.size()), 7);
  TCustomTexture* textures[8] = {};
  for (int32_t i = 0; i < count; ++i) textures[i] = stages[i].Texture;
  VertexBuffer->SETCOLOREDQUAD(true);
  VertexBuffer->BEGINPAINT({textures, static_cast<size_t>(count)}, count);
  T3DPoint corners[4] = {origin, Moved(origin, vx), Moved(origin, vy),
                         Moved(Moved(origin, vx), vy)};
  // Indexed like corners: 0 origin, 1 along X, 2 along Y, 3 opposite. The spans passed on below
  // point into these vectors, so they are filled completely first.
  std::vector<TFloatPoint> coords[4];
  for (int32_t i = 0; i < count; ++i) {
    const TFloatRect& r = stages[i].Rect;
    coords[0].push_back({r.Left, r.Top});
    coords[1].push_back({r.Right, r.Top});
    coords[2].push_back({r.Left, r.Bottom});
    coords[3].push_back({r.Right, r.Bottom});
  }
  // Two triangles sharing the diagonal from +X to +Y.
  for (const auto& tri : {std::array<int, 3>{0, 1, 2}, std::array<int, 3>{1, 3, 2}}) {
    const TFColorA c[3] = {colours[tri[0]], colours[tri[1]], colours[tri[2]]};
    const T3DPoint p[3] = {corners[tri[0]], corners[tri[1]], corners[tri[2]]};
    const std::span<const TFloatPoint> t[3] = {coords[tri[0]], coords[tri[1]], coords[tri[2]]};
    VertexBuffer->ADDSLICEDTRIANGLE(count, c, p, t);
  }
  VertexBuffer->ENDPAINT();
  // ENDPAINT reads the flag when it picks its draw flags, so it is cleared only afterwards.
  VertexBuffer->SETCOLOREDQUAD(false);
}

void T3DScreen::DRAWQUAD(TCustomTexture* texture, T3DPoint origin, T3DVector vx, T3DVector vy,
                         const TFloatRect& texRect) {
  if (!SP_ASSERT(texture, "DrawQuad: no texture") || texture->Opacity == 0) return;
  uint8_t a = texture->Opacity;
  const TFColorA colours[4] = {{a, a, a, a}, {a, a, a, a}, {a, a, a, a}, {a, a, a, a}};
  const TQuadStage stage{texture, texRect};
  DRAWCOLOREDQUAD(origin, vx, vy, colours, {&stage, 1});
}

void T3DScreen::DRAW2TRIANGLES(const T3DPoint (&first)[3], const T3DPoint (&second)[3],
                               const TFColorA (&colours)[3]) {
  if (!GETINITED()) return;
  VertexBuffer->BEGINPAINT({}, 0);
  const std::span<const TFloatPoint> none[3] = {};
  VertexBuffer->ADDSLICEDTRIANGLE(0, colours, first, none);
  VertexBuffer->ADDSLICEDTRIANGLE(0, colours, second, none);
  VertexBuffer->ENDPAINT();
}

void T3DScreen::CALCANTIALIASECOORDS(T3DPoint origin, T3DVector vx, T3DVector vy, T3DPoint camera,
                                     int32_t edges, TAntialiaseCoords& grid) const {
  T3DBasis basis;
  _3DINITBASIS(basis, origin, vx, vy, NORMALIZE3DVECTOR(VECTORPRODUCT(vx, vy)));
  const T3DPoint corners[4] = {origin, Moved(origin, vx), Moved(origin, vy),
                               Moved(Moved(origin, vx), vy)};
  TFloatPoint s[4];
  // The offsets are measured on the projected corners, so a soft edge is about one screen pixel
  // wide however the quad is tilted.
  for (int i = 0; i < 4; ++i) s[i] = PROJECTPOINT(corners[i], camera);
  TFloatPoint centre{(s[0].X + s[1].X + s[2].X + s[3].X) / 4,
                     (s[0].Y + s[1].Y + s[2].Y + s[3].Y) / 4};
  auto offset = [&](int32_t bit, int a, int b) {
    // An edge that was not asked for gets a zero offset, and its ring points then coincide with
    // the quad's own.
    return (edges & bit) ? EdgeOffset(s[a], s[b], centre) : NULLVECTOR;
  };
  TFlatVector left = offset(AAE_LEFT, 0, 2), top = offset(AAE_TOP, 0, 1);
  TFlatVector right = offset(AAE_RIGHT, 1, 3), bottom = offset(AAE_BOTTOM, 2, 3);
  auto at = [](TFloatPoint p, TFlatVector v) { return TFloatPoint{p.X + v.X, p.Y + v.Y}; };
  // A 4 x 4 grid, row by row. Points 5, 6, 9 and 10 are the quad's corners, and the rest form the
  // ring around them.
  const TFloatPoint screen[16] = {at(s[0], CornerOffset(left, top)),
                                  at(s[0], top),
                                  at(s[1], top),
                                  at(s[1], CornerOffset(top, right)),
                                  at(s[0], left),
                                  s[0],
                                  s[1],
                                  at(s[1], right),
                                  at(s[2], left),
                                  s[2],
                                  s[3],
                                  at(s[3], right),
                                  at(s[2], CornerOffset(left, bottom)),
                                  at(s[2], bottom),
                                  at(s[3], bottom),
                                  at(s[3], CornerOffset(right, bottom))};
  const int inner[4] = {5, 6, 9, 10};
  const TFloatPoint innerUV[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  for (int i = 0; i < 16; ++i) {
    // The shifted screen points are projected back onto the quad's plane, which gives their
    // texture position as well. On a quad 100 pixels wide facing the eye, the left ring lies at
    // UV.X = -0.01.
    T3DPoint p = PROJECTSCREENPOINTTOOBJECTPLANE(screen[i], basis, camera);
    T3DPoint uv = _3DPOINTTONEWBASIS(basis, p);
    grid.Points[i] = p;
    grid.UV[i] = {uv.X, uv.Y};
  }
  // The corners themselves need no round trip through the screen.
  for (int i = 0; i < 4; ++i) {
    grid.Points[inner[i]] = corners[i];
    grid.UV[inner[i]] = innerUV[i];
  }
}

void T3DScreen::DRAWANTIALIASECOORDS(int32_t edges, const TFColorA (&colours)[4],
                                     const TAntialiaseCoords& grid,
                                     std::span<const TQuadStage> stages) {
  if (!GETINITED()) return;
  // Foreign bits are removed so that the popcount below counts edges only.
  edges &= AAE_LEFT | AAE_TOP | AAE_RIGHT | AAE_BOTTOM;
  // Cells by (row, column) of the 3 x 3 cells; the middle one is the quad itself.
  std::vector<std::pair<int, int>> cells{{1, 1}};
  auto flagged = [&](int32_t bit) { return (edges & bit) != 0; };
  // With just the left edge soft, CornerOffset returns that edge's own offset, so points 0 and 4
  // coincide, as do 1 and 5.
  if (std::popcount(static_cast<uint32_t>(edges)) == 1) {
    // One soft edge: its side cell only, the corner cells would have no area.
    if (flagged(AAE_LEFT)) cells.push_back({1, 0});
    if (flagged(AAE_TOP)) cells.push_back({0, 1});
    if (flagged(AAE_RIGHT)) cells.push_back({1, 2});
    if (flagged(AAE_BOTTOM)) cells.push_back({2, 1});
  } else {
    // A corner cell is added when either of its edges is soft. If just one is, the cell has no
    // area and draws nothing. Without flags, only the middle cell remains.
    if (flagged(AAE_LEFT) || flagged(AAE_TOP)) cells.push_back({0, 0});
    if (flagged(AAE_TOP)) cells.push_back({0, 1});
    if (flagged(AAE_TOP) || flagged(AAE_RIGHT)) cells.push_back({0, 2});
    if (flagged(AAE_LEFT)) cells.push_back({1, 0});
    if (flagged(AAE_RIGHT)) cells.push_back({1, 2});
    if (flagged(AAE_LEFT) || flagged(AAE_BOTTOM)) cells.push_back({2, 0});
    if (flagged(AAE_BOTTOM)) cells.push_back({2, 1});
    if (flagged(AAE_BOTTOM) || flagged(AAE_RIGHT)) cells.push_back({2, 2});
  }
  int32_t count = std::min<int32_t>(static_cast<int32_t>(stages.size()), 7);
  TCustomTexture* textures[8] = {};
  for (int32_t i = 0; i < count; ++i) textures[i] = stages[i].Texture;
  // Grid point colours: the corner colour of the quadrant, transparent on the outer ring.
  TFColorA pointColours[16];
  std::vector<TFloatPoint> coords[16];
  for (int i = 0; i < 16; ++i) {
    int row = i / 4, column = i % 4;
    // Rows and columns 0..1 belong to the first corner, 2..3 to the second: point 11 (row 2,
    // column 3) takes colours[2 + 1].
    pointColours[i] = colours[(row >= 2 ? 2 : 0) + (column >= 2 ? 1 : 0)];
    // Just alpha becomes 0; the colour stays, so the edge fades out without shifting its hue.
    if (i != 5 && i != 6 && i != 9 && i != 10) pointColours[i].A = 0;
    for (int32_t stage = 0; stage < count; ++stage) {
      const TFloatRect& r = stages[stage].Rect;
      // Ring points fall slightly outside the stage rectangle, and the clamp address mode set in
      // ENDPAINT repeats the border texels beyond the texture's edge.
      coords[i].push_back(
          {r.Left + grid.UV[i].X * (r.Right - r.Left), r.Top + grid.UV[i].Y * (r.Bottom - r.Top)});
    }
  }
  VertexBuffer->SETCOLOREDQUAD(true);
  VertexBuffer->BEGINPAINT({textures, static_cast<size_t>(count)}, count);
  for (auto [row, column] : cells) {
    // The middle cell (1, 1) gives a = 5, b = 6, c = 9 and d = 10, the quad itself.
    int a = row * 4 + column, b = a + 1, c = a + 4, d = a + 5;
    for (const auto& tri : {std::array<int, 3>{a, b, c}, std::array<int, 3>{b, d, c}}) {
      const TFColorA col[3] = {pointColours[tri[0]], pointColours[tri[1]], pointColours[tri[2]]};
      const T3DPoint p[3] = {grid.Points[tri[0]], grid.Points[tri[1]], grid.Points[tri[2]]};
      const std::span<const TFloatPoint> t[3] = {coords[tri[0]], coords[tri[1]], coords[tri[2]]};
      VertexBuffer->ADDSLICEDTRIANGLE(count, col, p, t);
    }
  }
  VertexBuffer->ENDPAINT();
  VertexBuffer->SETCOLOREDQUAD(false);
}

namespace Dev3DApp2 {

// Touching the lock constructs it at start-up instead of at the first D3D call.
void InitUnit() { EngineLock(); }

void DoneUnit() { RELEASED3D(); }

}  // namespace Dev3DApp2

}  // namespace sp
