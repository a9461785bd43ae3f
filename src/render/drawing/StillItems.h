// Whether an item of a transition draws the same picture for the rest of the transition, so that
// the drawer may render it once and compose the kept picture every frame. The answer errs towards
// "no": a slide is still only when every object on it is of a kind known to draw a fixed picture
// (plain pictures, texts without macros, boxes) and nothing on it animates within the span (no key
// frame's change, modifier, sprite animation or appearance falls inside it). Anything else, a
// video, a viewport, a button, a kind this layer does not know, is drawn live every frame.
//
// Threads: the drawing thread, between frames or inside one; reads the slide's tree only.
#pragma once

#include "presentation/drawing/mvDrawManager2.h"

namespace sp {

// True only when the item draws the same picture from its current show time to ms later; false
// for nil, for any item but a plain slide (a kind derived from one, a dialog, is not judged), and
// for a negative span.
bool ITEMSTILLFOR(TDrawItem* item, double ms);

}  // namespace sp
