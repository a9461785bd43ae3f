// A quit that the operating system asked for, seen at once by every thread. The quit signals
// reach the main loop only when it runs; while the main thread is busy reading a large show and
// preparing its slide times, the loop does not run, so those loads poll the request here and stop.
//
// Threads: REQUESTQUIT may be called from a signal handler; the rest from any thread.
#pragma once

#include <thread>

namespace sp {

// Async-signal-safe.
void REQUESTQUIT();
bool QUITREQUESTED();

// Thrown by POLLQUITREQUEST: the load stops and unwinds to whoever armed the polls. On purpose no
// std::exception: the readers turn those into "damaged file" results, and a quit is none.
struct ELoadCancelled {};

// From now on (until called with an empty id) a quit requested while the given thread loads
// cancels the load. Called by the one who catches ELoadCancelled around the load.
void CANCELLOADSATQUITON(std::thread::id thread);
// Called by long loads, on any thread: throws ELoadCancelled when a quit was requested and the
// caller is the thread given to CANCELLOADSATQUITON; otherwise nothing.
void POLLQUITREQUEST();

// Arms the polls of the calling thread for its lifetime: the load in its scope is cancelled by a
// quit. Not nested.
class TLoadCancelledByQuit {
 public:
  TLoadCancelledByQuit() { CANCELLOADSATQUITON(std::this_thread::get_id()); }
  ~TLoadCancelledByQuit() { CANCELLOADSATQUITON({}); }
  TLoadCancelledByQuit(const TLoadCancelledByQuit&) = delete;
  TLoadCancelledByQuit& operator=(const TLoadCancelledByQuit&) = delete;
};

}  // namespace sp
