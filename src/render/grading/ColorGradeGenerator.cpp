/*
 * Builds colour lookup tables and keeps them in GPU textures. The identity routines write straight
 * into 32-bit bitmaps, and GETIDENTITYVIDEOPROFILE runs such a table through a colour transform
 * and caches one result per kind under CacheLock. A grade texture is made lazily: GETTEXTURE
 * creates the GPU object, then UPDATETEXTURE copies the starting table or an identity into it,
 * applies the filter and uploads. Changing the table or the filter drops the GPU object, so stale
 * contents are not drawn. InitUnit publishes the cached tables through a function pointer, and
 * DoneUnit withdraws it before emptying the cache.
 */
#include "render/grading/ColorGradeGenerator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "imaging/colour/mvColorProfile.h"
#include "imaging/pixels/mvPixelFormat.h"
#include "presentation/filters/mvTesObjectFilters.h"
#include "presentation/objects/mvTesObjects4.h"

namespace sp {

namespace {

bool IsVolume32(TSysBitmap* bitmap) {
  return bitmap && bitmap->Width == VOLUMEWIDTH && bitmap->Height == VOLUMEHEIGHT &&
         bitmap->PIXELSIZE() == 4;
}

uint8_t ClampByte(double v) {
  // The clamp comes before the cast because converting an out-of-range double to uint8_t is
  // undefined.
  return static_cast<uint8_t>(std::clamp(std::nearbyint(v), 0.0, 255.0));
}

// The last table of each kind (0 RGB, 1 video) and the profile name it was made for.
struct TVideoTableCache {
  TSysBitmap* Table = nullptr;
  std::optional<std::u16string> Name;
};
// Guards Cache.
std::mutex CacheLock;
TVideoTableCache Cache[2];

}  // namespace

void GETIDENTITYVOL32(TSysBitmap* bitmap) {
  if (!SP_ASSERT(IsVolume32(bitmap), "GetIdentityVol32: 32 x 1024 32-bit bitmap expected")) return;
  for (int32_t row = 0; row < VOLUMEHEIGHT; ++row) {
    uint8_t* p = bitmap->SCANLINE(row);
    // Row 70 lies in slice 70 / 32 = 2 at row 70 % 32 = 6, so blue and green stay constant along a
    // scanline.
    const uint8_t blue = VOLUMEVALUE(row / 32), green = VOLUMEVALUE(row % 32);
    for (int32_t column = 0; column < VOLUMEWIDTH; ++column, p += 4) {
      p[0] = blue;
      p[1] = green;
      p[2] = VOLUMEVALUE(column);
      p[3] = 255;
    }
  }
}

void GETIDENTITYVOLVIDEO(TSysBitmap* bitmap) {
  if (!SP_ASSERT(IsVolume32(bitmap), "GetIdentityVolVideo: 32 x 1024 32-bit bitmap expected"))
    return;
  for (int32_t row = 0; row < VOLUMEHEIGHT; ++row) {
    uint8_t* p = bitmap->SCANLINE(row);
    const double y = VOLUMEVALUE(row / 32) - 16.0, u = VOLUMEVALUE(row % 32) - 128.0;
    // The factor is 255 / 219: it stretches luma 16..235 to 0..255, so Y = 235 gives 219 * 1.16438
    // = 255.
    const double luma = 1.1643835616438356 * y;
    for (int32_t column = 0; column < VOLUMEWIDTH; ++column, p += 4) {
      const double v = VOLUMEVALUE(column) - 128.0;
      // Many YUV triples lie outside RGB: luma 0 with u = -128 would give blue -258.3, which the
      // clamp turns into 0.
      p[0] = ClampByte(luma + 2.018 * u);
      p[1] = ClampByte(luma - 0.813 * v - 0.391 * u);
      p[2] = ClampByte(luma + 1.596 * v);
      p[3] = 255;
    }
  }
}

void GETIDENTITYLIN(TSysBitmap* bitmap) {
  if (!SP_ASSERT(bitmap && bitmap->PIXELSIZE() == 4, "GetIdentityLin: 32-bit bitmap expected"))
    return;
  for (int32_t row = 0; row < bitmap->Height; ++row) {
    uint8_t* p = bitmap->SCANLINE(row);
    for (int32_t i = 0; i < bitmap->Width; ++i, p += 4) {
      // Past column 255 the ramp stays at 255; a bare cast would wrap to 0 at column 256.
      const auto level = static_cast<uint8_t>(std::min(i, 255));
      p[0] = p[1] = p[2] = level;
      p[3] = 255;
    }
  }
}

bool ISEQUALID(const std::optional<std::u16string>& name, TColorProfile* profile) {
  if (!profile) return !name;
  return name && *name == profile->Name;
}

TSysBitmap* GETIDENTITYVIDEOPROFILE(bool rgb, TColorProfile* profile) {
  // Held while the table is built too, so two threads cannot build or replace the same entry at
  // once.
  std::lock_guard hold(CacheLock);
  TVideoTableCache& entry = Cache[rgb ? 0 : 1];
  const bool managed = !DISABLECOLORMANAGEMENT;
  // With colour management off dest is null, so the entry is stored without a name and matches
  // whatever profile is asked for.
  TColorProfile* dest = managed ? (profile ? profile : DEFCOLORPROFILE()) : nullptr;
  if (entry.Table && ISEQUALID(entry.Name, dest)) return entry.Table;
  TSysBitmap* table = ALLOCSYSBITMAP(VOLUMEWIDTH, VOLUMEHEIGHT, PF_BGRA8);
  if (rgb)
    GETIDENTITYVOL32(table);
  else
    GETIDENTITYVOLVIDEO(table);
  // If no transform can be had, the plain table is still cached under dest's name and later calls
  // return it without trying again.
  if (dest)
    if (TColorTransform* transform = GETCOLORTRANSFORM(rgb ? SRGB : YUVSRGB, dest)) {
      transform->APPLYPROFILE(table);
      Free(transform);
    }
  Free(entry.Table);
  entry.Table = table;
  entry.Name = dest ? std::optional<std::u16string>(dest->Name) : std::nullopt;
  return table;
}

// ---------------------------------------------------------------------------------------------
// Colour-grade textures

TCustomColorGradeTexture::TCustomColorGradeTexture(T3DScreen* screen, int32_t kind)
    : TCustomColoringTexture(screen),
      Kind(kind == GRADEKIND_VOLUME ? GRADEKIND_VOLUME : GRADEKIND_LINEAR) {}

void TCustomColorGradeTexture::SETPROFILE(TSysBitmap* table, bool owns) {
  // Passing the current table again changes just the ownership flag; freeing it here would leave
  // Table dangling.
  if (table != Table) {
    if (OwnsTable) Free(Table);
    Table = table;
  }
  OwnsTable = owns;
  // The GPU table is filled from the starting table; the next use makes it again.
  CLEAR3DOBJECTS();
}

// The filter is not compared with the old one, so passing the same pointer again runs it afresh
// over the table. On a screen that is not inited, the work waits for a later GETTEXTURE.
void TCustomColorGradeTexture::SETTRANSFORM(TObjectFilter* filter) {
  Filter = filter;
  CLEAR3DOBJECTS();
  GETTEXTURE();
}

TBaseTexture* TCustomColorGradeTexture::GETTEXTURE() {
  if (Texture || !Screen || !Screen->GETINITED()) return Texture;
  T3DRenderer* renderer = Screen->RENDERER();
  if (Kind == GRADEKIND_VOLUME) {
    // 32 slices of 32 rows, which is the 1024-row bitmap layout seen as a cube.
    Texture = renderer->CREATEVOLUMETEXTURE(VOLUMEWIDTH, 32, 32);
  } else {
    T3DTexture* linear = renderer->CREATETEXTURE(TT_COLOR32, LINTEXSZ.cx, LINTEXSZ.cy, false);
    if (linear) linear->SETFILTERING(TF_LINEAR);
    Texture = linear;
  }
  if (!Texture) return nullptr;
  Texture->OnLost = [this](TObject*) { CLEAR3DOBJECTS(); };
  // Texture must already be set here, because LOCK reaches the GPU object through that member.
  UPDATETEXTURE();
  return Texture;
}

TSysBitmap* TCustomColorGradeTexture::LOCK() {
  // A dynamic_cast of a null Texture yields null, so a missing GPU object falls through to the
  // null return.
  if (auto* volume = dynamic_cast<TVolumeTexture*>(Texture))
    return volume->LOCKBOX(0, {0, 0, 0, VOLUMEWIDTH, 32, 32});
  if (auto* linear = dynamic_cast<T3DTexture*>(Texture))
    if (T3DSurface* surface = linear->GETSURFACE(0)) return surface->LOCK({}, false);
  return nullptr;
}

void TCustomColorGradeTexture::UNLOCK(TSysBitmap* bmp) {
  if (!bmp) return;
  if (auto* volume = dynamic_cast<TVolumeTexture*>(Texture)) {
    volume->UNLOCKBOX(0, bmp);
  } else if (auto* linear = dynamic_cast<T3DTexture*>(Texture)) {
    if (T3DSurface* surface = linear->GETSURFACE(0)) surface->UNLOCK(bmp);
  }
}

void TCustomColorGradeTexture::UPDATETEXTURE() {
  TSysBitmap* bmp = LOCK();
  if (!bmp) return;
  const bool volume = Kind == GRADEKIND_VOLUME;
  // A linear table may have any height from 1 up, since its first row is what gets filtered and
  // repeated below. A volume table must match exactly, otherwise the identity is used.
  const bool tableFits = Table && Table->Width == bmp->Width &&
                         (volume ? Table->Height == bmp->Height : Table->Height >= 1);
  if (tableFits) {
    bmp->ASSIGN(Table);
    // A 24-bit table has no alpha to give.
    for (int32_t y = 0; y < bmp->Height; ++y) {
      uint8_t* p = bmp->SCANLINE(y);
      for (int32_t x = 0; x < bmp->Width; ++x) p[4 * x + 3] = 255;
    }
  } else if (volume) {
    GETIDENTITYVOL32(bmp);
  } else {
    GETIDENTITYLIN(bmp);
  }
  // A volume is filtered as one 32 x 1024 picture, a linear table as a single row.
  if (Filter) Filter->TRANSFORM(bmp, bmp->Width, volume ? bmp->Height : 1);
  // The curves are read in the middle row: every row repeats the first, transformed one.
  if (!volume)
    for (int32_t y = 1; y < bmp->Height; ++y)
      std::memcpy(bmp->SCANLINE(y), bmp->SCANLINE(0), size_t(bmp->Width) * 4);
  UNLOCK(bmp);
}

void TCustomColorGradeTexture::DISPOSE() {
  // The table goes before the base class frees the GPU object; that object holds its own copy of
  // the pixels.
  if (OwnsTable) FreeAndNil(Table);
  Table = nullptr;
  TCustomColoringTexture::DISPOSE();
}

TColorGradeTextureLink::TColorGradeTextureLink(T3DScreen* screen, int32_t kind)
    : Texture(new TCustomColorGradeTexture(screen, kind)) {}

void TColorGradeTextureLink::DISPOSE() {
  FreeAndNil(Texture);
  TColorGradeTexture::DISPOSE();
}

TColorGradeTextureLink* ALLOCCUSTOMCOLORGRADETEXTURE(T3DScreen* screen, int32_t kind) {
  return new TColorGradeTextureLink(screen, kind);
}

TCustomColorGradeTexture* GETCUSTOMGRADETEXTURE(const TColorGradeWrapper* holder) {
  auto* link = holder ? dynamic_cast<TColorGradeTextureLink*>(holder->Texture) : nullptr;
  return link ? link->GRADETEXTURE() : nullptr;
}

namespace ColorGradeGenerator {

void InitUnit() { GETVIDEOGRADEPROFILE = GETIDENTITYVIDEOPROFILE; }

void DoneUnit() {
  // The pointer is cleared just when it still refers to this function, so a replacement installed
  // later survives.
  if (GETVIDEOGRADEPROFILE == GETIDENTITYVIDEOPROFILE) GETVIDEOGRADEPROFILE = nullptr;
  std::lock_guard hold(CacheLock);
  for (TVideoTableCache& entry : Cache) {
    FreeAndNil(entry.Table);
    entry.Name.reset();
  }
}

}  // namespace ColorGradeGenerator

}  // namespace sp
