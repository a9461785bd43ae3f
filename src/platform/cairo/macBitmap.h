// Bitmaps the system's drawing library can draw into: a TMacBitmap's pixels are locked as a cairo
// context over a premultiplied ARGB32 image surface (the decoders, text and printing draw there)
// and read back at unlock. Its allocator heads the bitmap allocation chain.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/bitmaps/SysBitmap.h"
#include "imaging/images/mvImage.h"

// cairo's own handle types, without its header.
typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace sp {

class TMacBitmap : public TSysDirectWrapper {
  SP_BITMAP_CLASS(TMacBitmap, TSysDirectWrapper)
 public:
  TMacBitmap(TDirectBitmap* direct, bool ownsDirect);

  // The drawing context over a premultiplied copy of the pixels (zeroed, or the bitmap's own
  // when copyIn). Unflipped, y runs upwards from the bottom row; flipped, downwards from the top.
  cairo_t* LOCK(bool copyIn, bool flipped);
  // Takes what was drawn back into the bitmap (un-premultiplied) and drops the context.
  void UNLOCK();
  // The pixels as an image surface, cached until the bitmap changes; the bitmap keeps it.
  cairo_surface_t* GETIMAGE();
  void UPDATEIMAGE();
  bool ISLOCKED() const { return Context != nullptr; }

 protected:
  void DISPOSE() override;

 private:
  void COPYTOCONTEXT();
  void COPYFROMCONTEXT();
  void UNLOCKINT();

  cairo_surface_t* Image = nullptr;
  std::vector<uint8_t> Buffer;
  cairo_t* Context = nullptr;
  bool Flipped = false;
};

// The pixel format of the bitmaps made for no particular format.
extern TPixelFormat* MACPIXELFORMAT;

// The allocator installed in ALLOCBITMAP: a TMacBitmap for requests any TMacBitmap satisfies (no
// class, or an ancestor of it); other requests go to the allocator installed before.
TBitmap* ALLOCMACBITMAPS(int32_t width, int32_t height, TPixelFormat* format, TBitmapClass cls,
                         TBitmap* source, const TOnBitmapProgress& progress);
TMacBitmap* ALLOCMACBITMAP(int32_t width, int32_t height);
// Installed in ALLOCIMAGEFROMBITMAP.
TImage* ALLOCMACIMAGEWRAPPER(TBitmap* bitmap, bool owned, const std::u16string& name);
void GETIMAGEPARAMS(cairo_surface_t* image, int32_t& width, int32_t& height);

namespace macBitmap {
// The premultiplication tables: alpha × channel / 256, and channel × 255 / alpha rounded.
uint8_t ALPHAMUL(uint8_t alpha, uint8_t channel);
uint8_t ALPHADIV(uint8_t alpha, uint8_t channel);
void InitUnit();
void DoneUnit();
}  // namespace macBitmap

}  // namespace sp
