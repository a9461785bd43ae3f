/*
 * Answers false at once, neither reading nor changing the caller's path.
 */
#include "platform/gatekeeper/MACGATEKEEPER.h"

namespace sp::MACGATEKEEPER {
bool ISTRANSLOCATED(std::u16string& /*path*/) { return false; }
}  // namespace sp::MACGATEKEEPER
