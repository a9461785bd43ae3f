// Hooks through which a frame form asks the platform for a progress display, a window
// transparency and a window image, and the three form-style objects. Until a platform replaces
// them the hooks answer False, which callers take as "not supported".
//
// Threads: main thread only; the hooks are set during unit initialisation (base/core/Hooks.h).
#pragma once

#include <cstdint>

#include "base/core/Hooks.h"
#include "base/core/SysObj2.h"

namespace sp {

class TImage;
// A top-level form drawn with frame controls; no such form exists yet, only its hooks do.
class TFrameForm;
using TProgressStyle = int32_t;

using TSetFormProgressFunc = bool (*)(TFrameForm* form, TProgressStyle style, float value);
using TSetFormTransparencyFunc = bool (*)(TFrameForm* form, int32_t value);
using TSetFormImageFunc = bool (*)(TFrameForm* form, TImage* image);

extern THook<TSetFormProgressFunc> SETFORMPROGRESS;
extern THook<TSetFormTransparencyFunc> SETFORMTRANSPARENCY;
extern THook<TSetFormImageFunc> SETFORMIMAGE;

// A style of frame form; a plain marker object until frame forms exist.
class TFrameFormStyle : public TObject {};

extern TFrameFormStyle* FORMSTYLENONE;
extern TFrameFormStyle* FORMSTYLEPOPUP;
extern TFrameFormStyle* FORMSTYLEHINT;

namespace MVFRAMEFORMS {
// Sets the hooks to their defaults and makes the form styles.
void InitUnit();
// Empties the hooks, frees the form styles and sets them to nil.
void DoneUnit();
}  // namespace MVFRAMEFORMS

}  // namespace sp
