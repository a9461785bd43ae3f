#include "base/threads/mvTesThreads.h"

#include <exception>

namespace sp {

TTesThread::TTesThread() : EventList(new TThreadEventList) {
  EventList->OnPerform = [this](TThreadEventList* list, uint32_t id, TRefObject* data,
                                bool& handled) { DOPERFORMEVENT(list, id, data, handled); };
}

bool TTesThread::START() {
  // Set before the thread runs, so that its FINALIZER always has the last word.
  Started.store(true);
  // The answer is EXECUTE's own: a thread quick enough to be done already has cleared Started.
  const bool started = EXECUTE();
  if (!started) Started.store(false);
  return started;
}

void TTesThread::THREADPROC() {
  try {
    INITIALIZER();
  } catch (...) {
    // Nobody will read the queue: every waiting and later sender must return.
    EventList->CLOSEQUEUE();
    throw;
  }
  try {
    while (!GETTERMINATED()) MAINLOOP();
  } catch (const std::exception& e) {
    // A failing pass (memory ran out) ends the loop; the finaliser still runs.
    LOOPFAILED(e.what());
  } catch (...) {
    LOOPFAILED("unknown exception");
  }
  // However the loop ended, nobody reads the queue any more: a waiting or later SEND returns.
  EventList->CLOSEQUEUE();
  try {
    FINALIZER();
  } catch (...) {
  }
}

void TTesThread::LOOPFAILED(const char*) {}

void TTesThread::DOPERFORMEVENT(TThreadEventList*, uint32_t, TRefObject*, bool&) {}

void TTesThread::FINALIZER() { Started.store(false); }

void TTesThread::ABORT() {
  EventList->CLOSEQUEUE();
  TThread::ABORT();
}

void TTesThread::STOP() {
  ABORT();
  WAITTHREADEXIT();
}

}  // namespace sp
