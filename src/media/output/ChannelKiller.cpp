#include "media/output/ChannelKiller.h"

#include "base/time/WPTIMEUTILS.h"
#include "media/output/MusicClasses.h"

namespace sp {

TChannelKiller::TChannelKiller() : Events(new TThreadEventList), Wake(new TEventMPSemaphore) {
  Events->OnPerform = [this](TThreadEventList*, uint32_t id, TRefObject* data, bool& handled) {
    ONEVENT(id, data);
    handled = true;
  };
  EXECUTE();
  while (!Started.load()) WPTIMEUTILS::SLEEP(1);
}

void TChannelKiller::ADDCHANNEL(TMusicChannel* instance) {
  Events->POST(kAdd, new TAddChannelData(instance));
  Wake->SETEVENT();
}

void TChannelKiller::ONEVENT(uint32_t eventId, TRefObject* data) {
  if (eventId == kQuit) {
    Quit = true;
  } else if (eventId == kAdd) {
    if (auto* add = dynamic_cast<TAddChannelData*>(data)) {
      Pending.push_back(add->Instance);
      Count.store(static_cast<int32_t>(Pending.size()));
    }
  }
}

void TChannelKiller::Kill(TRef<TMusicChannel> instance) {
  // Held until the instance is freed: a channel's disposal takes this lock once its list is
  // empty, and so knows that no instance it had is still being freed when it cuts loose what the
  // killer never took. The channel's own lock is not held meanwhile.
  std::lock_guard<std::mutex> hold(ChannelKiller::OWNERLOCK());
  if (TChannelMusic* owner = instance->Owner) owner->KILLCHANNEL(instance.get());
  instance.Reset();
}

void TChannelKiller::KillEnded() {
  for (size_t i = Pending.size(); i-- > 0;) {
    if (!Pending[i]->ISEND()) continue;
    TRef<TMusicChannel> instance = std::move(Pending[i]);
    Pending.erase(Pending.begin() + static_cast<std::ptrdiff_t>(i));
    Count.store(static_cast<int32_t>(Pending.size()));
    Kill(std::move(instance));
  }
}

void TChannelKiller::THREADPROC() {
  Started.store(true);
  while (true) {
    Events->PROCESSEVENTS();
    if (Quit) break;
    if (Pending.empty()) {
      Wake->WAIT(100);
      Wake->RESETEVENT();
      continue;
    }
    KillEnded();
    WPTIMEUTILS::SLEEP(10);
  }
  SP_ASSERT(Pending.empty(), "TChannelKiller: channels left at quit");
  // Nothing stays behind: what is left is freed as if it had ended.
  while (!Pending.empty()) {
    TRef<TMusicChannel> instance = std::move(Pending.back());
    Pending.pop_back();
    Kill(std::move(instance));
  }
  Count.store(0);
}

void TChannelKiller::DISPOSE() {
  Events->POST(kQuit, nullptr);
  Wake->SETEVENT();
  WAITTHREADEXIT();
  Events->CLOSEQUEUE();
  Events.Reset();
  Wake.Reset();
  TThread::DISPOSE();
}

namespace ChannelKiller {

std::atomic<int32_t> DISPOSALWAITLIMIT{3000};

namespace {
// Guards the creation and the end of the one killer.
std::mutex gKillerLock;
TChannelKiller* gKiller = nullptr;
}  // namespace

std::mutex& OWNERLOCK() {
  static std::mutex lock;
  return lock;
}

void ADDCHANNEL(TMusicChannel* instance) {
  std::lock_guard<std::mutex> hold(gKillerLock);
  if (!gKiller) gKiller = new TChannelKiller();
  gKiller->ADDCHANNEL(instance);
}

int32_t PENDINGCOUNT() {
  std::lock_guard<std::mutex> hold(gKillerLock);
  return gKiller ? gKiller->PendingCount() : 0;
}

void SHUTDOWN() {
  TChannelKiller* killer;
  {
    std::lock_guard<std::mutex> hold(gKillerLock);
    killer = gKiller;
    gKiller = nullptr;
  }
  // Outside the lock: the instances the killer frees wait for their play threads, which may be
  // handing over an instance of their own.
  Free(killer);
}

void InitUnit() {}
void DoneUnit() { SHUTDOWN(); }

}  // namespace ChannelKiller
}  // namespace sp
