/*
 * Keeps the built-in and default colour profiles and converts single colours through a lookup
 * volume cached in each profile. SRGB2PROFILECOLOR has the hooked transform convert an identity
 * volume once, under MAP_LOCK, and MAPCOLOR then interpolates in the result. Profiles and
 * transforms are reference counted, so who owns a pointer matters in every routine that stores or
 * returns one. InitUnit has to run before the lock or the built-in profiles are used.
 */
#include "imaging/colour/mvColorProfile.h"

#include <algorithm>
#include <string_view>

#include "imaging/colour/ColorVolume.h"
#include "imaging/colour/MVCOLORPROFILERES.h"
#include "imaging/pixels/mvPixelFormat.h"

namespace sp {

constinit THook<TColorTransformFunc> COLORTRANSFORMFUNC = nullptr;
std::vector<TColorProfileLoader> COLORPROFILELOADERS;
TColorProfile* SRGB = nullptr;
TColorProfile* YUVSRGB = nullptr;
TColorProfile* ADOBERGB = nullptr;
TColorProfile* FUNKYRGB = nullptr;
std::atomic<bool> DISABLECOLORMANAGEMENT{false};

namespace {

// Holds a reference of its own; nil means that SRGB serves as the default.
TColorProfile* FDEFCOLORPROFILE = nullptr;
// Serialises the building of lookup tables across all profiles.
TSysLock MAP_LOCK;

constexpr std::string_view kSrgbName = "sRGB IEC61966-2.1";

// Fixed-point weighting of two table entries: fraction is 16 bits.
inline int32_t Lerp(int32_t a, int32_t b, int32_t fraction) {
  // Half of 65536 less one is added for rounding, so exact halves go down: from 0 to 1 at fraction
  // 32768 gives 0. The largest sum, 255 × 65536 + 32767, fits in 32 bits.
  return (a * (65536 - fraction) + b * fraction + 32767) >> 16;
}

struct TAxis {
  int32_t Index;
  int32_t Fraction;
};

// Channel value 0..255 as a volume coordinate in 16.16 fixed point (255 lands just below 31).
inline TAxis VolumeAxis(uint8_t v) {
  // 255 × 0x1F1F is 2031585, which is index 30 with fraction 65505. Index + 1 therefore never
  // passes 31, the last lattice entry. A value of 128 gives index 15 and fraction 36736.
  const int32_t coordinate = int32_t(v) * 0x1F1F;
  return {coordinate >> 16, coordinate & 0xFFFF};
}

TColorProfile* NewBuiltIn(const char16_t* name, std::span<const uint8_t> data) {
  return new TColorProfile(name, TBYTEDYNARRAY(data.begin(), data.end()));
}

}  // namespace

// ---- TColorProfile ----------------------------------------------------------------------------

void TColorProfile::DISPOSE() {
  FreeAndNil(LUT);
  TRefObject::DISPOSE();
}

// Blends up to eight lattice entries per channel. Channels 0, 1 and 2 are the blue, green and red
// bytes of a volume pixel.
TFColor TColorProfile::MAPCOLOR(TFColor c) const {
  const TAxis r = VolumeAxis(c.R), g = VolumeAxis(c.G), b = VolumeAxis(c.B);
  auto entry = [this](int32_t ri, int32_t gi, int32_t bi, int32_t channel) {
    return int32_t(LUT->SCANLINE(bi * 32 + gi)[ri * 3 + channel]);
  };
  // Along red within a row, along green between rows of a slice, along blue between slices; a
  // fraction of 0 reads one entry only.
  auto alongRed = [&](int32_t gi, int32_t bi, int32_t ch) {
    const int32_t a = entry(r.Index, gi, bi, ch);
    return r.Fraction ? Lerp(a, entry(r.Index + 1, gi, bi, ch), r.Fraction) : a;
  };
  auto alongGreen = [&](int32_t bi, int32_t ch) {
    const int32_t a = alongRed(g.Index, bi, ch);
    return g.Fraction ? Lerp(a, alongRed(g.Index + 1, bi, ch), g.Fraction) : a;
  };
  auto alongBlue = [&](int32_t ch) {
    const int32_t a = alongGreen(b.Index, ch);
    return uint8_t(b.Fraction ? Lerp(a, alongGreen(b.Index + 1, ch), b.Fraction) : a);
  };
  return {alongBlue(0), alongBlue(1), alongBlue(2)};
}

// ---- TColorTransform --------------------------------------------------------------------------

TColorTransform::TColorTransform(TColorProfile* source, TColorProfile* dest)
    : Source(source), Dest(dest) {
  // These references are given back in DISPOSE, so the profiles outlive the transform's use of
  // them.
  sp::_ADDREF(Source);
  sp::_ADDREF(Dest);
}

void TColorTransform::DISPOSE() {
  FreeAndNil(Source);
  FreeAndNil(Dest);
  TRefObject::DISPOSE();
}

// ---- Unit routines ----------------------------------------------------------------------------

void REGISTERCOLORPROFILELOADER(TColorProfileLoadFunc func,
                                std::initializer_list<std::u16string> extensions) {
  COLORPROFILELOADERS.push_back({func, extensions});
}

TColorProfile* DEFCOLORPROFILE() { return FDEFCOLORPROFILE ? FDEFCOLORPROFILE : SRGB; }

void SETDEFCOLORPROFILE(TColorProfile* profile, bool handOver) {
  // The new reference is taken before the old default is released; otherwise setting the current
  // default again could destroy it.
  if (!handOver) _ADDREF(profile);
  Free(std::exchange(FDEFCOLORPROFILE, profile));
}

TColorProfile* COLORPROFILEDATA2COLORPROFILE(std::span<const uint8_t> data,
                                             const std::u16string& name) {
  if (data.empty()) return nullptr;
  // Only the first 512 bytes are searched, so a name further in yields a separate profile.
  const std::string_view head(reinterpret_cast<const char*>(data.data()),
                              std::min<size_t>(data.size(), 512));
  if (SRGB && head.find(kSrgbName) != std::string_view::npos) {
    _ADDREF(SRGB);
    return SRGB;
  }
  return new TColorProfile(name, TBYTEDYNARRAY(data.begin(), data.end()));
}

// Unlike COLORPROFILEDATA2COLORPROFILE, this makes a new profile for empty data too and does not
// look for the sRGB name.
TColorProfile* MAKECOLORPROFILE(const std::string& data, const std::u16string& name) {
  return new TColorProfile(name, TBYTEDYNARRAY(data.begin(), data.end()));
}

bool CHECKPROFILES(TColorProfile*& source, TColorProfile*& dest) {
  if (!source) source = SRGB;
  if (!dest) dest = DEFCOLORPROFILE();
  // Profiles are compared by pointer, not by content: SRGB and YUVSRGB hold the same data yet
  // count as different. The arguments stay filled in even when the result is false.
  return source && dest && source != dest;
}

TColorTransform* GETCOLORTRANSFORM(TColorProfile* source, TColorProfile* dest) {
  // CHECKPROFILES fills in the local copies, so the hook receives two distinct profiles, neither
  // of them nil.
  if (!COLORTRANSFORMFUNC || !CHECKPROFILES(source, dest)) return nullptr;
  return COLORTRANSFORMFUNC(source, dest);
}

TFColor SRGB2PROFILECOLOR(TColorProfile* profile, TFColor c) {
  if (!profile) profile = DEFCOLORPROFILE();
  if (!profile) return c;
  TColorTransform* transform = nullptr;
  TSysBitmap* lut = nullptr;
  {
    TSysLockHold hold(MAP_LOCK);
    // The flag records the attempt, not its success: a profile without a transform is not asked
    // about again, and a hook installed later has no effect on it.
    if (!profile->LUTTried) {
      transform = GETCOLORTRANSFORM(SRGB, profile);
      if (transform) {
        profile->LUT = ALLOCSYSBITMAP(VOLUMEWIDTH, VOLUMEHEIGHT, PF_BGR8);
        // Each lattice pixel starts as the colour it stands for, so converting the bitmap in place
        // turns it into the table from sRGB to the profile.
        SETIDENTITYVOL24(profile->LUT);
        transform->APPLYPROFILE(profile->LUT);
      }
      profile->LUTTried = true;
    }
    lut = profile->LUT;
  }
  Free(transform);
  // MAPCOLOR runs outside the lock, because a table that has been made is only read from here on.
  // For SRGB itself there is no transform, so c comes back unchanged.
  return lut ? profile->MAPCOLOR(c) : c;
}

namespace mvColorProfile {

void InitUnit() {
  // Comes first because SRGB2PROFILECOLOR takes this lock.
  LOCKINIT(MAP_LOCK);
  SRGB = NewBuiltIn(u"sRGB", SRGB_ICM);
  YUVSRGB = NewBuiltIn(u"YUVsRGB", SRGB_ICM);
  ADOBERGB = NewBuiltIn(u"AdobeRGB", ADOBERGB1998_ICC);
  FUNKYRGB = NewBuiltIn(u"FunkyRGB", FUNKY_ICC);
}

void DoneUnit() {
  // Handing over nil releases the default's reference without adding one, before the built-in
  // profiles are let go.
  SETDEFCOLORPROFILE(nullptr, true);
  FreeAndNil(SRGB);
  FreeAndNil(YUVSRGB);
  FreeAndNil(ADOBERGB);
  FreeAndNil(FUNKYRGB);
  COLORPROFILELOADERS.clear();
}

}  // namespace mvColorProfile

}  // namespace sp
