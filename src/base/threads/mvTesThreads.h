// The worker-thread base: a thread with its own message queue that runs INITIALIZER, then MAINLOOP
// until it is told to stop, then FINALIZER.
#pragma once

#include <atomic>

#include "base/threads/mvThreadEventList.h"
#include "base/threads/wpThreads2.h"

namespace sp {

class TTesThread : public TThread {
 public:
  TTesThread();
  virtual bool START();
  // Closes the queue (waking every blocked sender), then asks the loop to end.
  void ABORT() override;
  // ABORT, then waits for the thread's end.
  virtual void STOP();
  TThreadEventList* GETEVENTLIST() const { return EventList.get(); }
  bool GETSTARTED() const { return Started.load(); }

 protected:
  void THREADPROC() override;
  // The queue's handler: set Handled for the messages this thread takes care of itself.
  virtual void DOPERFORMEVENT(TThreadEventList* List, uint32_t EventId, TRefObject* Data,
                              bool& Handled);
  virtual void INITIALIZER() {}
  virtual void FINALIZER();
  // One pass: handle the queue (PROCESSEVENTS), do one step of work, sleep. Once the loop has
  // ended (stopped, or on an exception) the queue is closed before FINALIZER runs.
  virtual void MAINLOOP() = 0;
  // Called on the thread when a pass raised and so ended the loop, before FINALIZER: a thread
  // whose work others wait for tells them here.
  virtual void LOOPFAILED(const char* what);

 private:
  TRef<TThreadEventList> EventList;
  std::atomic<bool> Started{false};
};

}  // namespace sp
