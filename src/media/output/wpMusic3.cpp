/*
 * Defines the hook that makes the output player, empty at start.
 */
#include "media/output/wpMusic3.h"

namespace sp::wpMusic3 {
THook<TMusicAlloc> MUSICALLOC = nullptr;
}  // namespace sp::wpMusic3
