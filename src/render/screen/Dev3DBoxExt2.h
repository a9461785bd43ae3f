// Antialiased edges for filled boxes: the box is drawn with a plain white texture whose texel grid
// gives the screen's antialiasing a one-texel fringe, while the fill comes from the corner colours.
//
// Threads: the engine thread, like the screen it draws on.
#pragma once

#include "imaging/bitmaps/SysBitmap.h"
#include "render/screen/Dev3DApp2.h"

namespace sp {

inline constexpr TSize DEFSIZE{256, 256};

// A managed texture that uploads the antialiaser's white bitmap.
class TBoxAntiTexture : public TCustomTexture {
 public:
  TBoxAntiTexture(T3DScreen* screen, TSysBitmap* white);
  void DOUPDATETEXTURE(TSysBitmap* bmp) override;
  // How many times the white bitmap was drawn into an upload.
  int32_t UPLOADS() const { return Uploads; }

 protected:
  void DISPOSE() override;

 private:
  TSysBitmap* White;
  int32_t Uploads = 0;
};

class TBoxAntialiaser : public TRefObject {
 public:
  // Makes the white bitmap and the texture, whose GPU side is made at once.
  explicit TBoxAntialiaser(T3DScreen* screen);
  // Corner colours top-left, top-right, bottom-left, bottom-right; edges as AAE_* bits.
  void DRAW(T3DPoint origin, T3DVector vx, T3DVector vy, const TFColorA (&colours)[4],
            int32_t edges);
  TBoxAntiTexture* TEXTURE() const { return Texture; }

 protected:
  void DISPOSE() override;

 private:
  T3DScreen* Screen;
  TSysBitmap* White = nullptr;
  TBoxAntiTexture* Texture = nullptr;
};

}  // namespace sp
