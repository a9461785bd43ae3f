// A queue of requests for text pictures worked through on a thread of the producer's own: a
// newer request for the same picture replaces a waiting one, a receiver that goes away is
// forgotten, and closing gives up within half a second.
// Threads: NEEDBITMAP, FORGETRECEIVER and CLOSE may be called from any thread; the work routine
// runs on the producer's thread without the monitor. The monitor guards the task list, the
// index of the first waiting task and the closed flag.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "base/containers/mvLists.h"
#include "base/core/Types.h"
#include "base/threads/mvMonitors.h"

namespace sp {

class TImageTask : public TRefObject {
 public:
  static constexpr uint8_t STATE_CANCELLED = 2;

  // Takes the caller's reference to the receiver.
  TImageTask(TSize size, int32_t parameter, TRefObject* receiver, std::u16string identifier,
             uint8_t flag);

  TRefObject* Receiver = nullptr;
  const std::u16string Identifier;
  const int32_t Width;
  const int32_t Height;
  const int32_t Parameter;
  const uint8_t Flag;
  // Set to STATE_CANCELLED under the producer's monitor while the task is worked on; read by the
  // work routine without it.
  std::atomic<uint8_t> State{0};

 protected:
  void DISPOSE() override;
};

class TAsynTextProducer : public TActiveMonitor {
 public:
  // Makes the picture of a task and hands it to the task's receiver; a task whose state turns
  // to cancelled meanwhile should be dropped.
  using TTaskProc = std::function<void(TImageTask* task)>;

  // With a work routine the producer's thread starts at once; without one the tasks only queue.
  explicit TAsynTextProducer(TTaskProc work = {});

  // Queues a request; the receiver is the task's from now on (freed at once when closed).
  void NEEDBITMAP(TSize size, int32_t parameter, TRefObject* receiver,
                  const std::u16string& identifier, uint8_t flag);
  // Cancels the tasks with that identifier being worked on and frees the waiting one.
  void FORGETRECEIVER(const std::u16string& identifier);
  // Stops the thread, waiting for it at most 500 ms, and frees every task it is not working on.
  // The owner calls it before letting the producer go.
  void CLOSE();
  // Index of the waiting task with exactly this identifier, or -1; the monitor must be held.
  int32_t FINDWAITING(const std::u16string& identifier) const;

  // For inspection, under the monitor.
  int32_t TaskCount();
  int32_t WaitingCount();
  bool IsClosed();

 protected:
  void DISPOSE() override;

 private:
  void Work();
  TImageTask* Task(int32_t i) const { return static_cast<TImageTask*>(Tasks->GETITEMS(i)); }

  TList* Tasks;
  // Tasks before it are being worked on.
  int32_t FirstWaiting = 0;
  bool Closed = false;
  TTaskProc WorkProc;
};

}  // namespace sp
