// Drawing helpers over the frames' draw surface.
//
// Threads: whoever paints on the surface (the main thread).
#pragma once

#include "base/core/Types.h"

namespace sp {

class TDrawSurface;
class TImage;

// A one-pixel frame along the inside of r, tiled with image on a grid anchored at r's top-left
// corner so the pattern runs on around the frame, and clipped to clip. No image, or one without
// pixels, draws nothing.
void DRAWFRAMEBRUSH(TDrawSurface* surface, const TRect& r, const TRect& clip, TImage* image);

}  // namespace sp
