// Stands on cairo: CAIRO_FORMAT_ARGB32 image surfaces over our own buffer, which on this
// little-endian platform is premultiplied B, G, R, A in memory.
#include "platform/cairo/macBitmap.h"

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <set>

#include "base/log/wpLog.h"
#include "base/text/mvUTF8.h"
#include "imaging/images/SysImage.h"
#include "imaging/pixels/SysPixelFormat.h"

namespace sp {

// Nil until InitUnit. Formats are compared by pointer, so equality with this one means that rows
// need no conversion.
TPixelFormat* MACPIXELFORMAT = nullptr;

namespace {

using TAlphaTable = std::array<std::array<uint8_t, 256>, 256>;
// Rows 0 and 255 are never read: those alphas need no arithmetic.
std::unique_ptr<TAlphaTable> gAlphaMul, gAlphaDiv;
// The allocator that ALLOCBITMAP held before InitUnit; nil outside the span between InitUnit and
// DoneUnit.
TAllocBitmapFunc PREVALLOC = nullptr;

// Multiplying truncates and dividing rounds, so a round trip may lose a step: alpha 128 with
// channel 200 gives 100, and 100 comes back as 199. A premultiplied channel does not exceed its
// alpha, which keeps the quotient within a byte.
void MakeAlphaTables() {
  gAlphaMul = std::make_unique<TAlphaTable>();
  gAlphaDiv = std::make_unique<TAlphaTable>();
  for (int a = 1; a <= 254; ++a) {
    for (int c = 0; c <= 255; ++c) {
      (*gAlphaMul)[a][c] = uint8_t((a * c) / 256);
      (*gAlphaDiv)[a][c] = uint8_t(std::lround(double(c) * 255.0 / double(a)));
    }
  }
}

std::span<TFColorA> PixelRow(uint8_t* row, int32_t width) {
  return {reinterpret_cast<TFColorA*>(row), size_t(width)};
}

}  // namespace

TMacBitmap::TMacBitmap(TDirectBitmap* direct, bool ownsDirect)
    : TSysDirectWrapper(direct, ownsDirect) {}

// Locks are not counted: a second call returns the same context, ignores copyIn and at most
// changes the orientation, and one UNLOCK ends them all.
cairo_t* TMacBitmap::LOCK(bool copyIn, bool flipped) {
  if (!Context) {
    const size_t stride = size_t(Width) * 4;
    // A buffer of at least one pixel, so that an empty bitmap still gives a valid surface.
    Buffer.assign(std::max<size_t>(stride * size_t(Height), 4), 0);
    // The surface borrows Buffer, which must not be resized while the context lives.
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        Buffer.data(), CAIRO_FORMAT_ARGB32, Width, Height, int(stride));
    Context = cairo_create(surface);
    // The context holds its own reference, so the surface lasts until UNLOCKINT destroys the
    // context.
    cairo_surface_destroy(surface);
    // Callers draw with y upwards from the bottom row unless they ask for the flip.
    cairo_translate(Context, 0, Height);
    cairo_scale(Context, 1, -1);
    Flipped = false;
    if (copyIn) COPYTOCONTEXT();
  }
  // The flip is its own inverse: with Height 10, y = 3 becomes 7 and then 3 again. It builds on
  // the current matrix, so a caller must undo its own transforms before asking for the other
  // orientation.
  if (flipped != Flipped) {
    cairo_translate(Context, 0, Height);
    cairo_scale(Context, 1, -1);
    Flipped = flipped;
  }
  return Context;
}

void TMacBitmap::COPYTOCONTEXT() {
  cairo_surface_t* surface = cairo_get_target(Context);
  // Pixels are written behind cairo's back: flush before, mark dirty after, or cairo may work from
  // stale contents.
  cairo_surface_flush(surface);
  TConvertOperator* converter =
      PixelFormat == MACPIXELFORMAT ? nullptr : GETCONVERTOPERATOR(MACPIXELFORMAT, PixelFormat);
  const size_t rowBytes = size_t(Width) * 4;
  for (int32_t y = 0; y < Height; ++y) {
    uint8_t* to = Buffer.data() + size_t(y) * rowBytes;
    const uint8_t* from = SCANLINE(y);
    if (converter)
      converter->CONVERT({to, rowBytes}, {from, size_t(Width) * size_t(PIXELSIZE())}, 0, 0, Width);
    else
      std::memcpy(to, from, rowBytes);
    for (TFColorA& p : PixelRow(to, Width)) {
      if (p.A == 255) continue;
      // Premultiplied pixels without alpha must be all zero, so the colour hidden under alpha 0 is
      // lost here.
      if (p.A == 0) {
        p = {};
        continue;
      }
      p.B = (*gAlphaMul)[p.A][p.B];
      p.G = (*gAlphaMul)[p.A][p.G];
      p.R = (*gAlphaMul)[p.A][p.R];
    }
  }
  cairo_surface_mark_dirty(surface);
}

// Divides in Buffer itself, which leaves it unfit for further drawing; UNLOCK therefore drops the
// context straight afterwards.
void TMacBitmap::COPYFROMCONTEXT() {
  cairo_surface_flush(cairo_get_target(Context));
  TConvertOperator* converter =
      PixelFormat == MACPIXELFORMAT ? nullptr : GETCONVERTOPERATOR(PixelFormat, MACPIXELFORMAT);
  const size_t rowBytes = size_t(Width) * 4;
  for (int32_t y = 0; y < Height; ++y) {
    uint8_t* from = Buffer.data() + size_t(y) * rowBytes;
    for (TFColorA& p : PixelRow(from, Width)) {
      if (p.A == 0 || p.A == 255) continue;
      p.B = (*gAlphaDiv)[p.A][p.B];
      p.G = (*gAlphaDiv)[p.A][p.G];
      p.R = (*gAlphaDiv)[p.A][p.R];
    }
    uint8_t* to = SCANLINE(y);
    if (converter)
      converter->CONVERT({to, size_t(Width) * size_t(PIXELSIZE())}, {from, rowBytes}, 0, 0, Width);
    else
      std::memcpy(to, from, rowBytes);
  }
}

void TMacBitmap::UNLOCK() {
  if (!Context) return;
  // The cached image shows the pixels from before this drawing, so it goes first.
  UPDATEIMAGE();
  COPYFROMCONTEXT();
  UNLOCKINT();
}

// Drops the context without copying anything back. The context goes before Buffer, because its
// surface points into that memory.
void TMacBitmap::UNLOCKINT() {
  cairo_destroy(Context);
  Context = nullptr;
  Buffer = {};
}

// The bitmap keeps the reference: callers must not destroy the surface, and must take their own
// reference to hold it beyond the next UPDATEIMAGE or UNLOCK.
cairo_surface_t* TMacBitmap::GETIMAGE() {
  if (Image) return Image;
  // A context left locked by a caller keeps its drawing; the image shows the bitmap's pixels.
  const bool wasLocked = Context != nullptr;
  // This ends the caller's lock: its old context pointer is dead and it must LOCK again to go on
  // drawing.
  if (wasLocked) UNLOCK();
  LOCK(true, false);
  cairo_surface_t* target = cairo_get_target(Context);
  cairo_surface_flush(target);
  // A separate surface with its own memory, since Buffer is released below.
  Image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, Width, Height);
  cairo_surface_flush(Image);
  const int stride = cairo_image_surface_get_stride(Image);
  uint8_t* dst = cairo_image_surface_get_data(Image);
  for (int32_t y = 0; dst && y < Height; ++y)
    std::memcpy(dst + size_t(y) * size_t(stride), Buffer.data() + size_t(y) * size_t(Width) * 4,
                size_t(Width) * 4);
  cairo_surface_mark_dirty(Image);
  // Not UNLOCK, which would throw away the image just built.
  UNLOCKINT();
  return Image;
}

void TMacBitmap::UPDATEIMAGE() {
  if (Image) cairo_surface_destroy(Image);
  Image = nullptr;
}

// Drawing still under lock is discarded, not copied back.
void TMacBitmap::DISPOSE() {
  UPDATEIMAGE();
  if (Context) UNLOCKINT();
  TSysDirectWrapper::DISPOSE();
}

namespace {

// A line about how bitmaps are made says the same for every bitmap: it is written once a process.
void LogOnce(const std::u16string& line) {
  static std::mutex lock;
  static std::set<std::u16string> written;
  {
    std::lock_guard hold(lock);
    if (!written.insert(line).second) return;
  }
  // Written after the lock is released, so a slow log does not hold up other threads.
  LOG()->STR(line);
}

}  // namespace

TBitmap* ALLOCMACBITMAPS(int32_t width, int32_t height, TPixelFormat* format, TBitmapClass cls,
                         TBitmap* source, const TOnBitmapProgress& progress) {
  if (cls && !INHERITSFROM(TMacBitmap::CLASS(), cls)) {
    LogOnce(u"[macBitmap AllocMacBitmaps] calling Previose alloc");
    return PREVALLOC ? PREVALLOC(width, height, format, cls, source, progress) : nullptr;
  }
  LogOnce(u"[macBitmap AllocMacBitmaps] Class nil or TMacBitmap.InheritsFrom");
  TMacBitmap* bitmap;
  try {
    // The requested format is kept: callers fill the rows in the format they asked for.
    TRef<TDirectBitmap> direct(
        NewDirectBitmapFor(width, height, format ? format : MACPIXELFORMAT, source, progress));
    // The TRef still owns the direct bitmap while new may throw; Detach gives it up once the
    // wrapper has taken it.
    bitmap = new TMacBitmap(direct.get(), true);
    direct.Detach();
  } catch (const std::bad_alloc&) {
    SP_ASSERT(false, "");
    return nullptr;
  }
  bitmap->OnProgress = progress;
  if (source) {
    LogOnce(u"[macBitmap AllocMacBitmaps] Assigning " + UTF8TOWIDESTRING(source->ClassName()));
    bitmap->ASSIGN(source);
  }
  return bitmap;
}

// Goes through the hook, so an allocator installed later is asked first; the cast relies on it
// answering this class with a TMacBitmap or nil.
TMacBitmap* ALLOCMACBITMAP(int32_t width, int32_t height) {
  return static_cast<TMacBitmap*>(
      ALLOCBITMAP(width, height, MACPIXELFORMAT, TMacBitmap::CLASS(), nullptr, {}));
}

TImage* ALLOCMACIMAGEWRAPPER(TBitmap* bitmap, bool owned, const std::u16string& name) {
  // The generic wrapper copies foreign bitmaps through ALLOCBITMAP, which now makes ours.
  return ALLOCIMAGEWRAPPER(bitmap, owned, name);
}

void GETIMAGEPARAMS(cairo_surface_t* image, int32_t& width, int32_t& height) {
  width = cairo_image_surface_get_width(image);
  height = cairo_image_surface_get_height(image);
}

namespace macBitmap {

// Usable between InitUnit and DoneUnit, for alpha 1 to 254.
uint8_t ALPHAMUL(uint8_t alpha, uint8_t channel) { return (*gAlphaMul)[alpha][channel]; }
uint8_t ALPHADIV(uint8_t alpha, uint8_t channel) { return (*gAlphaDiv)[alpha][channel]; }

void InitUnit() {
  MACPIXELFORMAT = PF_BGRA8;
  MakeAlphaTables();
  // Saved before the hook is replaced. A second InitUnit without DoneUnit would make the allocator
  // its own predecessor, and requests for foreign classes would recurse without end.
  PREVALLOC = ALLOCBITMAP;
  ALLOCBITMAP = ALLOCMACBITMAPS;
  ALLOCIMAGEFROMBITMAP = ALLOCMACIMAGEWRAPPER;
}

// No bitmap may be locked or unlocked after this, as the copies read the alpha tables.
void DoneUnit() {
  ALLOCIMAGEFROMBITMAP = ALLOCIMAGEWRAPPER;
  ALLOCBITMAP = PREVALLOC;
  PREVALLOC = nullptr;
  gAlphaMul.reset();
  gAlphaDiv.reset();
}

}  // namespace macBitmap

}  // namespace sp
