// Room in the address space before a call into the GL driver. Mesa's software driver does not
// check its own allocations: run out of address space, it aborts the process instead of failing.
// That can only happen under an address-space limit (ulimit -v), which the base units read once
// at start-up; without one nothing is probed and every call goes ahead. Under one, the calls
// that allocate inside the driver ask first, each for the room it may take there:
//   - making a context (eglCreateContext starts the driver's threads, a stack each, and its
//     compiler): kContextHeadroom, or the renderer is not made;
//   - a frame (its clears and draws build the driver's scene): kDriverHeadroom, or the frame is
//     skipped and the window keeps its last picture (a screen that skips every frame for a while
//     gives up: T3DScreen::GETRENDERERFAILED);
//   - compiling a shader: kDriverHeadroom, or the shader is not made;
//   - a preload's draw, which may compile the driver's own programs: kDriverHeadroom, or the
//     texture is uploaded when it is first drawn instead.
// A probe is a hint, not a reservation: another thread may take the room between the probe and
// the call, so the room asked for is well above what one call takes.
//
// Threads: any thread may probe; HEADROOMPROBE is a hook (base/core/Hooks.h).
#pragma once

#include <cstddef>

#include "base/core/Hooks.h"

namespace sp {

inline constexpr size_t kDriverHeadroom = size_t{64} << 20;
// The driver's threads and compiler together: under a 512 MB limit, 64 MB to spare is not enough
// for eglCreateContext.
inline constexpr size_t kContextHeadroom = size_t{256} << 20;

// True when the process may still map that many more bytes (an address-space limit counts every
// mapping), and always without a limit; nothing is touched or kept.
bool HASADDRESSSPACEFOR(size_t bytes);

// Answers in place of the probe above when set: tests make the driver short of memory with it,
// without a limit on the whole test process. Empty in the player.
using THeadroomProbe = bool (*)(size_t bytes);
extern THook<THeadroomProbe> HEADROOMPROBE;

}  // namespace sp
