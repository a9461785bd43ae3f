/*
 * Shows a picture of any size by covering it with texture tiles from a fixed set of size classes,
 * each with a one-texel border. SETSOURCE wraps the bitmap in a view, ENSURETILES lays tiles over
 * it, and a tile copies its part of the view when its texture is filled. Drawing clips the wanted
 * source rectangle to the interior of each tile. Returned tiles wait in their size class for
 * another picture, and keep their textures while a shared byte budget allows. D3DOBJECTSLOCK
 * guards changes to tile lists and pools; UploadLock guards filling and drawing.
 */
#include "render/tiles/Dev3DExt2.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/threads/SysLock.h"
#include "imaging/images/LoadCallback.h"
#include "presentation/files/wpLoadCallBack.h"
#include "render/tiles/TileBitmap.h"

namespace sp {

namespace {

// The tile classes, width x height, in registration order.
constexpr TSize TILECLASSES[] = {{512, 512}, {512, 256}, {256, 512}, {256, 256}, {256, 128},
                                 {128, 256}, {256, 64},  {64, 256},  {64, 64}};

TFloatRect Shifted(const TFloatRect& r, TPoint by) {
  return {r.Left - by.X, r.Top - by.Y, r.Right - by.X, r.Bottom - by.Y};
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Free routines

bool GETFILLRECT(const TRect& rect, TPoint point, TSize size, TRect& fill) {
  return INTERSECTRECT(fill, rect, {point.X, point.Y, point.X + size.cx, point.Y + size.cy});
}

// Fills everything outside rect with its nearest edge texels, sideways first, then whole rows up
// and down. In a 512-wide bitmap with rect 1 to 511, column 0 copies column 1 and column 511
// copies column 510.
void BMP32_FILLEMPTY(TBitmap* bmp, const TRect& rect) {
  if (!SP_ASSERT(bmp && bmp->PIXELSIZE() == 4, "Bmp32_FillEmpty: 32-bit bitmap expected")) return;
  TRect r;
  if (!INTERSECTRECT(r, rect, bmp->BOUNDS())) return;
  const float step = bmp->Height > 0 ? 1.0f / bmp->Height : 0;
  float done = 0;
  for (int32_t y = r.Top; y < r.Bottom; ++y, done += step) {
    if (!bmp->DOPROGRESS(done)) return;
    auto* row = reinterpret_cast<uint32_t*>(bmp->SCANLINE(y));
    std::fill(row, row + r.Left, row[r.Left]);
    std::fill(row + r.Right, row + bmp->Width, row[r.Right - 1]);
  }
  const size_t bytes = size_t(bmp->Width) * 4;
  for (int32_t y = 0; y < r.Top; ++y, done += step) {
    if (!bmp->DOPROGRESS(done)) return;
    // Copies a row already widened by the loop above, which is how the corners get the corner
    // texel; running this first would copy unfilled sides.
    std::memcpy(bmp->SCANLINE(y), bmp->SCANLINE(r.Top), bytes);
  }
  for (int32_t y = r.Bottom; y < bmp->Height; ++y, done += step) {
    if (!bmp->DOPROGRESS(done)) return;
    std::memcpy(bmp->SCANLINE(y), bmp->SCANLINE(r.Bottom - 1), bytes);
  }
}

// ---------------------------------------------------------------------------------------------
// Tiles

TTextureTile::TTextureTile(TTileManager* manager, TSize size)
    : TCustomTexture(manager && manager->Manager ? manager->Manager->Screen : nullptr),
      Manager(manager) {
  // A tile is refilled whole from its image's source whenever it is (re)made or reused.
  WrittenWhole = true;
  SETSIZE(size);
}

// Polls the load callback before and after the copy. An abort, a missing bitmap or a missing view
// leaves NeedsUpdate set, so that a later update or preload tries again.
void TTextureTile::DOUPDATETEXTURE(TSysBitmap* bmp) {
  FillAborted = !POLLLOADCALLBACK(this);
  TBitmap* view = Owner ? Owner->VIEW() : nullptr;
  if (FillAborted || !bmp || !view) {
    NeedsUpdate = true;
    return;
  }
  const TRect area{SourceOffset.X, SourceOffset.Y, SourceOffset.X + Used.cx,
                   SourceOffset.Y + Used.cy};
  bmp->ASSIGNPIXELS(area, view, {0, 0}, 0);
  FillAborted = !POLLLOADCALLBACK(this);
  if (FillAborted) {
    NeedsUpdate = true;
    return;
  }
  // Texels the source does not reach (the outer border, the unused rest) repeat its edges, so
  // that filtering at the picture's edge and mip levels never read undefined texels.
  TRect fill;
  // With offset -1, -1, a 300 x 200 view and 302 x 202 texels in use, the copied part is 1 to 301
  // by 1 to 201, and the border around it is filled from there.
  if (GETFILLRECT({0, 0, Used.cx, Used.cy}, {-SourceOffset.X, -SourceOffset.Y},
                  {view->Width, view->Height}, fill))
    BMP32_FILLEMPTY(bmp, fill);
  NeedsUpdate = false;
  Preloaded = false;
}

void TTextureTile::PRELOAD() {
  T3DTexture* texture = GPUTEXTURE();
  if (!texture)
    texture = GETTEXTURE();
  else if (NeedsUpdate)
    UPDATETEXTURE();
  // A fill that was cut short leaves NeedsUpdate set, and such a texture must not be marked as
  // preloaded.
  if (!texture || NeedsUpdate || Preloaded) return;
  texture->PRELOAD();
  // The pause lets frames be drawn between tiles while the show plays; before its clock runs
  // (real-time loading) no frame waits, and the first one waits for every tile.
  if (wpLoadCallBack::MODE.load(std::memory_order_relaxed) != PM_REALTIME) SysLock::SLEEP(1);
  Preloaded = true;
  POLLLOADCALLBACK(this);
}

void TTextureTile::CLEAR3DOBJECTS() {
  // Takes the owner's UploadLock so that the texture cannot vanish while the owner is uploading or
  // drawing. A pooled tile has no owner and needs no such lock.
  if (TMultiTexture6* owner = Owner) {
    std::lock_guard hold(owner->UploadLock);
    TCustomTexture::CLEAR3DOBJECTS();
  } else {
    TCustomTexture::CLEAR3DOBJECTS();
  }
  Preloaded = false;
}

void TTextureTile::RETURN() {
  std::lock_guard hold(D3DOBJECTSLOCK());
  // Asked while the tile is not yet in the free list, so ROOMTOKEEP counts its bytes once. Owner
  // is still set here, so dropping the texture waits for the owner's UploadLock.
  if (!Manager || !Manager->Manager || !Manager->Manager->ROOMTOKEEP(this)) GiveBackTexture();
  Owner = nullptr;
  if (Manager) {
    // A kept texture still holds the previous picture, so the next owner must refill it.
    NeedsUpdate = true;
    Preloaded = false;
    Manager->FreeTiles->ADD(this);
  }
  // The multi-texture's reference; without a manager it was the last one.
  Free(this);
}

// Past the manager's budget the pool keeps no texture memory: a waiting tile is a few bytes, and
// a picture of another size would otherwise leave its tiles' textures behind for good.
void TTextureTile::GiveBackTexture() {
  if (GPUTEXTURE()) CLEAR3DOBJECTS();
}

int64_t TTextureTile::TEXTUREBYTES() const {
  const T3DTexture* texture = GPUTEXTURE();
  if (!texture) return 0;
  const int64_t texel = TEXTURETYPE() == TT_GRAY8 ? 1 : 4;
  // A 512 x 512 colour tile takes 1048576 bytes, or 1398101 with mip levels.
  const int64_t level0 = int64_t{BACKINGWIDTH()} * BACKINGHEIGHT() * texel;
  // A mip chain adds a third.
  return USEMIPLEVELS() ? level0 + level0 / 3 : level0;
}

TFColorA TTextureTile::VertexColour() const {
  TFColor c = Owner && Owner->Tint ? Owner->TintColor : CL_WHITE;
  return {c.B, c.G, c.R, Opacity};
}

void TTextureTile::Corners(T3DPoint origin, TFloatPoint point, T3DVector vx, T3DVector vy,
                           const TFloatRect& src, T3DPoint& corner, T3DVector& ex,
                           T3DVector& ey) const {
  // The texel at point lands on origin, and vx and vy each span one texel. With point.X 10 and src
  // 30 to 130, the corner lies 20 vx from origin and ex is 100 vx.
  corner = _3DPOINTMOVE(
      origin, _3DVECTORSUMEX(vx, vy, double(src.Left) - point.X, double(src.Top) - point.Y));
  ex = _3DVECTORSCALE(vx, FLOATRECTWIDTH(src));
  ey = _3DVECTORSCALE(vy, FLOATRECTHEIGHT(src));
}

void TTextureTile::DRAWQUAD2EX(T3DPoint origin, TFloatPoint point, T3DVector vx, T3DVector vy,
                               const TFloatRect& src) {
  T3DScreen* screen = SCREEN();
  if (!screen) return;
  T3DPoint corner;
  T3DVector ex, ey;
  Corners(origin, point, vx, vy, src, corner, ex, ey);
  const TFColorA c = VertexColour();
  const TFColorA colours[4] = {c, c, c, c};
  const TQuadStage stage{this, src};
  screen->DRAWCOLOREDQUAD(corner, ex, ey, colours, {&stage, 1});
}

void TTextureTile::DRAWQUAD2(TFloatPoint origin, TFloatPoint point, TFlatVector vx, TFlatVector vy,
                             const TFloatRect& src) {
  DRAWQUAD2EX(_3DPOINT(origin, 0), point, _3DVECTOR(vx, 0), _3DVECTOR(vy, 0), src);
}

void TTextureTile::DRAWANTIALIASEDQUAD(int32_t flags, T3DPoint origin, TFloatPoint point,
                                       T3DVector vx, T3DVector vy, const TFloatRect& src) {
  T3DScreen* screen = SCREEN();
  if (!screen) return;
  T3DPoint corner;
  T3DVector ex, ey;
  Corners(origin, point, vx, vy, src, corner, ex, ey);
  TAntialiaseCoords grid;
  screen->CALCANTIALIASECOORDS(corner, ex, ey, screen->DEFAULTCAMERA(), flags, grid);
  const TFColorA c = VertexColour();
  const TFColorA colours[4] = {c, c, c, c};
  const TQuadStage stage{this, src};
  screen->DRAWANTIALIASECOORDS(flags, colours, grid, {&stage, 1});
}

// ---------------------------------------------------------------------------------------------
// Tile classes

TTileManager::TTileManager(TTextureManager6* manager, int32_t width, int32_t height)
    : Manager(manager),
      TileWidth(width),
      TileHeight(height),
      FreeTiles(new TList),
      AllTiles(new TList) {}

void TTileManager::GETSPACES(int32_t width, int32_t height, int64_t& covered,
                             int64_t& total) const {
  // A 300 x 200 request covers 256 x 200 = 51200 texels of a 256 x 256 tile, out of 65536. A zero
  // or negative side covers nothing.
  covered = int64_t{std::clamp(width, 0, TileWidth)} * std::clamp(height, 0, TileHeight);
  total = int64_t{TileWidth} * TileHeight;
}

TTextureTile* TTileManager::ALLOCTILE(int32_t width, int32_t height) {
  std::lock_guard hold(D3DOBJECTSLOCK());
  TTextureTile* tile = nullptr;
  if (FreeTiles->GetCount() > 0) {
    tile = static_cast<TTextureTile*>(FreeTiles->EXTRACT(LastTextured()));
  } else {
    tile = new TTextureTile(this, {TileWidth, TileHeight});
    AllTiles->ADD(tile);
    ++Made;
  }
  // Set anew on each loan, because a pooled tile carries the extent of its last use.
  tile->Used = {std::min(width, TileWidth), std::min(height, TileHeight)};
  // The caller's reference; the class keeps its own in AllTiles.
  sp::_ADDREF(tile);
  return tile;
}

int32_t TTileManager::LastTextured() const {
  for (int32_t i = FreeTiles->GetCount() - 1; i >= 0; --i)
    if (static_cast<TTextureTile*>(FreeTiles->GETITEMS(i))->GPUTEXTURE()) return i;
  return FreeTiles->GetCount() - 1;
}

int64_t TTileManager::KEPTTEXTUREBYTES() const {
  int64_t bytes = 0;
  for (int32_t i = 0; i < FreeTiles->GetCount(); ++i)
    bytes += static_cast<TTextureTile*>(FreeTiles->GETITEMS(i))->TEXTUREBYTES();
  return bytes;
}

void TTileManager::DISPOSE() {
  {
    std::lock_guard hold(D3DOBJECTSLOCK());
    // A tile whose Manager is null skips the free list in RETURN, so borrowed tiles can still come
    // back after this class is gone.
    for (int32_t i = 0; i < AllTiles->GetCount(); ++i)
      static_cast<TTextureTile*>(AllTiles->GETITEMS(i))->Manager = nullptr;
    FreeAndNil(FreeTiles);
    // Tiles still serving a multi-texture live on with its reference.
    FORCEFREEITEMS(AllTiles);
    FreeAndNil(AllTiles);
  }
  TRefObject::DISPOSE();
}

// ---------------------------------------------------------------------------------------------
// Texture manager

TTextureManager6::TTextureManager6(T3DScreen* screen) : Screen(screen), Textures(new TList) {
  SP_ASSERT(screen != nullptr, "Dev3DExt2");
  // The order settles ties: 100 x 100 fits 256 x 128 and 128 x 256 with equal waste, and the one
  // registered first is taken.
  for (TSize size : TILECLASSES) REGISTERTILECLASS(size.cx, size.cy);
}

void TTextureManager6::REGISTERTILECLASS(int32_t width, int32_t height) {
  std::lock_guard hold(D3DOBJECTSLOCK());
  if (!SP_ASSERT(ClassCount < MAXCLASSES, "Dev3DExt2")) return;
  Classes[ClassCount++] = new TTileManager(this, width, height);
}

int64_t TTextureManager6::KEPTTEXTUREBUDGET() const {
  // The device's own rectangle, under its lock: the screen's copy is the engine thread's, and
  // tiles come back on the loader's too.
  TDrawDevice* device = Screen ? Screen->DEVICE() : nullptr;
  const TRect rect = device ? device->GETRECT() : TRect{};
  return KeptScreens * std::max<int64_t>(rect.Width(), 0) * std::max<int64_t>(rect.Height(), 0) * 4;
}

bool TTextureManager6::ROOMTOKEEP(const TTextureTile* tile) const {
  // RETURN already holds this lock when it calls here, so the lock must let the same thread take
  // it again.
  std::lock_guard hold(D3DOBJECTSLOCK());
  const int64_t bytes = tile->TEXTUREBYTES();
  if (bytes == 0) return false;
  int64_t kept = 0;
  for (int32_t i = 0; i < ClassCount; ++i) kept += Classes[i]->KEPTTEXTUREBYTES();
  return kept + bytes <= KEPTTEXTUREBUDGET();
}

TTextureTile* TTextureManager6::GETBESTTILE(int32_t width, int32_t height) {
  std::lock_guard hold(D3DOBJECTSLOCK());
  for (;;) {
    int32_t best = -1;
    int64_t bestCovered = 0, bestWaste = 0;
    for (int32_t i = 0; i < ClassCount; ++i) {
      int64_t covered, total;
      Classes[i]->GETSPACES(width, height, covered, total);
      const int64_t waste = total - covered;
      // Most coverage wins, then least waste. For 302 x 202 both 512 x 512 and 512 x 256 cover all
      // 61004 texels, and 512 x 256 wins with a waste of 70068 against 201140. Zero coverage never
      // selects a class.
      if (covered > bestCovered || (covered == bestCovered && best >= 0 && waste < bestWaste)) {
        best = i;
        bestCovered = covered;
        bestWaste = waste;
      }
    }
    if (best < 0 || bestCovered == 0) return nullptr;
    if (TTextureTile* tile = Classes[best]->ALLOCTILE(width, height)) return tile;
    // A class that cannot give tiles is dropped for the rest of the manager's life.
    Free(Classes[best]);
    std::copy(Classes + best + 1, Classes + ClassCount, Classes + best);
    Classes[--ClassCount] = nullptr;
  }
}

void TTextureManager6::DISPOSE() {
  {
    std::lock_guard hold(D3DOBJECTSLOCK());
    const int32_t live = Textures->GetCount();
    // Multi-textures may outlive the manager: with Manager null they allocate no tiles and no
    // longer touch the Textures list.
    for (int32_t i = 0; i < live; ++i)
      static_cast<TMultiTexture6*>(Textures->GETITEMS(i))->Manager = nullptr;
    SP_ASSERT(live == 0, "Error: Multi Textures Count = " + std::to_string(live));
    FreeAndNil(Textures);
    for (int32_t i = 0; i < ClassCount; ++i) FreeAndNil(Classes[i]);
    ClassCount = 0;
  }
  TRefObject::DISPOSE();
}

// ---------------------------------------------------------------------------------------------
// Multi-textures

TMultiTexture6::TMultiTexture6(TTextureManager6* manager) : Manager(manager), Tiles(new TList) {
  if (!SP_ASSERT(manager != nullptr, "Dev3DExt2")) return;
  std::lock_guard hold(D3DOBJECTSLOCK());
  manager->Textures->ADD(this);
}

void TMultiTexture6::DISPOSE() {
  {
    std::lock_guard hold(D3DOBJECTSLOCK());
    CLEAR();
    if (Manager) Manager->Textures->REMOVE(this);
    Manager = nullptr;
  }
  FreeAndNil(Tiles);
  FreeAndNil(View);
  TRefObject::DISPOSE();
}

void TMultiTexture6::SETSOURCE(TSysBitmap* bmp, bool viewFlag, const TRect& rect, int32_t columns,
                               int32_t rows, bool premultiplied, bool spriteSheet) {
  TRect inside;
  if (!SP_ASSERT(bmp != nullptr, "Dev3DExt2") || !SP_ASSERT(!rect.IsEmpty(), "Dev3DExt2") ||
      !SP_ASSERT(INTERSECTRECT(inside, rect, bmp->BOUNDS()) && inside == rect, "Dev3DExt2"))
    return;
  // Reached once the arguments have passed, so a rejected call leaves the old source and tiles in
  // place. The tiles go first because they read the view that is freed next.
  CLEAR();
  FreeAndNil(View);
  ViewFlag = viewFlag;
  SourceRect = rect;
  Premultiplied = premultiplied;
  Columns = columns;
  Rows = rows;
  SpriteSheet = spriteSheet;
  // MakeView reads the fields set above, so it must come after them.
  View = MakeView(bmp);
  // Source adds no reference of its own; the view is what holds the bitmap.
  Source = bmp;
}

TBitmap* TMultiTexture6::MakeView(TSysBitmap* bmp) const {
  if (SpriteSheet) return new TTileBitmap(bmp, Columns, Rows, ViewFlag);
  sp::_ADDREF(bmp);
  return new TCropBitmap(SourceRect, bmp, true);
}

bool TMultiTexture6::TilesNeedSource() {
  for (int32_t i = 0; i < Tiles->GetCount(); ++i) {
    auto* tile = static_cast<TTextureTile*>(Tiles->GETITEMS(i));
    if (!tile->GPUTEXTURE() || tile->NeedsUpdate) return true;
  }
  return false;
}

// A picture's pixels live on in its tiles' textures: keeping the source beside them would hold
// the picture twice for as long as it is shown.
void TMultiTexture6::ReleaseSourceIfUploaded() {
  // Sprite sheets keep their source, and without Reacquire a lost texture could not be refilled.
  // The tile count is tested because TilesNeedSource is false for an empty list, which would
  // release a source that was never uploaded.
  if (!View || SpriteSheet || !Reacquire || !OnSourceReleased || Tiles->GetCount() == 0 ||
      TilesNeedSource())
    return;
  // A source its owner keeps anyway (a picture lent by its loader) costs nothing more here.
  if (!OnSourceReleased(Source)) return;
  Source = nullptr;
  FreeAndNil(View);
}

void TMultiTexture6::EnsureSource() {
  // Fetches the bitmap again only when some tile lacks a texture or current texels, as after a
  // device change. If Reacquire gives null, the view stays null and the next call asks again.
  if (View || !Reacquire || !TilesNeedSource()) return;
  TSysBitmap* bmp = Reacquire();
  if (!bmp) return;
  TRect inside;
  if (SP_ASSERT(INTERSECTRECT(inside, SourceRect, bmp->BOUNDS()) && inside == SourceRect,
                "Dev3DExt2")) {
    View = MakeView(bmp);
    Source = bmp;
  }
  // The view holds its own reference.
  Free(bmp);
}

void TMultiTexture6::CLEAR() {
  std::lock_guard hold(D3DOBJECTSLOCK());
  for (int32_t i = 0; i < Tiles->GetCount(); ++i)
    static_cast<TTextureTile*>(Tiles->GETITEMS(i))->RETURN();
  Tiles->CLEAR();
}

void TMultiTexture6::ALLOCTILES() {
  std::lock_guard hold(D3DOBJECTSLOCK());
  CLEAR();
  if (View && Manager) ALLOCTILESREC(0, 0, View->Height, View->Width);
}

// Covers the area in bands: each tile sets a band's height, the recursion fills the rest of the
// band to its right, and the loop goes on below. A 600 x 300 picture asks for 602 x 302, borders
// included, and gets a 512 x 512 tile with interior 510 x 300; the remaining 90 columns ask for 92
// x 302 and get a 256 x 512 tile.
void TMultiTexture6::ALLOCTILESREC(int32_t x, int32_t y, int32_t height, int32_t width) {
  while (height > 0 && Manager) {
    TTextureTile* tile = Manager->GETBESTTILE(width + 2, height + 2);
    if (!SP_ASSERT(tile != nullptr, "Dev3DExt2")) return;
    tile->Owner = this;
    // Tile texel t shows picture texel t + SourceOffset, so tile texel 1 is picture texel x, and
    // texel 0 repeats the neighbour's last one, which lets filtering match across a seam.
    tile->SourceOffset = {x - 1, y - 1};
    Tiles->ADD(tile);
    const int32_t innerWidth = tile->Used.cx - 2, innerHeight = tile->Used.cy - 2;
    if (innerWidth < width) ALLOCTILESREC(x + innerWidth, y, innerHeight, width - innerWidth);
    y += innerHeight;
    height -= innerHeight;
  }
}

int32_t TMultiTexture6::TILECOUNT() {
  std::lock_guard hold(D3DOBJECTSLOCK());
  return Tiles->GetCount();
}

TTextureTile* TMultiTexture6::TILE(int32_t index) {
  std::lock_guard hold(D3DOBJECTSLOCK());
  return static_cast<TTextureTile*>(Tiles->GETITEMS(index));
}

void TMultiTexture6::ENSURETILES() {
  std::lock_guard hold(D3DOBJECTSLOCK());
  if (Tiles->GetCount() == 0) ALLOCTILES();
}

void TMultiTexture6::SetTileFlags(TTextureTile* tile) {
  // Set before each use, since a pooled tile still carries the settings of its last picture.
  tile->SETANISOTROPIC(Anisotropic);
  tile->MipLodBias = MipLodBias;
  tile->SETPREMULTIPLED(Premultiplied);
  tile->PointFilter = PointFilter;
  tile->Opacity = Opacity;
}

// The tile list changes only in ALLOCTILES and CLEAR, which the owner calls before it shares the
// texture; once tiles exist it is read without D3DOBJECTSLOCK. Tiles are taken before UploadLock,
// so that the two locks are always taken in the same order.
void TMultiTexture6::UpdateTiles() {
  EnsureSource();
  for (int32_t i = 0; i < Tiles->GetCount(); ++i) {
    auto* tile = static_cast<TTextureTile*>(Tiles->GETITEMS(i));
    SetTileFlags(tile);
    if (tile->GPUTEXTURE() && tile->NeedsUpdate) tile->UPDATETEXTURE();
  }
}

void TMultiTexture6::UPDATEFAST() {
  ENSURETILES();
  std::lock_guard hold(UploadLock);
  UpdateTiles();
}

void TMultiTexture6::PRELOAD() {
  ENSURETILES();
  std::lock_guard hold(UploadLock);
  EnsureSource();
  for (int32_t i = 0; i < Tiles->GetCount(); ++i) {
    auto* tile = static_cast<TTextureTile*>(Tiles->GETITEMS(i));
    SetTileFlags(tile);
    tile->PRELOAD();
  }
  // A tile whose fill was aborted still needs its source, so the source is then kept.
  ReleaseSourceIfUploaded();
}

void TMultiTexture6::DRAWQUAD3DEX(T3DPoint origin, TFloatPoint point, T3DVector vx, T3DVector vy,
                                  const TFloatRect& src) {
  if (Opacity == 0) return;
  ENSURETILES();
  std::lock_guard hold(UploadLock);
  UpdateTiles();
  for (int32_t i = 0; i < Tiles->GetCount(); ++i) {
    auto* tile = static_cast<TTextureTile*>(Tiles->GETITEMS(i));
    tile->Opacity = Opacity;
    // For a 600-wide picture whose second tile has offset 509, src 0 to 600 becomes -509 to 91 and
    // is clipped to that tile's interior, 1 to 91.
    const TFloatRect shifted = Shifted(src, tile->SourceOffset);
    // Leaves out the border, so that neighbouring tiles do not draw the same texels twice.
    const TFloatRect interior{1, 1, float(tile->Used.cx - 1), float(tile->Used.cy - 1)};
    TFloatRect clipped;
    if (!INTERSECTFLOATRECT(clipped, shifted, interior) || ISFLOATRECTEMPTY(clipped)) continue;
    // Only an edge of the picture itself is softened, never a seam between two tiles.
    int32_t flags = 0;
    if (AntialiasEdges && !NoAntialias) {
      // In that example the first tile, with 1 to 601 against interior 1 to 511, gets the left
      // fringe and the second the right one.
      if (shifted.Left >= 1) flags |= AAE_LEFT;
      if (shifted.Top >= 1) flags |= AAE_TOP;
      if (shifted.Right <= interior.Right) flags |= AAE_RIGHT;
      if (shifted.Bottom <= interior.Bottom) flags |= AAE_BOTTOM;
    }
    // Moves by the same offset as src, so their difference, and with it the place on screen, is
    // the same as before the shift.
    const TFloatPoint tilePoint{point.X - tile->SourceOffset.X, point.Y - tile->SourceOffset.Y};
    if (flags)
      tile->DRAWANTIALIASEDQUAD(flags, origin, tilePoint, vx, vy, clipped);
    else
      tile->DRAWQUAD2EX(origin, tilePoint, vx, vy, clipped);
  }
  ReleaseSourceIfUploaded();
}

}  // namespace sp
