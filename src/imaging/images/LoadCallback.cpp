#include "imaging/images/LoadCallback.h"

namespace sp {

TLoadCallback LOADCALLBACK;

bool POLLLOADCALLBACK(TObject* sender) { return !LOADCALLBACK || LOADCALLBACK(sender); }

}  // namespace sp
