// A quit that the operating system asked for, seen at once by every thread. The quit signals
// reach the main loop only when it runs; while the main thread is busy reading a large show and
// preparing its slide times, the loop does not run, so those loads poll the request here.
//
// Threads: REQUESTQUIT may be called from a signal handler; the rest from any thread.
#pragma once

#include <thread>

namespace sp {

// Async-signal-safe.
void REQUESTQUIT();
bool QUITREQUESTED();

// From now on a quit requested while the calling thread polls ends the program at once: the log
// gets its epilog and the process ends with status 0. Called by the program entry on the main
// thread; nothing of the program is freed, so this is for loads that cannot unwind themselves.
void ENDATQUITREQUESTON(std::thread::id thread);
// Called by long loads, on any thread: ends the program when a quit was requested and the caller
// is the thread given to ENDATQUITREQUESTON; otherwise nothing.
void POLLQUITREQUEST();

}  // namespace sp
