// The filters that do not grow a shape from a centre (the dissolve, the mosaic of randomly
// ordered cells, the slide and the push), the factory that turns a slide's transition record
// into its filter, and the GPU effecter that puts every transition on screen: it renders a slide
// into an off-screen cell and draws the filters' triangles as textured, alpha-blended triangles
// sampling that cell.
//
// Threads: engine thread only, like the screen the effecter draws on; no lock of its own. The
// mosaic draws its cells' order from a generator of its own, so other threads drawing random
// numbers neither disturb it nor race with it. The hooks are set only during unit start-up and
// shut-down.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "base/core/Hooks.h"
#include "base/core/Types.h"
#include "engine/transitions/mvDrawFilter.h"
#include "render/drawing/DrawManager3D2.h"
#include "render/targets/Dev3DRTPool.h"

namespace sp {

class TDrawItem;
class TIniSection;
class TTesEffect;

// The same steps as the run-time library's 32-bit generator, on a state of its own.
class TRandom32 {
 public:
  explicit TRandom32(uint32_t seed) : State(seed) {}
  // state * 1664525 + 1013904223, modulo 2^32.
  uint32_t Next();
  // [0, 1) from the low 23 bits of the next state.
  float NextFloat();

 private:
  uint32_t State;
};

// Every vertex gets 255 * Phase / Length.
class TAlphaFilter : public TDrawFilter {
 public:
  void GENPHASE(TEffController* controller) override;
  // The alpha every vertex gets, truncated as the tiles truncate it, over OutRect.
  bool GETUNIFORMALPHA(uint8_t& alpha, TRect& rect) const override;

 private:
  float Alpha() const;
};

// Cells fade in one after another in an order fixed by the seed. Spread staggers them: 0 makes
// all cells fade together (a dissolve), 1000 almost one by one.
class TRandomFilter : public TDrawFilter {
 public:
  TRandomFilter(int32_t cols, int32_t rows, uint32_t seed) : Cols(cols), Rows(rows), Seed(seed) {}

  int32_t Cols;
  int32_t Rows;
  // [column * Rows + row]: the level at which each cell starts fading in, plus 255.
  std::vector<int32_t> Delays;
  uint32_t Seed;
  float Spread = 0;

  // Clamps the columns and rows to 1 .. the bounds' width and height, then draws the delays.
  void INIT(const TRect& bounds, float length, float edgeWidth) override;
  void GENPHASE(TEffController* controller) override;
  void DRAWPHASE(TEffTile* tile, int32_t level);
  int32_t GetDelay(int32_t column, int32_t row) const;
};

// The incoming slide moves in over the outgoing one: 1 from the left, 2 from the right, 3 from the
// top, 4 from the bottom.
class TSlideFilter : public TDrawFilter {
 public:
  explicit TSlideFilter(int32_t direction);

  int32_t Direction;

  void GENPHASE(TEffController* controller) override;
  // Where the incoming slide lies relative to its place, for a viewport of this size.
  TFlatVector GetIncomingOffset(double width, double height) const;
};

// The incoming slide pushes the outgoing one out: both move together.
class TPushFilter : public TSlideFilter {
 public:
  using TSlideFilter::TSlideFilter;

  TTransitionRole GetRole() const override { return trPush; }
  TFlatVector GETPREVOFFS(const TRect& viewport) override;
};

// Sends an axis-aligned quad to the tile as the triangles [(x1,y1), (x2,y1), (x1,y2)] and
// [(x2,y1), (x2,y2), (x1,y2)].
void DRRECT(TEffTile* tile, float x1, float y1, float x2, float y2, float a11, float a21, float a22,
            float a12);

// The custom transition's filter for a slide; empty until that unit starts.
using TGetSlideFilterProc = TDrawFilter* (*)(TDrawItem* item, TIniSection* section, bool flag);
extern THook<TGetSlideFilterProc> GETSLIDEFILTER;

// The filter of a transition record, not initialised; nil when the record's options select none.
TDrawFilter* GETFILERCLASS(TSize size, const TTesEffect* effect, double length, TDrawItem* item,
                           bool flag);
// The filter, initialised on rect with the length and a soft edge of edgeFactor times the
// rectangle's width; nil for a nil effect or when the options select none. The caller owns it.
TDrawFilter* GETFILTER(const TRect& rect, const TTesEffect* effect, double length,
                       double edgeFactor, TDrawItem* item, bool flag);

class TD3DEffecter;

// One tile over the effecter's whole rectangle; its tiles draw into the effecter's batches.
class TD3DTriController : public TEffController {
 public:
  explicit TD3DTriController(TD3DEffecter* effecter) : Effecter(effecter) {}
  TD3DEffecter* Effecter;
  TEffTile* ALLOCTILE(const TRect& rect, TPoint origin) override;
  // The effecter's viewport.
  TRect GETVIEWPORT() override;
};

// Turns a filter's triangles into one batch of the effecter, drawn with one call at ENDDRAW.
class TD3DTriTile : public TEffTile {
 public:
  TD3DTriTile(TD3DTriController* controller, const TRect& rect, TPoint origin);
  TD3DEffecter* Effecter;

  // A batch still open (its filter raised before ENDDRAW) is dropped first, undrawn.
  void BEGINDRAW(bool textured, bool flag) override;
  // Vertices on the left and top edges of the effecter's rectangle move 2 pixels out, so that no
  // seam shows there; the alpha is trunc(V).
  void ADDTRANSTRIANGLE(TTriPoints points) override;
  void ADDCOLORTRIANGLE(TTriPoints points, TTriColors colors) override;
  // V darkens the texture: the vertex colour is grey V, opaque.
  void ADDMAPTRIANGLE(TTriPoints source, TTriPoints dest) override;
  void ADDCOLORTRIANGLE3D(TTri3DPoints points, TTriColors colors) override;
  void ADDMAPTRIANGLE3D(TTriPoints source, TTri3DPoints dest) override;
  void ENDDRAW() override;
  // Drops the open batch without drawing it.
  void DISCARD();

  bool ISOPEN() const { return Batch != nullptr; }
  // The flag given to the last BEGINDRAW.
  bool FLAG() const { return Flag; }

 protected:
  void DISPOSE() override;

 private:
  // Positions in device pixels, texture positions in device pixels too (nil for none).
  void Add(const T3DPoint (&points)[3], const TFColorA (&colours)[3], const TFloatPoint* texture);
  TVertexBuffer* Batch = nullptr;
  bool Flag = false;
};

// Every triangle any tile added, for statistics.
extern std::atomic<int64_t> TRICOUNT;

class TD3DEffecter : public TCustomD3DEffecter {
 public:
  // The pool lends both cells of a two-slide frame; it stays the drawer's.
  TD3DEffecter(T3DScreen* screen, TRenderTargetManager* sharedPool);

  // Sizes the own pool to rect, places rendered slides at its left-top corner and makes the
  // controller's one tile over it.
  void INIT(const TRect& rect);
  // INITs for the rectangle too when it differs from the last one: the drawer gives only this.
  void SETVIEWPORT(const TRect& rect) override;
  // Two: both cells from the shared pool (the kept ones when there are); otherwise the first
  // from the own pool, after giving kept cells back.
  void INITCELLS(bool two) override;
  void CLEARCELLS() override;
  void KEEPCELLS() override;
  bool CELLSINTACT() const override;
  void SWAP() override { Swapped = !Swapped; }
  // Renders into the second cell when swapped, else the first, and repeats its edge pixels to
  // the right and below: up to 31 pixels when wide, else one.
  void DRAWTOBUFFER(const TDrawProc& draw, bool wide) override;
  // Renders into the first cell (repeating its edge one pixel out when expand) and answers the
  // controller whose tile samples it.
  TEffController* GETEFFECTCONTROLLER(const TDrawProc& draw, bool expandEdges) override;
  void DISCARDBATCHES() override;
  // Cell 0 or 1; nil for any other index or a cell not taken.
  TCustomTexture* GETBUFFER(int32_t index) const override;
  TRect RENDERKEPT(TCustomTexture* target, const TDrawProc& draw, bool cell,
                   bool expandEdges) override;
  TEffController* KEPTCONTROLLER(TCustomTexture* cell, TPoint origin) override;

  // Begins a batch: textured triangles sampling the first cell (or the kept cell the controller
  // was answered for), or plain coloured ones.
  TVertexBuffer* LOCKVERTEX(int32_t col, int32_t row, bool textured);
  // Ends the batch, which draws it.
  void UNLOCKVERTEX(TVertexBuffer* batch);
  // Copies src of the target onto the same size at dest, through the scratch target.
  void COPYRECT(TCustomTexture* target, const TRect& src, TPoint dest);
  // Repeats the last column and row of rect (in the target's pixels) outwards: one pixel, or
  // with wide up to 31 by doubling copies.
  void EXPANDIFNEED(TCustomTexture* target, const TRect& rect, bool wide);

  const TRect& INITRECT() const { return InitRect; }
  const TRect& VIEWPORT() const { return Viewport; }
  // Where the first cell's texel (0, 0) lies on the device.
  TPoint CELLORIGIN() const { return CellOrigin; }
  TD3DTriController* CONTROLLER() const { return Controller; }
  T3DScreen* SCREEN() const { return Screen; }

 protected:
  void DISPOSE() override;

 private:
  friend class TD3DTriTile;
  // Renders the scene into target and answers the device rectangle it shows (empty: nothing).
  TRect RenderInto(TCustomTexture* target, TFColorA background, const TDrawProc& draw);
  void RestoreScreen(const TClipStateInfo& clip);

  T3DScreen* Screen;
  TRenderTargetManager* SharedPool;
  TRenderTargetManager* OwnPool;
  TRect InitRect{};
  TRect Viewport{};
  TVertexBuffer* MapBatch;
  TVertexBuffer* ColorBatch;
  TD3DTriController* Controller;
  TRenderTargetTexture* Cells[2] = {};
  // The drawer's kept cell the tiles sample instead of the first cell; not owned.
  TCustomTexture* KeptCell = nullptr;
  // The cells stay on loan from the last frame; KeptLosses are their loss counts then.
  bool Kept = false;
  uint32_t KeptLosses[2] = {};
  bool Swapped = false;
  TRenderTargetTexture* Scratch = nullptr;
  TPoint CellOrigin{};
  // The tiles with a batch open, so that a failed frame can drop them.
  std::vector<TD3DTriTile*> OpenTiles;
};

namespace Dev3DEffects2 {
// Fills the drawing layer's filter and effecter hooks; DoneUnit restores what they held before.
void InitUnit();
void DoneUnit();
}  // namespace Dev3DEffects2

}  // namespace sp
