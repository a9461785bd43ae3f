// The tables of colour grading: identity tables of the volume and linear layouts, the video
// identity that turns video-range YUV into RGB, their colour-managed variants for a profile, and
// TCustomColorGradeTexture, the screen-bound texture that holds one table after an object colour
// filter has transformed it. The volume layout is ColorVolume's 32 x 1024 cube: slice = blue (or
// Y), row in the slice = green (or U), column = red (or V).
//
// Threads: the textures are made, filled and drawn on the engine thread (the slide layer's
// holders ask for them there). GETIDENTITYVIDEOPROFILE may be called from any thread; its cache is
// guarded by the unit's lock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "imaging/bitmaps/SysBitmap.h"
#include "imaging/colour/ColorVolume.h"
#include "presentation/drawing/ColorGradeTexture.h"
#include "render/screen/Dev3DApp2.h"

namespace sp {

class TColorGradeWrapper;
class TColorProfile;
class TObjectFilter;

// The linear table: 256 entries wide, in rows that all hold the same ramp.
inline constexpr TSize LINTEXSZ{256, 16};
inline constexpr int32_t GRADEKIND_VOLUME = 1;
inline constexpr int32_t GRADEKIND_LINEAR = 2;

// A 24-bit (PF_BGR8) volume bitmap filled with the identity.
inline void GETIDENTITYVOL24(TSysBitmap* bitmap) { SETIDENTITYVOL24(bitmap); }
// A 32-bit (PF_BGRA8) volume bitmap filled with the identity, alpha 255.
void GETIDENTITYVOL32(TSysBitmap* bitmap);
// A 32-bit volume bitmap filled with video-range YUV to RGB: slice Y, row U, column V.
void GETIDENTITYVOLVIDEO(TSysBitmap* bitmap);
// A 32-bit bitmap whose every row holds the ramp (i, i, i, 255), i = 0 .. width - 1.
void GETIDENTITYLIN(TSysBitmap* bitmap);

// The identity volume (rgb) or the video volume, run through the colour transform from "sRGB" or
// "YUVsRGB" to profile (the default profile when nil) unless colour management is off. Each kind
// is cached for the profile name it was made for; a request for another profile replaces it. The
// cache owns the table: a caller that keeps it takes a reference of its own.
TSysBitmap* GETIDENTITYVIDEOPROFILE(bool rgb, TColorProfile* profile);
// True when the profile's name equals name, or both are absent.
bool ISEQUALID(const std::optional<std::u16string>& name, TColorProfile* profile);

class TCustomColorGradeTexture : public TCustomColoringTexture {
 public:
  // Kind 1 is a volume; any other kind is linear.
  TCustomColorGradeTexture(T3DScreen* screen, int32_t kind);

  // The table the filter starts from (nil: the identity); with owns the texture frees it.
  void SETPROFILE(TSysBitmap* table, bool owns);
  // The chain (not owned, nil for none) that transforms the table.
  void SETTRANSFORM(TObjectFilter* filter);
  int32_t GETKIND() const { return Kind; }

  // Made when missing and the screen is inited, filled at once; nil otherwise.
  TBaseTexture* GETTEXTURE() override;
  // The table's bitmap (the volume's whole box, or level 0 of the linear texture); nil when the
  // GPU object is missing. UNLOCK uploads what was written.
  TSysBitmap* LOCK();
  void UNLOCK(TSysBitmap* bmp);
  // Fills the table from the starting table or the identity and lets the filter transform it.
  void UPDATETEXTURE();

  TSysBitmap* TABLE() const { return Table; }
  TObjectFilter* FILTER() const { return Filter; }

 protected:
  void DISPOSE() override;

 private:
  bool OwnsTable = false;
  TSysBitmap* Table = nullptr;
  int32_t Kind;
  TObjectFilter* Filter = nullptr;
};

// What the slide layer's colour-grade holders hold: a handle on one screen-bound texture. Two
// reference-counted bases cannot share one object, so the handle owns the texture.
class TColorGradeTextureLink : public TColorGradeTexture {
 public:
  TColorGradeTextureLink(T3DScreen* screen, int32_t kind);
  void SETPROFILE(TSysBitmap* table, bool owns) override { Texture->SETPROFILE(table, owns); }
  void SETTRANSFORM(TObjectFilter* filter) override { Texture->SETTRANSFORM(filter); }
  TCustomColorGradeTexture* GRADETEXTURE() const { return Texture; }

 protected:
  void DISPOSE() override;

 private:
  TCustomColorGradeTexture* Texture;
};

// A new texture of the kind for the screen, as the slide layer's holders get it.
TColorGradeTextureLink* ALLOCCUSTOMCOLORGRADETEXTURE(T3DScreen* screen, int32_t kind);
// The texture a holder made through this layer; nil for none or another layer's.
TCustomColorGradeTexture* GETCUSTOMGRADETEXTURE(const TColorGradeWrapper* holder);

namespace ColorGradeGenerator {
void InitUnit();
// Frees the cached video tables.
void DoneUnit();
}  // namespace ColorGradeGenerator

}  // namespace sp
