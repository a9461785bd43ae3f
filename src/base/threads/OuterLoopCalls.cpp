/*
 * Defines the hook, set to null at compile time, before dynamic initialisers run.
 */
#include "base/threads/OuterLoopCalls.h"

namespace sp {

constinit THook<TCallAtOuterLoopFunc> CALLATOUTERLOOP = nullptr;

}  // namespace sp
