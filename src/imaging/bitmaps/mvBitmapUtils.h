// Drawing helpers on bitmaps shared by the navigation bars and themed controls: alpha drawing of
// a 32-bit picture onto a 24-bit one, clipped rectangle fills and frames, brush tiling, focus
// frames, hit tests on pictures, and the two-picture cross-fade of state pictures.
// Threads: all of it works on bitmaps and images the caller owns; one animator is used by one
// thread at a time.
#pragma once

#include <cstdint>

#include "base/core/Types.h"
#include "imaging/bitmaps/mvBitmap.h"
#include "imaging/images/mvImage.h"

namespace sp {

// Draws srcRect of a 32-bit bitmap over a 24-bit one at dstPoint: d += (s - d) × alpha / 256.
void DIRECTBITMAP_BGRA8_TO_BRG8_ALPHADRAW(TBitmap* dst, TBitmap* src, const TRect& srcRect,
                                          TPoint dstPoint);
// Fills (left, top, right, bottom) clipped to clip; nothing when that is empty.
void FILLRECTEX(TBitmap* bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom,
                TFColorA colour, const TRect& clip);
// One-pixel frame: left and top edges in first, right and bottom in second.
void DRAWFRAME(TBitmap* bitmap, const TRect& rect, TFColorA first, TFColorA second,
               const TRect& clip);
// Tiles level 0 of image over rect (clipped to the bitmap) on a grid with a tile starting at
// origin. A 32-bit picture on a 24-bit bitmap is alpha-drawn; anything else is copied.
void FILLBRUSH(TBitmap* dst, const TRect& rect, TImage* image, TPoint origin);
// The four one-pixel edges of rect, each clipped, filled with the brush anchored at rect's
// top-left corner.
void DRAWFOCUSRECT(TBitmap* bitmap, const TRect& rect, TImage* brush, const TRect& clip);
// 1 when (x, y) hits the picture: inside it and, for a picture with alpha, on a pixel whose alpha
// is not 0; else 0.
int32_t IMAGEHITTEST(TImage* image, int32_t x, int32_t y);

// One picture of the cross-fade: its pixels as 32-bit BGRA and where they go.
struct TANIITEM {
  // Held by the item: the caller's picture when it was handed over, or a reference of the item's
  // own while Bitmap is borrowed from its store.
  TImage* Image = nullptr;
  TBitmap* Bitmap = nullptr;
  bool Owned = false;
  TPoint Offset;
};

// Frees the item's own bitmap and the picture it holds, and clears it.
void DESTROYANIITEM(TANIITEM& item);

// Mixes two pictures into one over the union of their rectangles; state pictures of the
// navigation bars fade into each other through it.
class TImageAnimator : public TRefObject {
 public:
  // index 0 or 1; keep hands the caller's reference over to the animator.
  void SETIMAGE(int32_t index, TImage* image, TPoint offset, bool keep);
  // Mixes item 0 and item 1 at phase p (0: item 0 only, 1: item 1 only) into Image.
  void SETPHASE(float p);
  // A picture of the current mix that the caller owns; nil before the first mix.
  TImage* GETUNIQUEIMAGE();

  // Read-only for callers: the mix as a picture (the animator's), and where its top-left lies.
  TImage* Image = nullptr;
  TPoint Origin;
  // Set by the caller: ease in and out, and go back and forth once per unit of phase.
  bool Easing = false;
  bool PingPong = false;

  const TANIITEM& Item(int32_t index) const { return Items[index & 1]; }
  TBitmap* MixedBitmap() const { return Mixed; }

 protected:
  void DISPOSE() override;

 private:
  TANIITEM Items[2];
  TBitmap* Mixed = nullptr;
};

}  // namespace sp
