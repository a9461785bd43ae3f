// Whether the GL driver may be called into: the software driver does not check its allocations
// when it compiles a shader, starts a context or draws; run short of address space, it crashes
// instead of failing. Calls that may compile or allocate in the driver ask first.
#pragma once

#include <cstddef>

namespace sp {

// Address space a shader compile or a frame's drawing may take inside the driver.
inline constexpr size_t kDriverHeadroom = size_t{64} << 20;
// A context takes more: the software renderer starts its threads (a stack each) and its compiler.
// Under 512 MB of address space, 64 MB to spare still ended in a crash inside eglCreateContext.
inline constexpr size_t kContextHeadroom = size_t{256} << 20;

// True when the process may still map that many more bytes (an address-space limit counts every
// mapping); nothing is touched or kept.
bool HASADDRESSSPACEFOR(size_t bytes);

}  // namespace sp
