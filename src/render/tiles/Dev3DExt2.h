// Pictures of any size as textures: a source bitmap is covered with tiles taken from a pool of
// fixed power-of-two tile sizes. Every tile carries a one-pixel border of the neighbouring source
// pixels, so bilinear filtering shows no seam between tiles, and the picture is drawn as one quad
// split across its tiles, with antialiasing only at the picture's own outer edges. Returned tiles
// wait in their class's free list for the next picture. They keep their GPU textures up to a
// budget of about one screen-filling picture, so that the next slide's pictures reuse them instead
// of making (and the driver zeroing) new ones while a transition plays; past it they give them
// back, so that texture memory follows the pictures in use.
//
// Threads: the engine thread draws, the slide loader's thread preloads. The tile pools, the
// managers' lists of live multi-textures and a multi-texture's tile list are guarded by
// D3DOBJECTSLOCK (Dev3DApp2), held only while tiles are taken or returned. A multi-texture's
// UploadLock guards its tiles' pixels, flags and GPU textures while they are uploaded or drawn;
// it is taken after D3DOBJECTSLOCK, never before it.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>

#include "base/containers/mvLists.h"
#include "imaging/bitmaps/SysBitmap.h"
#include "render/screen/Dev3DApp2.h"

namespace sp {

class TTextureManager6;
class TTileManager;
class TMultiTexture6;

class TTextureTile : public TCustomTexture {
 public:
  // A texture of the manager's screen sized to the tile class, needing an update.
  TTextureTile(TTileManager* manager, TSize size);

  // Fills the used part from the multi-texture's source view and repeats its edges over the rest.
  void DOUPDATETEXTURE(TSysBitmap* bmp) override;
  // Creates the GPU texture when needed, uploads when the tile needs it, and forces the driver's
  // upload once after each upload.
  void PRELOAD() override;
  // Waits for an upload of the owner's tiles on another thread before dropping the GPU texture.
  void CLEAR3DOBJECTS() override;
  // Back to the manager's free list, with its GPU texture while the pool has room for it;
  // freed when the manager is gone. Under D3DOBJECTSLOCK.
  void RETURN();
  // The GPU texture's size in the driver; 0 without one.
  int64_t TEXTUREBYTES() const;

  // The source rectangle src (tile texels) as the parallelogram spanned by vx and vy (per texel)
  // from origin, where the tile texel point lies at origin.
  virtual void DRAWQUAD2EX(T3DPoint origin, TFloatPoint point, T3DVector vx, T3DVector vy,
                           const TFloatRect& src);
  // The flat form, z = 0.
  virtual void DRAWQUAD2(TFloatPoint origin, TFloatPoint point, TFlatVector vx, TFlatVector vy,
                         const TFloatRect& src);
  // The same quad with the edges named by flags (AAE_* bits) antialiased.
  void DRAWANTIALIASEDQUAD(int32_t flags, T3DPoint origin, TFloatPoint point, T3DVector vx,
                           T3DVector vy, const TFloatRect& src);

  // Nil once the manager is gone.
  TTileManager* Manager = nullptr;
  // The multi-texture served; nil while the tile waits in a free list.
  TMultiTexture6* Owner = nullptr;
  // The source pixel on texel (0, 0): one above and left of the area the tile covers.
  TPoint SourceOffset;
  // Texels in use, border included.
  TSize Used;
  bool NeedsUpdate = true;
  bool Preloaded = false;

 private:
  void Corners(T3DPoint origin, TFloatPoint point, T3DVector vx, T3DVector vy,
               const TFloatRect& src, T3DPoint& corner, T3DVector& ex, T3DVector& ey) const;
  TFColorA VertexColour() const;
  // Frees the GPU texture, waiting for an upload of the owner's tiles on another thread.
  void GiveBackTexture();
  // The load callback stopped the last fill: the tile still needs its upload.
  bool FillAborted = false;
};

class TTileManager : public TRefObject {
 public:
  TTileManager(TTextureManager6* manager, int32_t width, int32_t height);
  void GETSPACES(int32_t width, int32_t height, int64_t& covered, int64_t& total) const;
  // A free tile, one with a GPU texture first, or a new one, its used size set; nil when none
  // can be had.
  TTextureTile* ALLOCTILE(int32_t width, int32_t height);
  // What the free tiles' GPU textures hold. Under D3DOBJECTSLOCK.
  int64_t KEPTTEXTUREBYTES() const;

  TTextureManager6* Manager;
  int32_t TileWidth, TileHeight;
  // Not owning: the tiles returned and ready for reuse.
  TList* FreeTiles;
  // Owning one reference each: every tile made.
  TList* AllTiles;
  // How many tiles this class has made; a test hook for reuse.
  int32_t Made = 0;

 protected:
  void DISPOSE() override;

 private:
  // The index of the last free tile with a GPU texture, else of the last free tile.
  int32_t LastTextured() const;
};

class TTextureManager6 : public TRefObject {
 public:
  static constexpr int32_t MAXCLASSES = 16;

  // Registers the nine tile classes, largest first.
  explicit TTextureManager6(T3DScreen* screen);
  void REGISTERTILECLASS(int32_t width, int32_t height);
  // The tile that covers most of width x height with the least waste, from its class's pool.
  TTextureTile* GETBESTTILE(int32_t width, int32_t height);
  // The most bytes of GPU textures the free tiles keep: KeptScreens screens' worth of texels.
  int64_t KEPTTEXTUREBUDGET() const;
  // Whether tile, being returned, may keep its GPU texture within the budget.
  bool ROOMTOKEEP(const TTextureTile* tile) const;

  T3DScreen* Screen;
  TTileManager* Classes[MAXCLASSES] = {};
  int32_t ClassCount = 0;
  // Screens' worth of texels the pool keeps in its free tiles' GPU textures: enough for the
  // tiles of one screen-filling picture, its mip levels and the tiles' waste included.
  static constexpr int64_t DEFAULTKEPTSCREENS = 2;
  int64_t KeptScreens = DEFAULTKEPTSCREENS;
  // Not owning: the live multi-textures.
  TList* Textures;

 protected:
  void DISPOSE() override;
};

class TMultiTexture6 : public TRefObject {
 public:
  explicit TMultiTexture6(TTextureManager6* manager);

  // The view is a crop of rect, or with spriteSheet a bordered view of the whole bitmap's grid;
  // it holds a reference to bmp. Returns the tiles of the previous source.
  void SETSOURCE(TSysBitmap* bmp, bool viewFlag, const TRect& rect, int32_t columns, int32_t rows,
                 bool premultiplied, bool spriteSheet);
  // Returns every tile.
  void CLEAR();
  // CLEAR, then covers the whole view.
  void ALLOCTILES();
  // Takes tiles when there are none (D3DOBJECTSLOCK), then sets the tiles' flags and uploads
  // those with a GPU texture that need it.
  void UPDATEFAST();
  // The same, with each tile's preload.
  void PRELOAD();
  // Draws the source rectangle src (view texels) as a parallelogram: the texel point lies at
  // origin and vx, vy are the vectors of one texel. Nothing at opacity 0.
  void DRAWQUAD3DEX(T3DPoint origin, TFloatPoint point, T3DVector vx, T3DVector vy,
                    const TFloatRect& src);

  int32_t TILECOUNT();
  TTextureTile* TILE(int32_t index);
  TBitmap* VIEW() const { return View; }

  // With both set, the texture offers its source up once every tile holds its pixels: when
  // OnSourceReleased (under UploadLock, the source still alive) answers that its owner gave it
  // up, the texture drops it too and gets it back through Reacquire when a tile needs the pixels
  // again: a bitmap like SETSOURCE's, with a reference for the texture, or nil. Set before the
  // texture is shared; sprite sheets keep their source.
  std::function<TSysBitmap*()> Reacquire;
  std::function<bool(TSysBitmap*)> OnSourceReleased;

  TTextureManager6* Manager;
  bool Premultiplied = false;
  bool ViewFlag = false;
  TRect SourceRect;
  uint8_t Opacity = 255;
  bool NoAntialias = false;
  bool Anisotropic = false;
  float MipLodBias = 0;
  bool AntialiasEdges = false;
  bool PointFilter = false;
  bool Tint = false;
  TFColor TintColor = CL_WHITE;
  TFColorA BorderColor = CLA_WHITE;
  // Guards the tiles' pixels, flags and GPU textures during uploads and drawing.
  std::recursive_mutex UploadLock;

 protected:
  void DISPOSE() override;

 private:
  void ENSURETILES();
  void ALLOCTILESREC(int32_t x, int32_t y, int32_t height, int32_t width);
  void SetTileFlags(TTextureTile* tile);
  // The view SETSOURCE's arguments describe over bmp, which it holds a reference to.
  TBitmap* MakeView(TSysBitmap* bmp) const;
  // Under UploadLock: the source back when a tile has no GPU texture or needs an upload.
  void EnsureSource();
  // Under UploadLock: gives up the source once every tile has its pixels.
  void ReleaseSourceIfUploaded();
  bool TilesNeedSource();
  // Under UploadLock: every tile's flags, and the uploads the tiles with GPU textures need.
  void UpdateTiles();
  // Owning one reference each.
  TList* Tiles;
  TBitmap* View = nullptr;
  // The bitmap under View; nil while given up.
  TSysBitmap* Source = nullptr;
  int32_t Columns = 1, Rows = 1;
  bool SpriteSheet = false;
};

// Extends rect over the rest of a 32-bit bitmap: columns left and right repeat its edge columns,
// rows above and below its edge rows. An abort from the bitmap's progress callback stops it.
void BMP32_FILLEMPTY(TBitmap* bmp, const TRect& rect);
// The part of rect that a source of size placed at point covers; false when none.
bool GETFILLRECT(const TRect& rect, TPoint point, TSize size, TRect& fill);

}  // namespace sp
