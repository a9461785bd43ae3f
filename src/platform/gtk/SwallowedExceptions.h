// Nothing may unwind through GLib's and GTK's C frames: callbacks catch everything at their edge
// and write what they caught to the log. Any thread.
#pragma once

namespace sp {

// Call from inside a catch block: logs "<Owner>: exception swallowed in <Where>" and, for a
// standard exception, its text.
void LOGSWALLOWEDEXCEPTION(const char* Owner, const char* Where);

}  // namespace sp
