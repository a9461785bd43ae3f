/*
 * Provides bitmaps that reach their pixels through a table of row pointers. The derived classes
 * fill the table from given rows, a cut of another bitmap or a TDirectBitmap, and free that
 * backing object on DISPOSE if they own it. InitUnit puts ALLOCSYSBITMAPINT into the ALLOCBITMAP
 * hook, through which ALLOCSYSBITMAP allocates, and DoneUnit restores the earlier hook.
 */
#include "imaging/bitmaps/SysBitmap.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "imaging/pixels/PixelKernels.h"

namespace sp {

namespace {

TAllocBitmapFunc PREVALLOC = nullptr;

bool PremulCountFits(std::span<TFColorA> row, int32_t count) {
  return SP_ASSERT(count >= 0 && size_t(count) <= row.size(), "");
}

}  // namespace

TSysBitmap::TSysBitmap(TSize size, TPixelFormat* format, TScanLines rows) {
  SETROWS(size, format, std::move(rows));
}

// On bad input the bitmap becomes empty, though format is still stored. SCANLINE and GETPIXELS
// check y against Height alone before indexing Rows, so the table must have exactly Height
// entries.
bool TSysBitmap::SETROWS(TSize size, TPixelFormat* format, TScanLines rows) {
  PixelFormat = format;
  bool sound = SP_ASSERT(size.cx >= 0, "") && SP_ASSERT(format != nullptr, "") &&
               SP_ASSERT(size.cy >= 0 && rows.size() == size_t(size.cy), "");
  if (!sound) {
    Width = Height = 0;
    Rows.clear();
    return false;
  }
  Width = size.cx;
  Height = size.cy;
  Rows = std::move(rows);
  return true;
}

uint8_t* TSysBitmap::SCANLINE(int32_t y) {
  if (y < 0 || y >= Height) return nullptr;
  return Rows[size_t(y)];
}

int32_t TSysBitmap::GETPIXELS(std::span<uint8_t> buf, int32_t bufOffset, int32_t X, int32_t Y,
                              int32_t count) {
  if (!SP_ASSERT(Y >= 0 && Y < Height && X >= 0 && X <= Width, "")) return 0;
  if (!SP_ASSERT(bufOffset >= 0 && size_t(bufOffset) <= buf.size(), "")) return 0;
  const int32_t bpp = PIXELSIZE();
  // Only whole pixels that fit both buffer and row are copied. With 4-byte pixels, a 40-byte
  // buffer at offset 32, X 7 and Width 10, a count of 8 becomes min(2, 3, 8) = 2, and 8 bytes are
  // returned. X equal to Width copies nothing.
  const int64_t room = int64_t(buf.size() - size_t(bufOffset)) / bpp;
  const int32_t n = int32_t(std::min<int64_t>({room, Width - X, count}));
  if (n <= 0) return 0;
  std::memcpy(buf.data() + bufOffset, Rows[size_t(Y)] + size_t(X) * bpp, size_t(n) * bpp);
  return n * bpp;
}

// Here index counts elements, so index 3 of 4-byte elements starts at byte 12, while the result is
// a byte count. Elements of another size than the bitmap's pixels give 0.
int32_t TSysBitmap::GetTypedPixels(uint8_t* buf, size_t elements, size_t elementSize, int32_t index,
                                   int32_t X, int32_t Y, int32_t count) {
  if (!SP_ASSERT(size_t(PIXELSIZE()) == elementSize, "")) return 0;
  if (!SP_ASSERT(index >= 0 && size_t(index) <= elements, "")) return 0;
  return GETPIXELS({buf, elements * elementSize}, int32_t(size_t(index) * elementSize), X, Y,
                   count);
}

int32_t TSysBitmap::GETPIXELS8(std::span<uint8_t> buf, int32_t index, int32_t X, int32_t Y,
                               int32_t count) {
  return GetTypedPixels(buf.data(), buf.size(), 1, index, X, Y, count);
}

int32_t TSysBitmap::GETPIXELS16(std::span<uint16_t> buf, int32_t index, int32_t X, int32_t Y,
                                int32_t count) {
  return GetTypedPixels(reinterpret_cast<uint8_t*>(buf.data()), buf.size(), 2, index, X, Y, count);
}

int32_t TSysBitmap::GETPIXELS24(std::span<TFColor> buf, int32_t index, int32_t X, int32_t Y,
                                int32_t count) {
  return GetTypedPixels(reinterpret_cast<uint8_t*>(buf.data()), buf.size(), 3, index, X, Y, count);
}

int32_t TSysBitmap::GETPIXELS32(std::span<TFColorA> buf, int32_t index, int32_t X, int32_t Y,
                                int32_t count) {
  return GetTypedPixels(reinterpret_cast<uint8_t*>(buf.data()), buf.size(), 4, index, X, Y, count);
}

TRefBitmap::TRefBitmap(TSize size, TPixelFormat* format, TScanLines rows, TObject* owner,
                       bool ownsOwner)
    : TSysBitmap(size, format, std::move(rows)), Owner(owner), OwnsOwner(ownsOwner) {}

void TRefBitmap::DISPOSE() {
  if (OwnsOwner) Free(std::exchange(Owner, nullptr));
  TSysBitmap::DISPOSE();
}

TCropBitmap::TCropBitmap(const TRect& rect, TSysBitmap* source, bool ownsSource) {
  // Stored before the checks, so that a source handed over with ownsSource is still freed by
  // DISPOSE if the crop fails.
  Owner = source;
  OwnsOwner = ownsSource;
  TRect r;
  if (!SP_ASSERT(source != nullptr, ClassName() + ".Create - Bitmap not Assigned") ||
      !SP_ASSERT(INTERSECTRECT(r, rect, source->BOUNDS()),
                 ClassName() + ".Create - Bitmap is Empty")) {
    PixelFormat = source ? source->PixelFormat : nullptr;
    return;
  }
  // No pixels are copied: the rows point into the source, so writes show there and it must outlive
  // the crop. In a source 100 pixels wide with 4-byte pixels, columns 90 to 120 are cut to 10,
  // starting 360 bytes into each row.
  const size_t offset = size_t(r.Left) * source->PIXELSIZE();
  TScanLines rows(size_t(r.Height()));
  for (int32_t i = 0; i < r.Height(); ++i) rows[size_t(i)] = source->SCANLINE(r.Top + i) + offset;
  SETROWS({r.Width(), r.Height()}, source->PixelFormat, std::move(rows));
}

TSysDirectWrapper::TSysDirectWrapper(TDirectBitmap* direct, bool ownsDirect)
    : Direct(direct), OwnsDirect(ownsDirect) {
  if (!SP_ASSERT(direct != nullptr, ClassName() + ".Create - Bitmap not Assigned")) return;
  PixelFormat = direct->PixelFormat;
  if (!SP_ASSERT(direct->Width > 0 && direct->Height > 0,
                 ClassName() + ".Create - Bitmap is Empty"))
    return;
  TScanLines rows(size_t(direct->Height));
  // Row addresses are taken once, so the direct bitmap must keep its pixels in place while the
  // wrapper is used.
  for (int32_t y = 0; y < direct->Height; ++y) rows[size_t(y)] = direct->SCANLINE(y);
  SETROWS({direct->Width, direct->Height}, direct->PixelFormat, std::move(rows));
}

void TSysDirectWrapper::DISPOSE() {
  TDirectBitmap* direct = std::exchange(Direct, nullptr);
  if (OwnsDirect) Free(direct);
  TSysBitmap::DISPOSE();
}

TBitmap* ALLOCSYSBITMAPINT(int32_t width, int32_t height, TPixelFormat* format, TBitmapClass cls,
                           TBitmap* source, const TOnBitmapProgress& progress) {
  // A null cls, or one that the wrapper class descends from, is served here; others go to the hook
  // saved by InitUnit, or give null if there was none.
  if (cls && !INHERITSFROM(TSysDirectWrapper::CLASS(), cls))
    return PREVALLOC ? PREVALLOC(width, height, format, cls, source, progress) : nullptr;
  TSysDirectWrapper* wrapper;
  try {
    // The TRef holds the direct bitmap until the wrapper exists to own it, so it is released if
    // creating the wrapper throws.
    TRef<TDirectBitmap> direct(NewDirectBitmapFor(width, height, format, source, progress));
    wrapper = new TSysDirectWrapper(direct.get(), true);
    direct.Detach();
  } catch (const std::bad_alloc&) {
    SP_ASSERT(false, "");
    return nullptr;
  }
  wrapper->OnProgress = progress;
  if (source) wrapper->ASSIGN(source);
  return wrapper;
}

TSysBitmap* ALLOCSYSBITMAP(int32_t width, int32_t height, TPixelFormat* format) {
  if (!ALLOCBITMAP) return nullptr;
  return dynamic_cast<TSysBitmap*>(
      ALLOCBITMAP(width, height, format, TSysBitmap::CLASS(), nullptr, {}));
}

TSysBitmap* ALLOCSYSBITMAP(TSize size, TPixelFormat* format) {
  return ALLOCSYSBITMAP(size.cx, size.cy, format);
}

// Shifts by 8 where PREMUL255 divides by 255, so results can differ by one: colour 255 at alpha
// 128 gives 127 here and 128 there. Both leave pixels of alpha 255 unchanged.
void PREMUL256(std::span<TFColorA> row, int32_t count) {
  if (!PremulCountFits(row, count)) return;
  auto* bytes = reinterpret_cast<uint8_t*>(row.data());
  PixelKernels::PremulShift8(bytes, bytes, size_t(count));
}

void PREMUL255(std::span<TFColorA> row, int32_t count) {
  if (!PremulCountFits(row, count)) return;
  PixelKernels::PremulDiv255(reinterpret_cast<uint8_t*>(row.data()), size_t(count));
}

namespace SysBitmap {

// Must run once per DoneUnit: a second call would save ALLOCSYSBITMAPINT as its own fallback, and
// a class it does not serve would recurse without end.
void InitUnit() {
  PREVALLOC = ALLOCBITMAP;
  ALLOCBITMAP = ALLOCSYSBITMAPINT;
}

void DoneUnit() {
  ALLOCBITMAP = PREVALLOC;
  PREVALLOC = nullptr;
}

}  // namespace SysBitmap
}  // namespace sp
