// Thread message queues: any thread posts (returns at once) or sends (waits until the message ran)
// an event id with one data object; the receiving thread performs them in its own loop.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>

#include "base/core/mvEventList.h"

namespace sp {

// A registry that also delivers events to its receiver.
class TPostEventList : public TEventList {
public:
  TPostEventList() : TEventList(4096, 0) {}
  // Hands the caller's reference to Data over to the message.
  virtual void POST(uint32_t EventId, TRefObject* Data) = 0;
  // Returns once the receiver has performed the message; Data stays the caller's.
  virtual void SEND(uint32_t EventId, TRefObject* Data) = 0;
};

// One queued message. Releasing it releases its Data (a sender clears Data first).
class TMessageItem : public TRefObject {
public:
  TMessageItem(uint32_t eventId, TRefObject* data, bool sent);
  // Wakes the sender, if any, and drops the receiver's reference.
  void MESSAGEDONE();

  TRef<TEventMPSemaphore> Semaphore;
  uint32_t EventId;
  TRefObject* Data;

protected:
  void DISPOSE() override;
};

enum TNOTIFYTYPE : uint8_t { NT_POSTED = 0, NT_SENT = 1 };

class TThreadEventList : public TPostEventList {
public:
  using TOnPerform =
      std::function<void(TThreadEventList* List, uint32_t EventId, TRefObject* Data, bool& Handled)>;

  TThreadEventList();

  void OPENQUEUE();
  bool GETCLOSED() const;
  // Wakes every waiting sender and drops every queued message unperformed.
  void CLOSEQUEUE();
  void POST(uint32_t EventId, TRefObject* Data) override;
  void SEND(uint32_t EventId, TRefObject* Data) override;
  // Takes the oldest message; false when the queue is closed or empty.
  bool GETMESSAGE(TMessageItem*& Message);
  // Performs the queued messages in order, on the receiving thread.
  void PROCESSEVENTS();
  // The owner's handler first; the registered callbacks run when it leaves Handled false.
  void PERFORM(TRefObject* Sender, uint32_t EventId, TRefObject* Data) override;

  TOnPerform OnPerform;

protected:
  void DISPOSE() override;
  // Called with the queue locked after a message was queued; receivers that sleep wake here.
  virtual void NOTIFY(TNOTIFYTYPE Kind);

private:
  // Queues the message, or answers false when the queue has been closed.
  bool Enqueue(TMessageItem* message, TNOTIFYTYPE kind);

  std::deque<TMessageItem*> Queue;  // oldest first
  bool Closed = false;
  TRef<TSafeCriticalSection> QueueLock;
};

}  // namespace sp
