// The music loader: a worker thread that opens the sounds the music player asks for (stream,
// media information, decoder, first buffer) as channels of the output player, so that the
// player's own thread never waits on a file; and the requests that carry them.
//
// Threads: a TTesChannel crosses threads only inside a TChannelContainer on the two queues: the
// loader writes Music and EndTime before posting the answer, the player's thread touches the
// request only after receiving it. ItemId alone is read by the loader while the player may
// clear it. TChannelOperator and PLAY, STOP and PROCESS belong to the music player's thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <string>

#include "base/containers/mvLists.h"
#include "base/threads/mvTesThreads.h"
#include "media/output/wpMusic3.h"
#include "presentation/files/mvTesFileAccessor2.h"

namespace sp {

class TChannelOperator;
class TIniFile;

// One requested sound.
class TTesChannel : public TRefObject {
 public:
  explicit TTesChannel(TChannelOperator* op) : Operator(op) {}

  TChannelOperator* Operator;
  // The playing channel the loader made; nil when it could not.
  TChannel* Music = nullptr;
  bool StopDone = false;
  // The play item that asked; -1 once that item no longer wants the sound.
  std::atomic<int32_t> ItemId{-1};
  bool Created = false;
  bool Playing = false;
  std::u16string Name;
  int32_t Position = 0;  // ms inside the source
  double StartTime = 0;  // show time at which it starts
  double EndTime = 0;    // show time at which it ends
  // How far the clock was past StartTime when the start was asked for, ms: only for the first
  // start; a channel started again after a hold goes on from where it stopped.
  double Late = 0;
  bool EverPlayed = false;

  // Queues the start on the operator (once the item has the channel and it is not playing);
  // late: how far the clock is past StartTime already.
  void PLAY(double late = 0);
  // A start still waiting is only withdrawn; a playing sound fades out over 10 ms.
  void STOP();

 protected:
  void DISPOSE() override;
};

// Carries a request through an event queue, holding a reference to it.
class TChannelContainer : public TRefObject {
 public:
  explicit TChannelContainer(TTesChannel* channel) : Channel(TRef<TTesChannel>::Share(channel)) {}
  TRef<TTesChannel> Channel;
};

// The requests waiting to start, started together once per pass of the music player.
class TChannelOperator : public TList {
 public:
  TTesChannel* Item(int32_t i) const { return static_cast<TTesChannel*>(GETITEMS(i)); }
  void PROCESS();
};

class TMusicLoader : public TTesThread {
 public:
  static constexpr uint32_t kRequestChannel = 1;
  static constexpr uint32_t kChannelReady = 2;
  static constexpr uint32_t kReleaseChannel = 3;
  static constexpr uint32_t kChangePlayer = 4;

  // Installs the loader's stream callbacks in the player (when there is one).
  TMusicLoader(TFileAccessor* files, TMusicPlayer* player, TThreadEventList* replyTo);

  // From the requests posted after this one on, channels are made on `player` (nil: none are
  // made, every request comes back without one). Installs the stream callbacks in it first.
  // The music player's thread.
  void SETPLAYER(TMusicPlayer* player);
  // Ends the thread and lets go of the output player.
  void STOP() override;

  // "LoadFromDisk:" names from disk, others from the show's files; nil when missing.
  TRef<TStream> DOGETSTREAM(TObject* sender, const std::u16string& name);
  void DORELEASESTREAM(TObject* sender, TStream* stream);
  // Posts the request back to the music player as event 2.
  void RETURNCHANNEL(TTesChannel* channel);

  static TRef<TStream> OpenSourceStream(TFileAccessor* files, const std::u16string& name);

 protected:
  void DISPOSE() override;
  void DOPERFORMEVENT(TThreadEventList* list, uint32_t eventId, TRefObject* data,
                      bool& handled) override;
  void MAINLOOP() override;

 private:
  void CreateChannel(TTesChannel* channel);
  void InstallStreamCallbacks(TMusicPlayer* player);

  TRef<TSafeCriticalSection> Lock;
  // The loader's thread only, once it runs.
  TRef<TMusicPlayer> Player;
  // Requests let go of and not yet freed, oldest first: freeing one waits for its sound to fade
  // out, which must not hold up the sounds asked for beside it. The loader's thread only.
  std::deque<TRef<TTesChannel>> Released;
  TThreadEventList* ReplyTo;
  TRef<TFileAccessor> Files;
};

namespace mvTesMusicLoader2 {
void INITMUSICPARAMS(TFileAccessor* files, TIniFile* project);
void DEINITMUSICPARAMS();
void InitUnit();
void DoneUnit();
}  // namespace mvTesMusicLoader2

}  // namespace sp
