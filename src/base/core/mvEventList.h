// A registry from 32-bit event ids to chains of callbacks. Performing an event calls every
// callback of its id outside the registry's lock, so callbacks may register and unregister while
// an event is being performed.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "base/threads/wpThreads2.h"

namespace sp {

// A method (object and code) taking (Sender, EventId, Data). Two callbacks are the same when both
// their object and their code are.
struct TEVENTCALLBACK {
  using TCode = void (*)(void* Object, TRefObject* Sender, uint32_t EventId, TRefObject* Data);
  void* Object = nullptr;
  TCode Code = nullptr;

  explicit operator bool() const { return Code != nullptr; }
  bool operator==(const TEVENTCALLBACK&) const = default;
  void operator()(TRefObject* Sender, uint32_t EventId, TRefObject* Data) const {
    Code(Object, Sender, EventId, Data);
  }
};

// The callback of Method on object: EventCallback<&TPlayer::OnStop>(player).
template <auto Method, class T>
TEVENTCALLBACK EventCallback(T* object) {
  return {object, [](void* o, TRefObject* sender, uint32_t id, TRefObject* data) {
            (static_cast<T*>(o)->*Method)(sender, id, data);
          }};
}

class TCustomEventList : public TRefObject {
public:
  virtual uint32_t REGITEREVENTID() = 0;
  virtual void REGISTEREVENT(uint32_t EventId, TEVENTCALLBACK Callback) = 0;
  virtual void UNREGISTEREVENT(uint32_t EventId, TEVENTCALLBACK Callback) = 0;
  virtual void PERFORM(TRefObject* Sender, uint32_t EventId, TRefObject* Data) = 0;
};

// One registration; the chain holds one reference, a perform in progress one more.
class TEventListItem : public TRefObject {
public:
  TEventListItem(uint32_t eventId, TEVENTCALLBACK callback)
      : EventId(eventId), Callback(callback) {}
  TEventListItem* Next = nullptr;
  uint32_t EventId;
  TEVENTCALLBACK Callback;
  // Set under the registry's lock when the item leaves its chain; a pinned item is then skipped.
  std::atomic<bool> Unlinked{false};
};

class TEventList : public TCustomEventList {
public:
  TEventList() : TEventList(16, 0) {}
  // The bucket count is clamped to 1..4096; new ids count on from FirstId.
  TEventList(int32_t BucketCount, int32_t FirstId);

  uint32_t REGITEREVENTID() override;
  // New registrations go to the head of their chain.
  void REGISTEREVENT(uint32_t EventId, TEVENTCALLBACK Callback) override;
  void UNREGISTEREVENT(uint32_t EventId, TEVENTCALLBACK Callback) override;
  void REGISTEREVENTS(const std::vector<uint32_t>& Ids, TEVENTCALLBACK Callback);
  void UNREGISTEREVENTS(const std::vector<uint32_t>& Ids, TEVENTCALLBACK Callback);
  // Calls the callbacks of the id, oldest registration first.
  void PERFORM(TRefObject* Sender, uint32_t EventId, TRefObject* Data) override;
  virtual void CLEAR();
  uint32_t GETBUCKETCOUNT() const { return BucketCount; }

protected:
  void DISPOSE() override;
  // Chain heads; the caller holds Lock.
  virtual TEventListItem* GETEVENTROOT(uint32_t EventId) const;
  virtual void SETEVENTROOT(uint32_t EventId, TEventListItem* Item);

private:
  std::vector<TEventListItem*> Buckets;
  TRef<TCriticalSection> Lock;
  uint32_t BucketCount;
  TRef<TInterlockedCounter> IdCounter;
};

}  // namespace sp
