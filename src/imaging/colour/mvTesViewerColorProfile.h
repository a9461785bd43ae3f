// The player's colour transform: for each source profile, a lookup image that the show carries
// ("ColorSpaceExe_" + profile name + "].MVGFX"), holding differences from the identity volume.
#pragma once

#include <atomic>
#include <string>

#include "base/core/Hooks.h"
#include "base/streams/mvStream.h"
#include "imaging/colour/mvColorProfile.h"

namespace sp {

// What the transform needs of the open show, given by the presentation layer.
class TColorSpaceShow {
 public:
  // The show carries colour-space lookup images.
  virtual bool HASCOLORSPACES() = 0;
  // A new stream over the show's file of that name (the caller frees it), or nil.
  virtual TStream* GETSTREAM(const std::u16string& name) = 0;

 protected:
  ~TColorSpaceShow() = default;
};

// The open show, or nil when none is open. Hook, filled by the presentation layer's
// initialisation (base/core/Hooks.h).
using TCurrentShowFunc = TColorSpaceShow* (*)();
extern THook<TCurrentShowFunc> CURRENTSHOW;
// True hands every request to the transform installed before this one.
extern std::atomic<bool> DISABLEEMBEDEDCOLORPROFILES;

class TTesViewerColorTransform : public TColorTransform {
 public:
  TTesViewerColorTransform(TColorProfile* source, TColorProfile* dest, TSysBitmap* table);
  // Copies the table into the bitmap: right for the identity volume, which is all it is given.
  void APPLYPROFILE(TSysBitmap* bitmap) override;

  // PF_BGR8, 32 × 1024, owned.
  TSysBitmap* Table = nullptr;

 protected:
  void DISPOSE() override;
};

TColorTransform* TESVIEWERGETCOLORTRANSFORM(TColorProfile* source, TColorProfile* dest);

namespace mvTesViewerColorProfile {
void InitUnit();
void DoneUnit();
}  // namespace mvTesViewerColorProfile

}  // namespace sp
