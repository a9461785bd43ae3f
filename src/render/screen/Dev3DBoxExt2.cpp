/*
 * Softens the edges of filled boxes by drawing them through an all-white texture, so that the
 * corner colours alone give the fill. The antialiaser paints one white bitmap, the texture copies
 * it into each upload, and DRAW computes the fringe grid and passes it on with that texture as the
 * only stage.
 */
#include "render/screen/Dev3DBoxExt2.h"

#include "imaging/pixels/mvColorTypes.h"

namespace sp {

TBoxAntiTexture::TBoxAntiTexture(T3DScreen* screen, TSysBitmap* white)
    : TCustomTexture(screen), White(white) {
  // The texture keeps its own reference, so the bitmap stays until both it and the antialiaser
  // have let go.
  sp::_ADDREF(White);
}

void TBoxAntiTexture::DOUPDATETEXTURE(TSysBitmap* bmp) {
  if (!bmp || !White) return;
  bmp->ASSIGNPIXELS(White->BOUNDS(), White, {0, 0}, 0);
  ++Uploads;
}

void TBoxAntiTexture::DISPOSE() {
  FreeAndNil(White);
  TCustomTexture::DISPOSE();
}

TBoxAntialiaser::TBoxAntialiaser(T3DScreen* screen) : Screen(screen) {
  White = ALLOCSYSBITMAP(DEFSIZE, PF_BGRA8);
  White->FILLRECT(White->BOUNDS(), CLA_WHITE);
  Texture = new TBoxAntiTexture(screen, White);
  Texture->SETSIZE(DEFSIZE);
  Texture->GETTEXTURE();
}

void TBoxAntialiaser::DRAW(T3DPoint origin, T3DVector vx, T3DVector vy,
                           const TFColorA (&colours)[4], int32_t edges) {
  if (!Screen) return;
  // The whole white bitmap spans the box; edges not asked for get no fringe from the grid, so
  // all four may be drawn.
  TAntialiaseCoords grid;
  Screen->CALCANTIALIASECOORDS(origin, vx, vy, Screen->DEFAULTCAMERA(), edges, grid);
  const TQuadStage stage{Texture, {0, 0, float(DEFSIZE.cx), float(DEFSIZE.cy)}};
  Screen->DRAWANTIALIASECOORDS(AAE_LEFT | AAE_TOP | AAE_RIGHT | AAE_BOTTOM, colours, grid,
                               {&stage, 1});
}

void TBoxAntialiaser::DISPOSE() {
  FreeAndNil(Texture);
  FreeAndNil(White);
  TRefObject::DISPOSE();
}

}  // namespace sp
