// The opening of a sound output on a thread of its own, waited for only as long as its caller
// chooses: a sound server that keeps its socket and answers nothing (stopped, hung, a stuck
// Bluetooth sink) holds OpenAL Soft's open, and its context's creation, until it answers again.
//
// Threads: one thread makes the opening and alone calls WAIT, ENDED and TAKE; the opening's own
// thread calls the allocator once and touches nothing else. Lock guards Ended, Output and
// Failure. Nothing waits for the opening's thread: once no one holds the opening, an output it
// makes afterwards is let go on that thread.
#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

#include "base/core/SysObj2.h"
#include "media/output/wpMusic3.h"

namespace sp {

class TOutputOpening {
 public:
  using TOpen = std::function<TRef<TMusicPlayer>()>;

  // Starts the opening's thread, which calls `open` once; where no thread can be started, `open`
  // runs here.
  static std::shared_ptr<TOutputOpening> START(TOpen open);

  // Waits up to `ms` for the opening to end; true once it has.
  bool WAIT(double ms);
  bool ENDED() { return WAIT(0); }
  // Once ended: the output made (nil: none could be opened); the first call takes it. A failure
  // of the allocator is raised here, on the caller's thread, as if the caller had opened it.
  TRef<TMusicPlayer> TAKE();

 private:
  void Run(const TOpen& open);

  std::mutex Lock;
  std::condition_variable Changed;
  bool Ended = false;
  TRef<TMusicPlayer> Output;
  std::exception_ptr Failure;
};

}  // namespace sp
