// The slide arithmetic behind next, previous and go-to: positions in whole milliseconds on the
// show's time line, computed from the show description. Slide times are doubles that a show may
// put anywhere, so every conversion to a position saturates at the 32-bit range.
//
// Threads: pure functions of a show description, which is read-only once built; any thread.
#pragma once

#include <cstdint>
#include <string>

namespace sp {

class TTesSource;

// The time rounded half to even, saturated to the 32-bit range; 0 for NaN.
int32_t ROUNDPOSITION(double ms);

// True when the show does not repeat and index is one past its last slide.
bool ISLASTSLIDE(const TTesSource* source, int32_t index);
// The start of the slide; 1 ms further when the slide has no incoming transition, so the
// position lies inside the slide and not on the boundary with the one before. A negative index
// counts as 0; 0 without a show.
int32_t GETSLIDEPOSITION(const TTesSource* source, int32_t index);
// The slide that a start position names: beyond the last slide, the last one of a show that
// ends; in a repeating show the same slide of a later pass while that pass lies within the
// 32-bit time line, else of the first pass.
int32_t STARTSLIDEINDEX(const TTesSource* source, int32_t index);
// The first slide whose identifier equals id exactly; -1 when none.
int32_t SLIDEID2INDEX(const TTesSource* source, const std::u16string& id);
// The start of the first slide that starts after position (a paused show lands after that
// slide's transition). A show without slides or of no duration answers position at once: no
// slide would ever start after it.
int32_t GETNEXTSLIDEBEGIN(const TTesSource* source, int32_t position, bool paused);
// The end of the transition into the slide before the one at position; within 500 ms of that
// point it goes one slide further back. Never before 0.
int32_t GETPREVSLIDEAFTEREFFECT(const TTesSource* source, int32_t position);

}  // namespace sp
