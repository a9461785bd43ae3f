// What a slide's first frame draws, drawn once unseen before it: an opaque box and a picture over
// it, small, in a corner of the viewport. A software OpenGL driver compiles its drawing code for
// each new kind of draw the first time it meets it; drawn while the loader still prepares the
// first slide, that compiling is no longer part of the first frame's time.
//
// Threads: the engine thread, inside one frame of its drawer (TDeviceDrawer::DRAWITEM).
#pragma once

#include "base/core/Types.h"
#include "presentation/drawing/mvDrawManager2.h"

namespace sp {

class TFirstDrawWarmUp : public TDrawItem {
 public:
  explicit TFirstDrawWarmUp(TRect viewport) : Viewport(viewport) {}
  void DRAWTO(TDeviceDrawer* drawer) override;
  // Gives back the picture's texture; once the frame is over.
  void UNLOAD(TDeviceDrawer* drawer);

 protected:
  void DISPOSE() override;

 private:
  TRect Viewport;
  TImage* Picture = nullptr;
};

}  // namespace sp
