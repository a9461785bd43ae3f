// The one background thread that frees sound instances once their last queued sample has been
// heard (at once where their output went away: nothing queued there will be), and tells their
// channels.
//
// Threads: ADDCHANNEL from any thread (the play threads hand instances over); the killer's own
// thread handles its queue and Pending. OWNERLOCK guards every instance's Owner link: the killer
// holds it while it calls a channel and frees the instance, a channel's disposal while it cuts
// its instances loose, after which none of them is still being freed.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "base/threads/mvThreadEventList.h"
#include "base/threads/wpThreads2.h"
#include "media/output/MusicChannel.h"

namespace sp {

// Carries one instance to the killer.
class TAddChannelData : public TRefObject {
public:
  explicit TAddChannelData(TMusicChannel* instance) : Instance(TRef<TMusicChannel>::Share(instance)) {}
  TRef<TMusicChannel> Instance;
};

class TChannelKiller : public TThread {
public:
  static constexpr uint32_t kQuit = 0x401;
  static constexpr uint32_t kAdd = 0x402;

  // Starts the thread and waits until it runs.
  TChannelKiller();
  void ADDCHANNEL(TMusicChannel* instance);
  int32_t PendingCount() const { return Count.load(); }

protected:
  void THREADPROC() override;
  // Posts the quit message and waits for the thread: its loop wakes at least every 100 ms.
  void DISPOSE() override;

private:
  void ONEVENT(uint32_t eventId, TRefObject* data);
  void KillEnded();
  static void Kill(TRef<TMusicChannel> instance);

  TRef<TThreadEventList> Events;
  TRef<TEventMPSemaphore> Wake;
  std::atomic<bool> Started{false};
  // Written and read by the killer's thread only.
  bool Quit = false;
  std::vector<TRef<TMusicChannel>> Pending;
  std::atomic<int32_t> Count{0};
};

namespace ChannelKiller {
// Hands an instance to the killer, which is made on first use.
void ADDCHANNEL(TMusicChannel* instance);
// Instances the killer holds now (0 without a killer).
int32_t PENDINGCOUNT();
std::mutex& OWNERLOCK();
// How long a channel's disposal waits for the killer, in ms.
extern std::atomic<int32_t> DISPOSALWAITLIMIT;
// Ends and frees the killer; the next hand-over makes a new one.
void SHUTDOWN();
void InitUnit();
void DoneUnit();
}  // namespace ChannelKiller

}  // namespace sp
