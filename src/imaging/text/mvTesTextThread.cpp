#include "imaging/text/mvTesTextThread.h"

#include <utility>
#include <vector>

#include "base/threads/SysLock.h"

namespace sp {

namespace {

constexpr uint32_t kCloseWaitMs = 500;
constexpr int32_t kCloseWaitStepMs = 5;

// Frees tasks taken out of the list once the monitor is released: a receiver's clean-up may take
// its own locks.
void FreeTasks(const std::vector<TImageTask*>& tasks) {
  for (TImageTask* task : tasks) Free(task);
}

}  // namespace

TImageTask::TImageTask(TSize size, int32_t parameter, TRefObject* receiver,
                       std::u16string identifier, uint8_t flag)
    : Receiver(receiver),
      Identifier(std::move(identifier)),
      Width(size.cx),
      Height(size.cy),
      Parameter(parameter),
      Flag(flag) {}

void TImageTask::DISPOSE() {
  FreeAndNil(Receiver);
  TRefObject::DISPOSE();
}

TAsynTextProducer::TAsynTextProducer(TTaskProc work) : Tasks(new TList), WorkProc(std::move(work)) {
  if (WorkProc) STARTACTIVITY([this] { Work(); }, false);
}

int32_t TAsynTextProducer::FINDWAITING(const std::u16string& identifier) const {
  for (int32_t i = FirstWaiting; i < Tasks->GetCount(); ++i)
    if (Task(i)->Identifier == identifier) return i;
  return -1;
}

void TAsynTextProducer::NEEDBITMAP(TSize size, int32_t parameter, TRefObject* receiver,
                                   const std::u16string& identifier, uint8_t flag) {
  auto* task = new TImageTask(size, parameter, receiver, identifier, flag);
  TImageTask* replaced = nullptr;
  LOCK();
  if (Closed) {
    replaced = task;
  } else {
    const int32_t i = FINDWAITING(identifier);
    if (i >= 0) replaced = static_cast<TImageTask*>(Tasks->EXTRACT(i));
    Tasks->ADD(task);
  }
  UNLOCK();
  Free(replaced);
}

void TAsynTextProducer::FORGETRECEIVER(const std::u16string& identifier) {
  TImageTask* waiting = nullptr;
  LOCK();
  if (!Closed && Tasks->GetCount() > 0) {
    for (int32_t i = 0; i < FirstWaiting; ++i)
      if (Task(i)->Identifier == identifier) Task(i)->State.store(TImageTask::STATE_CANCELLED);
    const int32_t i = FINDWAITING(identifier);
    if (i >= 0) waiting = static_cast<TImageTask*>(Tasks->EXTRACT(i));
  }
  UNLOCK();
  Free(waiting);
}

void TAsynTextProducer::CLOSE() {
  std::vector<TImageTask*> freed;
  LOCK();
  ABORT();
  // The thread needs the monitor to see the abort and to finish: wait without holding it.
  const uint32_t start = SysLock::TIMEGETTIME();
  while (GETSTATE() == STATE_RUNNING &&
         SysLock::ElapsedMilliseconds(start, SysLock::TIMEGETTIME()) < kCloseWaitMs)
    AWAITEX(kCloseWaitStepMs);
  Closed = true;
  // A task still being worked on stays with the thread, which frees it when its routine returns.
  for (int32_t i = 0; i < FirstWaiting; ++i) Task(i)->State.store(TImageTask::STATE_CANCELLED);
  for (int32_t i = FirstWaiting; i < Tasks->GetCount(); ++i) freed.push_back(Task(i));
  Tasks->SETCOUNT(FirstWaiting);
  UNLOCK();
  FreeTasks(freed);
}

void TAsynTextProducer::Work() {
  LOCK();
  while (!GETABORTED()) {
    if (FirstWaiting >= Tasks->GetCount()) {
      AWAIT();
      continue;
    }
    TImageTask* task = Task(FirstWaiting++);
    UNLOCK();
    if (task->State.load() != TImageTask::STATE_CANCELLED) {
      try {
        WorkProc(task);
      } catch (...) {
        // One picture that fails does not stop the queue.
      }
    }
    LOCK();
    Tasks->DELETE(Tasks->INDEXOF(task));
    --FirstWaiting;
    UNLOCK();
    Free(task);
    LOCK();
  }
  UNLOCK();
}

int32_t TAsynTextProducer::TaskCount() {
  LOCK();
  const int32_t n = Tasks->GetCount();
  UNLOCK();
  return n;
}

int32_t TAsynTextProducer::WaitingCount() {
  LOCK();
  const int32_t n = Tasks->GetCount() - FirstWaiting;
  UNLOCK();
  return n;
}

bool TAsynTextProducer::IsClosed() {
  LOCK();
  const bool closed = Closed;
  UNLOCK();
  return closed;
}

void TAsynTextProducer::DISPOSE() {
  // Only reached once the thread has let go of its reference: nothing works on the tasks now.
  for (int32_t i = 0; i < Tasks->GetCount(); ++i) Free(Task(i));
  FreeAndNil(Tasks);
  TActiveMonitor::DISPOSE();
}

}  // namespace sp
