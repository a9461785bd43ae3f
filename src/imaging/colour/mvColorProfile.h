// Colour spaces by name and ICC data, the transforms between them (which come from a hook: this
// unit does no colour management itself), and single colours converted into a profile through a
// lookup volume made once per profile.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/core/Hooks.h"
#include "base/text/mvUTF8.h"
#include "base/threads/SysLock.h"
#include "imaging/bitmaps/SysBitmap.h"

namespace sp {

class TStream;

class TColorProfile : public TRefObject {
 public:
  TColorProfile(std::u16string name, TBYTEDYNARRAY data)
      : Name(std::move(name)), Data(std::move(data)) {}

  // c looked up in the table by trilinear interpolation; the table must exist.
  TFColor MAPCOLOR(TFColor c) const;

  std::u16string Name;
  TBYTEDYNARRAY Data;
  bool LUTTried = false;
  // Made on the first colour conversion; nil until then or when no transform exists.
  TSysBitmap* LUT = nullptr;

 protected:
  void DISPOSE() override;
};

class TColorTransform : public TRefObject {
 public:
  // Keeps a reference to each profile.
  TColorTransform(TColorProfile* source, TColorProfile* dest);
  // Converts the bitmap's pixels in place from Source to Dest.
  virtual void APPLYPROFILE(TSysBitmap* bitmap) = 0;

  TColorProfile* Source = nullptr;
  TColorProfile* Dest = nullptr;

 protected:
  void DISPOSE() override;
};

// (source, dest) → a new transform or nil. A unit that installs a function keeps the previous
// one and hands it the cases it does not handle. Hook, installed at unit initialisation only
// (base/core/Hooks.h).
using TColorTransformFunc = TColorTransform* (*)(TColorProfile* source, TColorProfile* dest);
extern THook<TColorTransformFunc> COLORTRANSFORMFUNC;

// (stream, name) → a new profile or nil.
using TColorProfileLoadFunc = TColorProfile* (*)(TStream* stream, const std::u16string& name);
struct TColorProfileLoader {
  TColorProfileLoadFunc Func = nullptr;
  std::vector<std::u16string> Extensions;
};
extern std::vector<TColorProfileLoader> COLORPROFILELOADERS;
void REGISTERCOLORPROFILELOADER(TColorProfileLoadFunc func,
                                std::initializer_list<std::u16string> extensions);

// The built-in profiles, from unit start to unit end; users take references of their own.
extern TColorProfile* SRGB;
extern TColorProfile* YUVSRGB;
extern TColorProfile* ADOBERGB;
extern TColorProfile* FUNKYRGB;

// The default profile, or SRGB when none is set. No reference is added.
TColorProfile* DEFCOLORPROFILE();
// Set by a show that asks for no colour management: readers of colours then convert none. Any
// thread; once set it stays set for the process.
extern std::atomic<bool> DISABLECOLORMANAGEMENT;
// Stores profile as the default, taking a reference of its own unless handOver passes the
// caller's.
void SETDEFCOLORPROFILE(TColorProfile* profile, bool handOver);

// Nil for empty data; SRGB (one more reference) when the data names itself sRGB; else a new
// profile.
TColorProfile* COLORPROFILEDATA2COLORPROFILE(std::span<const uint8_t> data,
                                             const std::u16string& name);
TColorProfile* MAKECOLORPROFILE(const std::string& data, const std::u16string& name);

// A nil source becomes SRGB, a nil dest the default profile; true when both differ.
bool CHECKPROFILES(TColorProfile*& source, TColorProfile*& dest);
// Nil when there is no hook or nothing to do; the caller owns the result.
TColorTransform* GETCOLORTRANSFORM(TColorProfile* source, TColorProfile* dest);

// The sRGB colour c expressed in the profile (the default profile when nil); c itself when no
// transform exists. The transform is asked once per profile.
TFColor SRGB2PROFILECOLOR(TColorProfile* profile, TFColor c);

namespace mvColorProfile {
void InitUnit();
void DoneUnit();
}  // namespace mvColorProfile

}  // namespace sp
