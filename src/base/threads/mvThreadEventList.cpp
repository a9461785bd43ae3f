/*
 * Carries messages from other threads to one receiver through a locked queue. POST gives the
 * message's only reference to the queue, while SEND keeps a second one so that the semaphore
 * outlives the receiver's release. PROCESSEVENTS performs messages with the lock free, so a
 * handler may queue more, which the same call then reaches. CLOSEQUEUE releases blocked senders
 * and refuses new messages until OPENQUEUE.
 */
#include "base/threads/mvThreadEventList.h"

#include <utility>

namespace sp {

TMessageItem::TMessageItem(uint32_t eventId, TRefObject* data, bool sent)
    : Semaphore(sent ? new TEventMPSemaphore : nullptr), EventId(eventId), Data(data) {}

void TMessageItem::MESSAGEDONE() {
  // Signalled before the release, since Free may end this message and its semaphore.
  if (Semaphore) Semaphore->SETEVENT();
  Free(this);
}

void TMessageItem::DISPOSE() {
  FreeAndNil(Data);
  Semaphore.Reset();
  TRefObject::DISPOSE();
}

TThreadEventList::TThreadEventList() : QueueLock(new TSafeCriticalSection) {}

void TThreadEventList::OPENQUEUE() {
  TCriticalSectionHold hold(*QueueLock);
  Closed = false;
}

bool TThreadEventList::GETCLOSED() const {
  TCriticalSectionHold hold(*QueueLock);
  return Closed;
}

void TThreadEventList::NOTIFY(TNOTIFYTYPE) {}

bool TThreadEventList::Enqueue(TMessageItem* message, TNOTIFYTYPE kind) {
  TCriticalSectionHold hold(*QueueLock);
  if (Closed) return false;
  Queue.push_back(message);
  NOTIFY(kind);
  return true;
}

void TThreadEventList::POST(uint32_t EventId, TRefObject* Data) {
  auto* message = new TMessageItem(EventId, Data, false);
  // Refused by a closed queue: the message and its data go at once.
  if (!Enqueue(message, NT_POSTED)) Free(message);
}

void TThreadEventList::SEND(uint32_t EventId, TRefObject* Data) {
  // Only a shortcut: the queue can close after this test, so Enqueue looks again under the lock.
  if (GETCLOSED()) return;
  TRef<TMessageItem> message(new TMessageItem(EventId, Data, true));
  message->_ADDREF();  // the queue's reference
  if (Enqueue(message.get(), NT_SENT)) {
    message->Semaphore->WAIT();
  } else {
    Free(message.get());
  }
  // The data was only lent to the message.
  message->Data = nullptr;
}

bool TThreadEventList::GETMESSAGE(TMessageItem*& Message) {
  TCriticalSectionHold hold(*QueueLock);
  if (Closed || Queue.empty()) return false;
  Message = Queue.front();
  Queue.pop_front();
  return true;
}

void TThreadEventList::PROCESSEVENTS() {
  TMessageItem* message;
  while (GETMESSAGE(message)) {
    try {
      PERFORM(this, message->EventId, message->Data);
    } catch (...) {
      // A failed message is still complete: its sender must not wait for ever.
      message->MESSAGEDONE();
      // The messages behind the failed one stay queued for the next call.
      throw;
    }
    message->MESSAGEDONE();
  }
}

void TThreadEventList::PERFORM(TRefObject* Sender, uint32_t EventId, TRefObject* Data) {
  bool handled = false;
  if (OnPerform) {
    try {
      OnPerform(this, EventId, Data, handled);
    } catch (...) {
      // The owner's handler failing leaves the event to the registered callbacks.
    }
  }
  if (!handled) TEventList::PERFORM(Sender, EventId, Data);
}

void TThreadEventList::CLOSEQUEUE() {
  std::deque<TMessageItem*> dropped;
  {
    TCriticalSectionHold hold(*QueueLock);
    if (Closed) return;
    Closed = true;
    // Emptied under the lock but released outside it, as releasing Data may run code that comes
    // back to this queue.
    dropped.swap(Queue);
  }
  // All senders wake before the first message is freed, so releasing one message's data holds up
  // none of them.
  for (TMessageItem* message : dropped)
    if (message->Semaphore) message->Semaphore->SETEVENT();
  for (TMessageItem* message : dropped) Free(message);
}

void TThreadEventList::DISPOSE() {
  CLOSEQUEUE();
  TPostEventList::DISPOSE();
}

}  // namespace sp
