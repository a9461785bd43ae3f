/*
 * Keeps the shared callback and answers each poll, taking an unset one as consent.
 */
#include "imaging/images/LoadCallback.h"

namespace sp {

THook<TLoadCallback> LOADCALLBACK;

bool POLLLOADCALLBACK(TObject* sender) { return !LOADCALLBACK || LOADCALLBACK(sender); }

}  // namespace sp
