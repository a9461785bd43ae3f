// The show clock and the scheduler of everything audible in an open show. The clock runs on the
// output player's audio clock (the silent timer channel of the sound output), or on the system's
// monotonic clock when there is no sound output; the engine reads it once a frame, moves it, holds
// and releases it, and sets the barrier beyond which it never runs. The player thread describes
// what must play (the show's music, one new sequence per pass of a repeating show, each slide's
// sound comment) as channel requests, which the music loader opens on its own thread, and starts
// and stops the channels at their show times.
//
// An output that goes away while the show plays (its sound server ended), or whose clock stands
// while real time runs on (its server stopped answering), hands the clock to the system's, from
// the show time heard then: the show goes on silent at its own pace. Now and then the player looks
// for an output again; one that opens takes the clock back once its own keeps real time's pace,
// and the sounds are asked for again from there; one whose clock does not within a few seconds is
// let go, as is an output whose clock, once it runs the show, keeps off that pace. A player whose
// output does not open at its start is one whose output is lost from the start. An output opens on
// a thread of its own, waited for a bounded time: a server that keeps its socket and answers
// nothing holds only that thread.
//
// Threads: the engine's thread (or one that makes the player for it and hands it over once
// ended) calls the constructor and START; the engine's thread calls STOP, SETENABLED, SETTIMEEX,
// SETBARIER, GETCURTIME, GETHEARDTIME, OnRealTimeClock and the volume, and reads Enabled, Ready,
// RequestedBarrier and JudgedAt. The player's own thread runs the events, the main loop and every
// play item, and gives the output each volume set. The loader's thread meets the player only
// through the two event queues; an output opens on a thread of its own (TOutputOpening), which
// meets the player only through the opening. ClockLock guards Running, Offset, RunFrom, Barrier and
// which output Output is: while the player's thread runs only it changes Output, under ClockLock;
// the constructor sets it and STOP lets it go, each while no thread of the player runs. Without a
// running thread (before START, after STOP) the player may be driven by PASS from one thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "base/core/Hooks.h"
#include "base/threads/mvTesThreads.h"
#include "base/threads/wpThreads2.h"
#include "media/music/OutputOpening.h"
#include "media/music/PaceJudge.h"
#include "media/music/mvTesMusicLoader2.h"
#include "media/music/mvTesMusicSource2.h"
#include "media/output/wpMusic3.h"

namespace sp {

class TTesMusicPlayer;
class TPlaySequence;
class TPlayComment;

// Event 12: a new time and barrier; a negative value leaves that one as it is.
class TTimeData : public TRefObject {
 public:
  double Time = -1;
  double Barrier = -1;
  // How long the process stood before this time was set, ms (0: it did not).
  double StoodMs = 0;
};

// Something the player keeps in step with the clock. Created with its owner, to whose Items it
// adds itself; freed by the owner's sweep once Stopped.
class TPlayItem : public TRefObject {
 public:
  explicit TPlayItem(TTesMusicPlayer* owner);

  TTesMusicPlayer* Owner;
  int32_t Id = 0;
  // Every channel it asked for has come back from the loader.
  bool Ready = false;
  bool Stopped = false;

  virtual void STOP(bool force);
  virtual void ADDCHANNEL(TTesChannel* channel) = 0;
  // time: the show time (never beyond the barrier - 1); running: the clock advances.
  virtual void SYNCH(double time, bool running) = 0;

 protected:
  void DISPOSE() override;
};

// A slide's sound comment: one channel from a show time to a show time.
class TPlayComment : public TPlayItem {
 public:
  TPlayComment(TTesMusicPlayer* owner, bool stopOnPause);

  void PRELOAD(const std::u16string& name, int32_t pos, double startTime, double endTime);
  void STOP(bool force) override;
  void ADDCHANNEL(TTesChannel* channel) override;
  void SYNCH(double time, bool running) override;

  TRef<TTesChannel> Channel;
  bool StopOnPause;

 protected:
  void DISPOSE() override;
};

// A play list played as one timeline from StartTime on, StartOffset into it.
class TPlaySequence : public TPlayItem {
 public:
  // synchronised: follows the show time; otherwise it follows the audio clock from its own start
  // and ignores stops that are not forced. random: plays a shuffled copy of the list.
  TPlaySequence(TTesMusicPlayer* owner, TPlayList* list, bool synchronised, bool random);

  void PRELOAD(const TMusicItemInfo& item, double skip);
  // t: a time of the sequence's own timeline.
  void SYNCHINT(double t);
  void SYNCHEXT(double time);
  void STARTINT();
  // A free-running sequence after a stall: what plays stops, and is asked for again from `t` of
  // its own timeline, to play from there once the clock runs again.
  void REWIND(double t);
  void STOP(bool force) override;
  void ADDCHANNEL(TTesChannel* channel) override;
  void SYNCH(double time, bool running) override;

  struct TRequest {
    TRef<TTesChannel> Channel;
    // The end asked for; the loader may cut the channel's own, read only once it came back.
    double RequestedEnd = 0;
  };
  std::vector<TRequest> Channels;
  TRef<TPlayList> PlayList;
  bool OwnsPlayList = false;
  int64_t NextIndex = 0;
  bool Started = false;
  bool FreeRunning;
  double StartPersist = 0;
  double StartTime = 0;
  double StartOffset = 0;

 protected:
  void DISPOSE() override;

 private:
  // Walks the channels: starts the due ones, stops and releases the ended ones.
  void WatchChannels(double t);
  double EndOf(const TRequest& r) const;
  // Ready: every channel still wanted has come back.
  void UpdateReady();
  // Stops what plays, gives up what has not come back, and releases every channel.
  void ReleaseChannels();
};

class TTesMusicPlayer : public TTesThread {
 public:
  static constexpr uint32_t kTimeEvent = 12;
  static constexpr uint32_t kEnableEvent = 10;
  static constexpr uint32_t kDisableEvent = 11;
  // The volume changed: the player's thread gives the latest to the output.
  static constexpr uint32_t kVolumeEvent = 13;
  // How far ahead items are requested, ms.
  static constexpr double kLookAhead = 5000;
  // The audio clock parting from the monotonic clock by more than this within a second is a
  // stall (the process or the sound output stood, or the output caught up in a burst), ms.
  static constexpr double kStallMs = 300;
  // A clock held after a stall waits for its sounds no longer than this, as the engine waits for
  // the music at a start: a sound that does not come plays late, or not at all, ms.
  static constexpr double kStallHoldMs = 2000;
  // After an output went away: the wait before the first look for a new one, doubled after each
  // look that finds none or lets its output go, up to the longest (each look may cost the sound
  // library a line on standard error), ms.
  static constexpr double kFirstLookMs = 1000;
  static constexpr double kLongestLookMs = 60000;
  // A new output's clock takes over once it has kept real time's pace over the last this many
  // ms (whole steps of its clock): a stream that started late and caught up in a burst is
  // forgiven once the burst is past.
  static constexpr double kSettleMs = 500;
  // Its pace: off by less than this share of real time, over the window and over its latter half
  // (TPaceJudge). A sound card's crystal keeps within a fraction of a percent, a late reading only
  // delays the verdict, while a clock off by this much or more misses it in every window.
  static constexpr double kPaceTolerance = 0.05;
  // A new output whose clock has not taken over this long after it opened is let go, ms: a sound
  // server's stream may stand for a second or two before it starts, and this leaves room for
  // that and the settling after it, while a broken output holds up the look no longer.
  static constexpr double kCandidateMs = 5000;
  // An output whose clock, once it runs the show, is off real time's pace by more than
  // kPaceTolerance over this long (with no stall in it) is let go as a lost one: the show would
  // otherwise run that much slow or fast for good, ms. Long enough that a crystal's drift or a
  // mixer's jitter never comes near it.
  static constexpr double kDriftWindowMs = 10000;
  // How long the start waits for its output to open, ms: an output that answers opens in tens of
  // ms, while a server that keeps its socket and answers nothing holds the opening until it
  // answers again. Past this the show starts on the system clock and the opening goes on as the
  // first look for an output.
  static constexpr double kFirstOpenMs = 2000;
  // How long a later look waits for its opening on the player's thread, ms: an output that
  // answers is taken on that pass; one that does not is asked after on later passes. A player
  // driven without its thread waits kFirstOpenMs.
  static constexpr double kLookWaitMs = 100;
  // An output whose clock has stood this long while the player's passes ran on (its server
  // stopped answering) is let go as lost, ms: longer than a stall and the hold that follows one,
  // and than the stands of a sound server starved on a loaded machine, which a stall's hold
  // covers; short enough that a show whose server stops keeps its end within seconds.
  static constexpr double kOutputStandsMs = 1500;
  // The same for an output whose clock has not moved yet since it took the show's clock: a sound
  // server's stream may take a second or two to start.
  static constexpr double kFirstMoveMs = 2000;

  // The source must be set; ownsSource: disposing the player frees it.
  TTesMusicPlayer(TTesSource* source, bool ownsSource);

  // The loader first, then the player's thread.
  bool START() override;
  // Ends both threads, frees every play item, then the output player.
  void STOP() override;

  void SETENABLED(bool on);
  // Holds the clock at `time` (when >= 0) and moves the barrier (when >= 0); returns once the
  // player's thread has taken both. stoodMs: the process stood that long just before, and the
  // show goes on from where it stood.
  void SETTIMEEX(double time, double barrier, double stoodMs = 0);
  void SETBARIER(double barrier);
  // The show time, ms.
  double GETCURTIME();
  // The show time and the audio clock reading it was computed from.
  double GETCURTIMEEX(double& persist);
  // The clock runs on a sound output's own clock, which stands while the process stands and
  // which this player watches for stalls; false: on the system's, which runs on through a stop
  // that only the reader of the clock can see. Changes when the output goes away or a new one
  // takes over.
  bool OnRealTimeClock() const { return RealTimeClock.load(); }
  // The show time being heard now: the clock on the audio clock's heard position, which trails
  // the mixed one by the output's latency, so that pictures drawn for it meet their sound. After
  // the clock starts it stands at the start time until the first sound is heard; never beyond
  // the barrier.
  double GETHEARDTIME();
  // The volume last set, which the output has or gets at the player's next pass, as does the
  // next output.
  float GETVOLUME();
  // Returns at once: the output's channels, each of which may be busy making a sound's instance,
  // are set on the player's thread (at once without a running thread).
  void SETVOLUME(float volume);

  // The caller-side mirror of the clock state.
  std::atomic<bool> Enabled{false};
  // Every item is ready, or the clock runs or runs again by itself after a stall; cleared by
  // SETTIMEEX.
  std::atomic<bool> Ready{false};
  std::atomic<double> RequestedBarrier{2147483647.0};
  // The system clock (MONOTONICTIME) at which the latest pass read the clocks, set once that pass
  // has judged them (and held the clock if they showed a stall): a reader that stood since some
  // moment waits for a pass that read after it. < 0 before the first pass.
  std::atomic<double> JudgedAt{-1};

  // One pass of the main loop without its sleep, for a player driven without its thread.
  void PASS();

  // ---- Used by the play items, on the player's thread.
  int32_t GETID();
  void REQCHANNEL(TTesChannel* channel);
  // Hands the caller's reference to the loader, which drops it.
  void RELEASECHANNEL(TRef<TTesChannel>& channel);
  // The audio clock, ms: the output player's, or the system's monotonic clock.
  double GETPERSISTTIME();
  TPlayItem* GETITEM(int32_t index) const;
  int32_t FINDMUSICINDEX(double time) const;
  TSlideMusicInfo* GETSLIDEMUSIC(int32_t index, double& start) const;
  void SCANTIMEINTERVAL(double from, double to, bool reset);
  void SETENABLEDINT(bool on);
  void SETTIMEINT(double time, bool stopSynched);
  void STOPSYNCHED();
  bool SyncMode() const { return MusicSource && MusicSource->SyncMode; }

  TTesSource* Source;
  bool OwnsSource;
  TRef<TFileAccessor> FileAccessor;
  TRef<TTesMusicSource> MusicSource;
  // The output the clock runs on and the sounds play through; nil: none (the system's clock).
  TRef<TMusicPlayer> Output;
  TRef<TMusicLoader> Loader;
  TRef<TChannelOperator> Operator;
  // The live play items in creation order, each holding the reference the list owns.
  std::vector<TPlayItem*> Items;
  TPlaySequence* CurSequence = nullptr;
  TPlayComment* CurComment = nullptr;
  int32_t LastSlideIndex = 0;
  int32_t NextId = 0;
  // End of the interval already scanned for new items.
  double Horizon = 0;

 protected:
  void DISPOSE() override;
  void DOPERFORMEVENT(TThreadEventList* list, uint32_t eventId, TRefObject* data,
                      bool& handled) override;
  void MAINLOOP() override;

 private:
  // The monotonic clock and the audio clock read together, ms.
  struct TPaceReading {
    double Now;
    double Persist;
  };

  void TakeTime(const TTimeData& data);
  // Each pass, before the clocks are read: an output that went away hands the clock to the
  // system's; while there is none, one is looked for now and then, and takes the clock once its
  // own runs.
  void WatchOutput(double now);
  // The start found no output, or its opening did not end in time: lost from the start.
  void StartWithoutOutput();
  // The output's clock has stood for kOutputStandsMs while the passes ran on.
  bool OutputStands(double now);
  // stood: the output is let go because its clock stood, not because it went away.
  void LoseOutput(double now, bool stood);
  // The opening of the look under way, or of a new one when it is due: true once it made an
  // output, which is then the candidate.
  bool TakeOpened(double now);
  // The look for a new output, and the watch of its clock until it keeps pace or its time is up.
  void TryNewOutput(double now);
  // The new output's clock has kept real time's pace over the last kSettleMs.
  bool CandidateKeepsPace(double now);
  // The look found no output, or lets its output go: the next waits twice as long.
  void LookLater(double now);
  void AdoptOutput();
  // The clock goes on from the show time heard now on `output`'s clock (nil: the system's); the
  // music that follows the audio clock keeps its place against it.
  void SwitchClock(TRef<TMusicPlayer> output);
  // The show time heard now; called with ClockLock held.
  double HeardLocked();
  // Every sound is asked for again from `time`, while the clock runs on: what plays stops.
  void AskAgainFrom(double time);
  // Music that follows the audio clock is asked for again from where it stood at the last
  // pass's reading of that clock; gives the ids of the sequences put back.
  std::vector<int32_t> RewindFreeRunning();
  // Moves the music put back by RewindFreeRunning (the ids it gave) by as much as the show time
  // moved meanwhile, so that it keeps its place against the pictures.
  void ShiftRewound(const std::vector<int32_t>& rewound, double by);
  void FreeItems();
  // Called each pass while the clock runs, with the audio clock and the monotonic clock read
  // together: true when the audio clock has not kept pace with real time since the reading
  // `since` of the last second (a stall).
  bool LostPace(double persist, double now, TPaceReading& since);
  // Called each pass while the clock runs, with the same readings: true once the output's clock
  // has kept off real time's pace over the last kDriftWindowMs.
  bool DriftsFromRealTime(double persist, double now);
  // Holds the clock where it stood before a stall and has every sound asked for again from
  // there; the clock runs on by itself once they are ready.
  void HoldAfterStall(double persist, double now, const TPaceReading& since);

  // OnRealTimeClock: set with Output.
  std::atomic<bool> RealTimeClock{false};
  TRef<TSafeCriticalSection> ClockLock;
  // Guarded by ClockLock; written on the player's thread only.
  bool Running = false;
  // While running: the audio clock at show time 0; while held: the held show time.
  double Offset = 0;
  double Barrier = 2147483647.0;
  // The show time the clock last started running from.
  double RunFrom = 0;
  // The list played when the music source has none.
  TRef<TPlayList> EmptyList;
  // Player thread only. The show time and the audio clock of the last pass, and the readings of
  // the last second that the audio clock's pace is measured by.
  double LastShow = 0;
  double LastPersist = 0;
  // The readings of the last second, oldest first; empty until the clock runs.
  std::deque<TPaceReading> Pace;
  // The output's clock against real time since the clock last started running on it.
  TPaceJudge OutputPace{kDriftWindowMs, kPaceTolerance};
  // Held after a stall: runs again by itself once every item is ready, or kStallHoldMs after
  // the hold (monotonic ms, StallHeldAt), unless the engine moved or held the clock meanwhile.
  bool StallHold = false;
  double StallHeldAt = 0;
  // The audio clock at the last stall; -1: none on this clock.
  double StallPersist = -1;
  // The music that follows the audio clock, put back by a stall to where it stood at the held
  // time: until the clock runs again, a move of that time moves it too.
  std::vector<int32_t> StallRewound;
  // The volume last set, for an output to come.
  std::atomic<float> Volume{1.0f};
  // A kVolumeEvent waits in the queue: the player's thread will take the latest Volume.
  std::atomic<bool> VolumePosted{false};
  // Player thread only: the output went away, and the look for a new one.
  bool Lost = false;
  double NextLook = 0;
  double LookWait = kFirstLookMs;
  // A new output whose clock is watched until it keeps pace: until when (monotonic ms), and the
  // judge of its clock's pace since it opened.
  TRef<TMusicPlayer> Candidate;
  double CandidateDeadline = 0;
  TPaceJudge CandidatePace{kSettleMs, kPaceTolerance};
  // Player thread only (the constructor's before it runs). The opening under way, nil when none:
  // while one is, no other starts, since it would wait for the same server.
  std::shared_ptr<TOutputOpening> Opening;
  // Some output played the show's clock before: a new one is back rather than found.
  bool HadOutput = false;
  // Player thread only: where the output's clock last moved, and the pass before, that a clock
  // standing while the passes run on is told by.
  struct TStandWatch {
    double Since = 0;
    double Clock = -1;
    double LastPass = 0;
  };
  TStandWatch Stand;
};

namespace mvTesMusicPlayer2 {
// The system's monotonic clock in ms: a 64-bit count, so it never wraps. Read through
// SYSTEMCLOCK when a test has put its own clock there.
double MONOTONICTIME();
using TSystemClockProc = double (*)();
// Empty: the steady clock of the system.
extern THook<TSystemClockProc> SYSTEMCLOCK;
}  // namespace mvTesMusicPlayer2

}  // namespace sp
