// Per-object multicast events: an owner keeps one TEvents map from event ids to handler objects;
// a handler may be bound to many ids of many owners and unbinds itself everywhere when it goes.
// Dispatch tolerates binding and unbinding while an event is dispatched, nested dispatches too.
#pragma once

#include <cstdint>
#include <vector>

#include "base/core/SysObj2.h"

namespace sp {

class TEvents;
class TEventHandler;

// One binding of a map, linked in its bucket chain and in its handler's list of bindings.
struct TEVENTITEM {
  int32_t EventId;
  int32_t MapId;
  TEventHandler* Handler;
  int32_t NextIndex;
  int32_t PrevIndex;
  TEvents* OlderEvents;
  int32_t OlderIndex;
  TEvents* NewerEvents;
  int32_t NewerIndex;
};

class TEvents : public TRefObject {
public:
  static constexpr int32_t FREEMARK = static_cast<int32_t>(0x80000001);

  TEvents(TRefObject* Owner, int32_t BucketCount);

  void ADD(int32_t EventId, TEventHandler* Handler) { ADDMAP(EventId, EventId, Handler); }
  void REGEVENTHANDLER(int32_t EventId, TEventHandler* Handler) { ADDMAP(EventId, EventId, Handler); }
  void ADDMAP(int32_t EventId, int32_t MapId, TEventHandler* Handler);
  // Unbinds the handler's first binding for the id; false when there is none.
  bool REMOVE(int32_t EventId, TEventHandler* Handler);
  bool UNREGEVENTHANDLER(int32_t EventId, TEventHandler* Handler) {
    return REMOVE(EventId, Handler);
  }
  bool ISEVENTASSIGNED(int32_t EventId);
  // Calls every handler bound to the id, newest binding first; answers ISEVENTASSIGNED.
  bool PERFORM(int32_t EventId, TRefObject* Param);
  // The first entry with the id in the chain from Index (after it when SkipFirst); -1 for none.
  int32_t FINDNEXTEVENT(int32_t Index, int32_t EventId, bool SkipFirst) const;
  size_t ItemCapacity() const { return Items.size(); }

protected:
  void DISPOSE() override;
  // Called after every binding and unbinding.
  virtual void DOCHANGE() {}

private:
  friend class TEventHandler;
  int32_t ALLOCITEM();
  uint32_t BucketOf(int32_t EventId) const;
  void UNBIND(int32_t Index, bool Notify);
  void UnlinkFromChain(int32_t Index);
  void UnlinkFromHandler(int32_t Index);

  TRefObject* Owner;
  std::vector<TEVENTITEM> Items;
  int32_t FreeIndex = 0;
  std::vector<int32_t> Buckets;  // entry index + 1; 0 for an empty chain
  uint32_t BucketCount;
  int32_t Cursor = 0;  // entry index + 1 of the next entry the running dispatch visits
  int32_t LookupId = 0;
  int32_t LookupFirst = 0;
};

class TEventHandler : public TRefObject {
public:
  virtual void EVENTPROC(TRefObject* Sender, int32_t EventId, TRefObject* Param) {
    (void)Sender, (void)EventId, (void)Param;
  }

protected:
  // Unbinds every binding, newest first.
  void DISPOSE() override;

private:
  friend class TEvents;
  TEvents* HeadEvents = nullptr;
  int32_t HeadIndex = -1;
};

}  // namespace sp
