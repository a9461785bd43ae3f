#include "media/music/mvTesMusicPlayer2.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "base/core/AssertHook.h"
#include "base/log/wpLog.h"
#include "base/time/MonotonicClock.h"
#include "base/time/WPTIMEUTILS.h"

namespace sp {

namespace {

void LogName(std::u16string_view prefix, const std::u16string& name) {
  std::u16string line(prefix);
  line += name;
  LOG()->STR(line);
}

void LogNum(std::u16string_view prefix, double value) { LOG()->NUM(prefix, value, u""); }

// A new output from the allocator, kept only when it is open and playing.
TRef<TMusicPlayer> OpenOutput() {
  if (!wpMusic3::MUSICALLOC) return {};
  TRef<TMusicPlayer> output(wpMusic3::MUSICALLOC());
  if (output && output->GETISOPEN() && !output->GETLOST()) return output;
  return {};
}

// Logs how long a step of the main loop took when it was more than 1 ms.
void LogSlow(std::u16string_view prefix, uint32_t start) {
  const uint32_t took = WPTIMEUTILS::TIMEGETTIME() - start;
  if (took > 1) LOG()->INT(prefix, took, u"");
}

}  // namespace

namespace mvTesMusicPlayer2 {
THook<TSystemClockProc> SYSTEMCLOCK;

double MONOTONICTIME() { return SYSTEMCLOCK ? SYSTEMCLOCK() : MONOTONICMS(); }
}  // namespace mvTesMusicPlayer2

// ---- TPlayItem

TPlayItem::TPlayItem(TTesMusicPlayer* owner) : Owner(owner) {
  SP_ASSERT(owner != nullptr, "TPlayItem.Create: no owner");
  if (!owner) return;
  Id = owner->GETID();
  owner->Items.push_back(this);
}

void TPlayItem::STOP(bool) { Stopped = true; }

void TPlayItem::DISPOSE() {
  STOP(true);
  if (Owner) std::erase(Owner->Items, this);
  TRefObject::DISPOSE();
}

// ---- TPlayComment

TPlayComment::TPlayComment(TTesMusicPlayer* owner, bool stopOnPause)
    : TPlayItem(owner), StopOnPause(stopOnPause) {}

void TPlayComment::PRELOAD(const std::u16string& name, int32_t pos, double startTime,
                           double endTime) {
  if (!SP_ASSERT(!Channel, "TPlayComment.Preload: channel already requested")) return;
  Channel.Reset(new TTesChannel(Owner->Operator.get()));
  Channel->ItemId = Id;
  Channel->Name = name;
  Channel->Position = pos;
  Channel->StartTime = startTime;
  Channel->EndTime = endTime;
  Owner->REQCHANNEL(Channel.get());
}

void TPlayComment::ADDCHANNEL(TTesChannel* channel) {
  if (!SP_ASSERT(channel && channel == Channel.get(), "TPlayComment.AddChannel: foreign channel"))
    return;
  channel->Created = true;
  Ready = true;
}

void TPlayComment::SYNCH(double time, bool running) {
  if (Stopped || !Ready || !Channel) return;
  TTesChannel* channel = Channel.get();
  if (time < channel->EndTime - 10) {
    if (!channel->Playing) {
      if (running && time >= channel->StartTime) {
        channel->PLAY(time - channel->StartTime);
        Owner->CurComment = this;
      }
    } else if (!running && StopOnPause) {
      channel->STOP();
    }
    return;
  }
  STOP(true);
}

void TPlayComment::STOP(bool force) {
  TPlayItem::STOP(force);
  if (!Channel) return;
  if (!Channel->Playing)
    Channel->ItemId = -1;  // a late answer from the loader then matches nothing
  else
    Channel->STOP();
  Owner->RELEASECHANNEL(Channel);
}

void TPlayComment::DISPOSE() {
  if (Owner && Owner->CurComment == this) {
    LOG()->STR(u"Clear CurComment !!!!!!!!!!!");
    Owner->CurComment = nullptr;
  } else {
    LOG()->STR(u"Dispose noncurrent channel !!!!!!!!!!!");
  }
  TPlayItem::DISPOSE();
}

// ---- TPlaySequence

TPlaySequence::TPlaySequence(TTesMusicPlayer* owner, TPlayList* list, bool synchronised,
                             bool random)
    : TPlayItem(owner), FreeRunning(!synchronised) {
  if (random && list) {
    PlayList.Reset(new TPlayList(list->Repeat));
    PlayList->ASSIGNRANDOM(list, list->Repeat ? 7 : 1);
    OwnsPlayList = true;
  } else if (list) {
    PlayList = TRef<TPlayList>::Share(list);
  } else {
    PlayList.Reset(new TPlayList(false));
  }
  Ready = PlayList->GETCOUNT() == 0;
}

void TPlaySequence::PRELOAD(const TMusicItemInfo& item, double skip) {
  if (skip > item.Duration) return;
  TRef<TTesChannel> channel(new TTesChannel(Owner->Operator.get()));
  channel->ItemId = Id;
  channel->Name = item.Name;
  channel->Position = static_cast<int32_t>(std::llround(skip + item.Offset));
  channel->StartTime = skip + item.Start;
  channel->EndTime = item.Start + item.Duration;
  Ready = false;
  Channels.push_back({channel, channel->EndTime});
  Owner->REQCHANNEL(channel.get());
}

double TPlaySequence::EndOf(const TRequest& r) const {
  // The loader may still be cutting the end of a channel that has not come back.
  return r.Channel->Created ? r.Channel->EndTime : r.RequestedEnd;
}

void TPlaySequence::SYNCHINT(double t) {
  const int32_t count = PlayList->GETCOUNT();
  int64_t bound;
  if (!PlayList->Repeat) {
    if (t > PlayList->TotalTime) {
      STOP(true);
      return;
    }
    bound = count;
  } else {
    // A list without length would repeat at one instant for ever.
    if (count == 0 || !(PlayList->TotalTime > 0)) return;
    bound = std::numeric_limits<int32_t>::max();
  }
  int64_t i = NextIndex;
  for (; i < bound; ++i) {
    const TMusicItemInfo item = PlayList->GETITEMREP(static_cast<int32_t>(i));
    if (item.Start >= t + TTesMusicPlayer::kLookAhead) break;
    if (t < item.Start + item.Duration) {
      LogName(u"Preload ", item.Name);
      LogNum(u"Preload to time start ", item.Start);
      PRELOAD(item, std::max(0.0, t - item.Start));
    }
  }
  NextIndex = i;
  // Nothing left to ask for (a time right at an item's end) is ready as well.
  UpdateReady();
  if (Started) WatchChannels(t);
}

void TPlaySequence::WatchChannels(double t) {
  const uint32_t watchStart = WPTIMEUTILS::TIMEGETTIME();
  for (size_t k = 0; k < Channels.size();) {
    TTesChannel* channel = Channels[k].Channel.get();
    if (EndOf(Channels[k]) > t) {
      if (channel->Created && !channel->Playing && channel->StartTime <= t) {
        LogName(u"Start Channel: ", channel->Name);
        channel->PLAY(t - channel->StartTime);
      }
      ++k;
      continue;
    }
    const uint32_t start = WPTIMEUTILS::TIMEGETTIME();
    if (!channel->Playing) {
      channel->ItemId = -1;
    } else {
      LogName(u"Stop Channel: ", channel->Name);
      channel->STOP();
    }
    Owner->RELEASECHANNEL(Channels[k].Channel);
    Channels.erase(Channels.begin() + static_cast<ptrdiff_t>(k));
    LogSlow(u"Release Channel Time ", start);
    // A request given up before it came back no longer keeps the sequence from being ready.
    UpdateReady();
  }
  LogSlow(u"|||||||||||||||||||||||||| Watch Synch Time ", watchStart);
}

void TPlaySequence::SYNCHEXT(double time) { SYNCHINT(time - StartTime + StartOffset); }

void TPlaySequence::STARTINT() {
  Started = true;
  if (FreeRunning) StartPersist = Owner->GETPERSISTTIME();
}

void TPlaySequence::SYNCH(double time, bool running) {
  if (Stopped) return;
  if (!Started) {
    if (time < StartTime) {
      SYNCHINT(StartOffset);
      return;
    }
    if (running) {
      STARTINT();
      LogNum(u"Sequence started at abs Time ", time);
    }
    if (FreeRunning)
      SYNCHINT(StartOffset);
    else
      SYNCHEXT(time);
    if (!Stopped && (running || !FreeRunning) && Owner->CurSequence != this) {
      if (Owner->CurSequence) Owner->CurSequence->STOP(true);
      Owner->CurSequence = this;
    }
    return;
  }
  if (!running && !FreeRunning) {
    // Held: what plays stops, and plays again from where it was when the clock runs again.
    for (TRequest& r : Channels)
      if (r.Channel->Playing) r.Channel->STOP();
    Started = false;
    return;
  }
  if (!FreeRunning)
    SYNCHEXT(time);
  else
    SYNCHINT(Owner->GETPERSISTTIME() - StartPersist + StartOffset);
}

void TPlaySequence::ADDCHANNEL(TTesChannel* channel) {
  auto found = std::find_if(Channels.begin(), Channels.end(),
                            [channel](const TRequest& r) { return r.Channel.get() == channel; });
  if (!SP_ASSERT(found != Channels.end(), "TPlaySequence.AddChannel: foreign channel")) return;
  channel->Created = true;
  UpdateReady();
}

void TPlaySequence::UpdateReady() {
  Ready = std::all_of(Channels.begin(), Channels.end(),
                      [](const TRequest& r) { return r.Channel->Created; });
}

void TPlaySequence::STOP(bool force) {
  if (Stopped || (FreeRunning && !force)) return;
  TPlayItem::STOP(force);
  LogNum(u"Finally sequence stop ", Owner->GETPERSISTTIME() - StartPersist);
  ReleaseChannels();
}

void TPlaySequence::ReleaseChannels() {
  for (TRequest& r : Channels) {
    if (!r.Channel->Playing)
      r.Channel->ItemId = -1;
    else
      r.Channel->STOP();
    Owner->RELEASECHANNEL(r.Channel);
  }
  Channels.clear();
}

void TPlaySequence::REWIND(double t) {
  ReleaseChannels();
  NextIndex = 0;
  StartOffset = t;
  Started = false;
  Ready = false;
}

void TPlaySequence::DISPOSE() {
  STOP(true);
  if (Owner && Owner->CurSequence == this) {
    LOG()->STR(u"Clear CurSequence");
    Owner->CurSequence = nullptr;
  }
  TPlayItem::DISPOSE();
  PlayList.Reset();
  LOG()->STR(u"TPlaySequence.Disposed");
}

// ---- TTesMusicPlayer

TTesMusicPlayer::TTesMusicPlayer(TTesSource* source, bool ownsSource)
    : Source(source),
      OwnsSource(ownsSource),
      ClockLock(new TSafeCriticalSection),
      EmptyList(new TPlayList(false)) {
  SP_ASSERT(source != nullptr, "No TesSource for TesMusicPlayer");
  if (source) {
    if (source->Accessor) FileAccessor.Reset(source->Accessor->DUPLICATE());
    MusicSource.Reset(new TTesMusicSource(source));
    mvTesMusicLoader2::INITMUSICPARAMS(FileAccessor.get(), source->Ini);
  }
  Opening = TOutputOpening::START(OpenOutput);
  if (Opening->WAIT(kFirstOpenMs)) Output = std::exchange(Opening, nullptr)->TAKE();
  HadOutput = bool(Output);
  if (!Output) StartWithoutOutput();
  RealTimeClock = Output && Output->GETREALTIMECLOCK();
  // Without files the loader still answers every request, so that items become ready.
  Loader.Reset(new TMusicLoader(FileAccessor.get(), Output.get(), GETEVENTLIST()));
  Operator.Reset(new TChannelOperator);
  TPlayList* main = MusicSource ? MusicSource->PlayList.get() : EmptyList.get();
  new TPlaySequence(this, main, SyncMode(), MusicSource && MusicSource->Random);
  SETTIMEINT(0, false);
}

void TTesMusicPlayer::StartWithoutOutput() {
  if (Opening)
    LOG()->NUM(u"TTesMusicPlayer: the sound output did not open within ", kFirstOpenMs,
               u" ms (its sound server does not answer); the show plays without sound, on the "
               u"system clock, until it does");
  else
    LOG()->STR(
        u"TTesMusicPlayer: no sound output could be opened (no sound server or sound card "
        u"answered); the show plays without sound, on the system clock, and looks for one now "
        u"and then");
  // A program without any sound output has none to look for.
  Lost = wpMusic3::MUSICALLOC != nullptr;
  LookWait = kFirstLookMs;
  NextLook = mvTesMusicPlayer2::MONOTONICTIME() + LookWait;
}

void TTesMusicPlayer::DISPOSE() {
  try {
    STOP();
  } catch (...) {
  }
  TTesThread::DISPOSE();
  Loader.Reset();
  MusicSource.Reset();
  FileAccessor.Reset();
  Operator.Reset();
  ClockLock.Reset();
  if (OwnsSource && Source) Free(Source);
  Source = nullptr;
}

bool TTesMusicPlayer::START() {
  // A clock whose loader cannot run would never report ready.
  if (Loader && !Loader->START()) return false;
  return TTesThread::START();
}

void TTesMusicPlayer::STOP() {
  if (Loader) Loader->STOP();
  TTesThread::STOP();
  FreeItems();
  WPTIMEUTILS::SLEEP(15);
  // An opening still waiting for its server is waited for no longer than a look waits; what it
  // makes afterwards goes with it.
  if (Opening) Opening->WAIT(kLookWaitMs);
  Opening.reset();
  Candidate.Reset();
  Output.Reset();
  WPTIMEUTILS::SLEEP(15);
}

void TTesMusicPlayer::FreeItems() {
  while (!Items.empty()) Free(Items.back());
  CurSequence = nullptr;
  CurComment = nullptr;
}

void TTesMusicPlayer::SETENABLED(bool on) {
  if (Enabled.exchange(on) == on) return;
  GETEVENTLIST()->POST(on ? kEnableEvent : kDisableEvent, nullptr);
}

void TTesMusicPlayer::SETTIMEEX(double time, double barrier, double stoodMs) {
  if (time >= 0) Enabled = false;
  Ready = false;
  if (barrier >= 0) RequestedBarrier = barrier;
  TRef<TTimeData> data(new TTimeData);
  data->Time = time;
  data->Barrier = barrier;
  data->StoodMs = stoodMs;
  if (!GETSTARTED()) {
    // No thread to wait for: the caller is the only one touching the player.
    TakeTime(*data);
    return;
  }
  GETEVENTLIST()->SEND(kTimeEvent, data.get());
}

void TTesMusicPlayer::SETBARIER(double barrier) { SETTIMEEX(-2147483647.0, barrier); }

double TTesMusicPlayer::GETCURTIMEEX(double& persist) {
  TCriticalSectionHold hold(*ClockLock);
  persist = GETPERSISTTIME();
  const double time = Running ? persist - Offset : Offset;
  return std::min(time, Barrier);
}

double TTesMusicPlayer::GETHEARDTIME() {
  TCriticalSectionHold hold(*ClockLock);
  return HeardLocked();
}

double TTesMusicPlayer::HeardLocked() {
  if (!Running) return std::min(Offset, Barrier);
  const double heard =
      (Output ? Output->GETHEARDTIME() : mvTesMusicPlayer2::MONOTONICTIME()) - Offset;
  return std::min(std::max(heard, RunFrom), Barrier);
}

double TTesMusicPlayer::GETCURTIME() {
  double persist;
  return GETCURTIMEEX(persist);
}

float TTesMusicPlayer::GETVOLUME() { return Volume.load(); }

void TTesMusicPlayer::SETVOLUME(float volume) {
  Volume = volume;
  // The output sets each channel under its lock, which a late start holds while it makes and
  // positions an instance (decoding): the engine, between two frames, does not wait for that.
  if (GETSTARTED()) {
    if (!VolumePosted.exchange(true)) GETEVENTLIST()->POST(kVolumeEvent, nullptr);
    return;
  }
  if (Output) Output->SETVOLUME(volume);
}

int32_t TTesMusicPlayer::GETID() {
  const int32_t id = NextId;
  NextId = NextId == std::numeric_limits<int32_t>::max() ? 0 : NextId + 1;
  return id;
}

void TTesMusicPlayer::REQCHANNEL(TTesChannel* channel) {
  if (!channel || !Loader) return;
  Loader->GETEVENTLIST()->POST(TMusicLoader::kRequestChannel, new TChannelContainer(channel));
}

void TTesMusicPlayer::RELEASECHANNEL(TRef<TTesChannel>& channel) {
  if (!channel) return;
  auto* container = new TChannelContainer(channel.get());
  channel.Reset();
  if (Loader)
    Loader->GETEVENTLIST()->POST(TMusicLoader::kReleaseChannel, container);
  else
    Free(container);
}

double TTesMusicPlayer::GETPERSISTTIME() {
  return Output ? Output->GETTIME() : mvTesMusicPlayer2::MONOTONICTIME();
}

TPlayItem* TTesMusicPlayer::GETITEM(int32_t index) const {
  return index >= 0 && index < static_cast<int32_t>(Items.size())
             ? Items[static_cast<size_t>(index)]
             : nullptr;
}

int32_t TTesMusicPlayer::FINDMUSICINDEX(double time) const {
  const int32_t n = MusicSource ? MusicSource->GETSLIDECOUNT() : 0;
  if (n == 0) return -1;
  int32_t i = LastSlideIndex;
  TSlideTimes t;
  Source->GETSLIDETIMESWITHREP(i, t);
  if (time < t.Start) {
    while (i >= 0) {
      Source->GETSLIDETIMESWITHREP(i, t);
      if (!(time < t.Start)) break;
      --i;
    }
    return i;
  }
  // Passes without length never reach a later time: the walk ends with the first pass.
  const int32_t last =
      MusicSource->GETSHOWTIME() > 0 ? std::numeric_limits<int32_t>::max() - 1 : n - 1;
  while (i < last) {
    Source->GETSLIDETIMESWITHREP(i, t);
    if (!(time >= t.End)) break;
    ++i;
  }
  return i;
}

TSlideMusicInfo* TTesMusicPlayer::GETSLIDEMUSIC(int32_t index, double& start) const {
  start = 0;
  const int32_t n = MusicSource ? MusicSource->GETSLIDECOUNT() : 0;
  if (index < 0 || n == 0) return nullptr;
  const int32_t pass = index < n ? 0 : index / n;
  TSlideMusicInfo* info = MusicSource->GETSLIDEINFO(index - pass * n);
  if (info) start = pass * MusicSource->GETSHOWTIME() + info->Times.Start;
  return info;
}

void TTesMusicPlayer::SCANTIMEINTERVAL(double from, double to, bool reset) {
  if (!MusicSource || !MusicSource->Enabled) return;
  const double d = MusicSource->GETSHOWTIME();
  // A pass of no length has no repetitions to scan.
  if (MusicSource->SyncMode && d > 0) {
    const double first = std::max(0.0, std::trunc(from / d) + (reset ? 0 : 1));
    const double last = Source->EndAction == eaRepeat ? std::trunc(to / d) : 0;
    for (double k = first; k <= last; ++k) {
      auto* sequence =
          new TPlaySequence(this, MusicSource->PlayList.get(), true, MusicSource->Random);
      const double s = d * k;
      if (s > from) {
        sequence->StartTime = s;
      } else {
        sequence->StartOffset = from - s;
        sequence->StartTime = from;
      }
    }
  }
  const int32_t n = MusicSource->GETSLIDECOUNT();
  // A show without slides has no comments.
  if (n == 0) return;
  LastSlideIndex = FINDMUSICINDEX(from);
  // After a jump, comments that began up to a pass earlier may still sound.
  const int32_t first = reset ? std::max(0, LastSlideIndex - n) : LastSlideIndex + 1;
  const int32_t last = FINDMUSICINDEX(to);
  for (int32_t k = first; k <= last && k >= 0; ++k) {
    double start;
    TSlideMusicInfo* info = GETSLIDEMUSIC(k, start);
    if (!info) continue;
    if (!info->Sound.empty()) {
      LogName(u"New Comment begin ", info->Sound);
      double skip = 0;
      if (start < from) {
        skip = from - start;
        start = from;
      }
      if (info->SoundDuration > skip) {
        const auto pos = static_cast<int32_t>(std::llround(skip + info->SoundOffset));
        const double end = start + info->SoundDuration - skip;
        const double params[] = {start, static_cast<double>(pos), end};
        LOG()->NUMS(u"~~~~~~~~~~~~~~~~~~~~~~~New Comment params ", params, u"");
        auto* comment = new TPlayComment(this, true);
        comment->PRELOAD(info->Sound, pos, start, end);
      }
    }
    if (LastSlideIndex <= k && info->SlidePlayList && info->SlidePlayList->GETCOUNT() > 0) {
      auto* sequence = new TPlaySequence(this, info->SlidePlayList.get(), SyncMode(), false);
      sequence->StartTime = start;
    }
  }
}

void TTesMusicPlayer::SETENABLEDINT(bool on) {
  // The engine's word, or the clock's own after a stall: either ends the hold of a stall.
  StallHold = false;
  // Once the clock runs, the music put back by a stall has its place.
  if (on) StallRewound.clear();
  TCriticalSectionHold hold(*ClockLock);
  if (Running == on) return;
  if (on) RunFrom = Offset;
  Offset = GETPERSISTTIME() - Offset;
  Running = on;
  Pace.clear();
  OutputPace.Clear();
}

void TTesMusicPlayer::SETTIMEINT(double time, bool stopSynched) {
  {
    TCriticalSectionHold hold(*ClockLock);
    Running = false;
    Offset = time;
  }
  LastShow = time;
  Pace.clear();
  OutputPace.Clear();
  if (stopSynched) STOPSYNCHED();
  Horizon = time + kLookAhead;
  SCANTIMEINTERVAL(time, time + kLookAhead, true);
}

void TTesMusicPlayer::STOPSYNCHED() {
  // STOP may not free; the sweep does. Copy: a stop never adds items, but stay safe.
  const std::vector<TPlayItem*> items = Items;
  for (TPlayItem* item : items) item->STOP(false);
}

void TTesMusicPlayer::TakeTime(const TTimeData& data) {
  LogNum(u"Set Time ", data.Time);
  // The engine holds its pictures where they stood after a stall; that may be a little from the
  // time the sound was held at (the sound's latency, frames drawn before the stall was seen).
  if (data.Time >= 0) ShiftRewound(StallRewound, data.Time - LastShow);
  StallRewound.clear();
  // Music that follows the system's clock (no sound output) ran on through the stop, which the
  // show did not: it goes back as far, read from where it is now.
  if (data.StoodMs > 0) {
    LastPersist = GETPERSISTTIME();
    ShiftRewound(RewindFreeRunning(), -data.StoodMs);
  }
  StallHold = false;
  // A pass that ended after the caller cleared Ready may have set it again: once SETTIMEEX
  // returns, Ready must speak of the new time.
  Ready = false;
  if (data.Barrier >= 0) {
    TCriticalSectionHold hold(*ClockLock);
    Barrier = data.Barrier;
  }
  if (data.Time >= 0) SETTIMEINT(data.Time, true);
}

void TTesMusicPlayer::DOPERFORMEVENT(TThreadEventList*, uint32_t eventId, TRefObject* data,
                                     bool& handled) {
  handled = true;
  switch (eventId) {
    case TMusicLoader::kChannelReady: {
      auto* container = dynamic_cast<TChannelContainer*>(data);
      if (!container || !container->Channel) return;
      TTesChannel* channel = container->Channel.get();
      LogName(u"Receive Channel: ", channel->Name);
      const int32_t id = channel->ItemId.load();
      // A request its item gave up matches nothing.
      if (id < 0) return;
      for (TPlayItem* item : Items)
        if (item->Id == id) {
          item->ADDCHANNEL(channel);
          return;
        }
      return;
    }
    case kEnableEvent:
      SETENABLEDINT(true);
      return;
    case kDisableEvent:
      SETENABLEDINT(false);
      return;
    case kTimeEvent:
      if (auto* time = dynamic_cast<TTimeData*>(data)) TakeTime(*time);
      return;
    case kVolumeEvent:
      // Cleared first: a volume set from here on posts again.
      VolumePosted = false;
      if (Output) Output->SETVOLUME(Volume);
      return;
    default:
      SP_ASSERT(false, "Unknown EventID");
  }
}

bool TTesMusicPlayer::LostPace(double persist, double now, TPaceReading& since) {
  if (!RealTimeClock) return false;
  // Over the last second: a sound card's crystal drifts from the system's clock by a little
  // every second, which adds up over a day but is no stall; a burst or a stop shows at once.
  for (const TPaceReading& r : Pace)
    if (std::abs((now - r.Now) - (persist - r.Persist)) > kStallMs) {
      since = r;
      return true;
    }
  while (!Pace.empty() && Pace.front().Now < now - 1000) Pace.pop_front();
  Pace.push_back({now, persist});
  return false;
}

bool TTesMusicPlayer::DriftsFromRealTime(double persist, double now) {
  if (!RealTimeClock) return false;
  OutputPace.Read(now, persist);
  return OutputPace.MissesPace();
}

std::vector<int32_t> TTesMusicPlayer::RewindFreeRunning() {
  std::vector<int32_t> rewound;
  for (TPlayItem* item : Items)
    if (auto* sequence = dynamic_cast<TPlaySequence*>(item);
        sequence && sequence->FreeRunning && sequence->Started && !sequence->Stopped) {
      sequence->REWIND(LastPersist - sequence->StartPersist + sequence->StartOffset);
      rewound.push_back(sequence->Id);
    }
  return rewound;
}

void TTesMusicPlayer::HoldAfterStall(double persist, double now, const TPaceReading& since) {
  // What the output played meanwhile, if anything, was heard nowhere near its show time: the
  // show goes on from where it stood, its sounds asked for again from there.
  const double readings[] = {persist - since.Persist, now - since.Now, LastShow};
  LOG()->NUMS(u"TTesMusicPlayer: clock stall (sound clock moved, real time passed, show held at): ",
              readings, u" ms; sounds restarted from there");
  // Music that follows the audio clock and not the show's time goes on from where it stood too.
  StallRewound = RewindFreeRunning();
  StallPersist = persist;
  SETTIMEINT(LastShow, true);
  // Ready stays as it was: the engine keeps its pictures on the held clock instead of holding it
  // too, which would set it again and have every sound asked for a second time.
  StallHold = true;
  StallHeldAt = now;
}

void TTesMusicPlayer::AskAgainFrom(double time) {
  STOPSYNCHED();
  Horizon = time + kLookAhead;
  SCANTIMEINTERVAL(time, time + kLookAhead, true);
}

void TTesMusicPlayer::SwitchClock(TRef<TMusicPlayer> output) {
  // The music that follows the audio clock keeps its place, read on that clock, and moves as far
  // as the show time does when the clock changes hands: the heard time carried over may lie apart
  // from the mixer's reading (a mixer that stood has a heard clock that ran on), and the music
  // would keep that gap to the pictures for the rest of the show.
  const double before = GETCURTIME();
  const std::vector<int32_t> rewound = RewindFreeRunning();
  // The new output takes Volume here; a volume set after this reaches it through the queue.
  {
    TCriticalSectionHold hold(*ClockLock);
    // The show time heard now stays where it is: the pictures show it.
    const double heard = HeardLocked();
    std::swap(Output, output);
    if (Running) {
      Offset = (Output ? Output->GETHEARDTIME() : mvTesMusicPlayer2::MONOTONICTIME()) - heard;
      RunFrom = heard;
    }
    RealTimeClock = Output && Output->GETREALTIMECLOCK();
  }
  if (Output) Output->SETVOLUME(Volume);
  // The pace was measured on the other clock.
  Pace.clear();
  OutputPace.Clear();
  Stand = {};
  StallPersist = -1;
  LastPersist = GETPERSISTTIME();
  ShiftRewound(rewound, GETCURTIME() - before);
}

void TTesMusicPlayer::LoseOutput(double now, bool stood) {
  // Its buffers make no more calls to it, and its closing waits for its server on no one's
  // thread.
  if (stood) Output->GIVEUP();
  const double stoodFor = now - Stand.Since;
  SwitchClock({});
  const double time = GETCURTIME();
  if (stood) {
    const double readings[] = {std::round(stoodFor), std::round(time)};
    LOG()->NUMS(
        u"TTesMusicPlayer: the sound output stopped answering (its clock stood for ms, at "
        u"show time ms): ",
        readings, u"; the show goes on without sound, on the system clock");
  } else {
    LOG()->NUM(u"TTesMusicPlayer: the sound output went away at show time ", std::round(time),
               u" ms; the show goes on without sound, on the system clock");
  }
  Lost = true;
  LookWait = kFirstLookMs;
  NextLook = now + LookWait;
  // Nothing the old output made is heard: every sound is let go, and asked for again in case
  // an output comes back.
  Loader->SETPLAYER(nullptr);
  AskAgainFrom(time);
}

void TTesMusicPlayer::LookLater(double now) {
  Candidate.Reset();
  LookWait = std::min(LookWait * 2, kLongestLookMs);
  NextLook = now + LookWait;
}

bool TTesMusicPlayer::TakeOpened(double now) {
  if (!Opening) {
    if (now < NextLook) return false;
    Opening = TOutputOpening::START(OpenOutput);
    // On the player's thread the engine may be waiting for the pass; a player driven pass by
    // pass without its thread waits as its start does, so that its looks keep their order.
    Opening->WAIT(GETSTARTED() ? kLookWaitMs : kFirstOpenMs);
  }
  if (!Opening->ENDED()) return false;
  try {
    Candidate = std::exchange(Opening, nullptr)->TAKE();
  } catch (...) {
    // An allocator that failed found no output, as one that answered nil.
  }
  if (Candidate) return true;
  LookLater(now);
  return false;
}

void TTesMusicPlayer::TryNewOutput(double now) {
  if (!Candidate) {
    if (!TakeOpened(now)) return;
    CandidateDeadline = now + kCandidateMs;
    CandidatePace.Clear();
  }
  if (Candidate->GETLOST()) {
    LookLater(now);
    return;
  }
  if (CandidateKeepsPace(now)) {
    AdoptOutput();
    return;
  }
  if (now < CandidateDeadline) return;
  LOG()->NUM(
      u"TTesMusicPlayer: a new sound output was let go: its clock did not keep real time's "
      u"pace within ",
      kCandidateMs, u" ms of its opening");
  // Its clock may stand because its server stopped answering: closing it would wait for that
  // server here, on the player's thread, which the engine waits for. It closes on a thread of its
  // own instead.
  Candidate->GIVEUP();
  LookLater(now);
}

bool TTesMusicPlayer::CandidateKeepsPace(double now) {
  // Judged over the recent window only: a stand or a burst before it weighs nothing.
  CandidatePace.Read(now, Candidate->GETTIME());
  return CandidatePace.KeepsPace();
}

void TTesMusicPlayer::AdoptOutput() {
  SwitchClock(std::move(Candidate));
  Lost = false;
  const double time = GETCURTIME();
  LOG()->NUM(HadOutput ? u"TTesMusicPlayer: a sound output is back at show time "
                       : u"TTesMusicPlayer: a sound output was found at show time ",
             std::round(time), u" ms; the music plays from there");
  HadOutput = true;
  Loader->SETPLAYER(Output.get());
  AskAgainFrom(time);
}

void TTesMusicPlayer::WatchOutput(double now) {
  if (Output && Output->GETLOST())
    LoseOutput(now, false);
  else if (Output && OutputStands(now))
    LoseOutput(now, true);
  if (Lost) TryNewOutput(now);
}

bool TTesMusicPlayer::OutputStands(double now) {
  if (!RealTimeClock) return false;
  const double clock = Output->GETTIME();
  // Only a stand seen pass by pass counts: a gap between two passes is this process standing,
  // which the stall rule judges.
  if (clock != Stand.Clock || now - Stand.LastPass > kStallMs) Stand = {now, clock, now};
  Stand.LastPass = now;
  return now - Stand.Since > (clock > 0 ? kOutputStandsMs : kFirstMoveMs);
}

void TTesMusicPlayer::ShiftRewound(const std::vector<int32_t>& rewound, double by) {
  if (by == 0 || rewound.empty()) return;
  for (TPlayItem* item : Items)
    if (auto* sequence = dynamic_cast<TPlaySequence*>(item);
        sequence && !sequence->Started && !sequence->Stopped &&
        std::ranges::find(rewound, sequence->Id) != rewound.end())
      sequence->REWIND(std::max(0.0, sequence->StartOffset + by));
}

void TTesMusicPlayer::PASS() {
  GETEVENTLIST()->PROCESSEVENTS();
  WatchOutput(mvTesMusicPlayer2::MONOTONICTIME());
  uint32_t start = WPTIMEUTILS::TIMEGETTIME();
  double persist = 0;
  double cur = GETCURTIMEEX(persist);
  const double now = mvTesMusicPlayer2::MONOTONICTIME();
  TPaceReading since{};
  // A clock that has not moved since the last stall stands still: that stall's hold goes on, and
  // a stand long enough lets the output go (WatchOutput).
  if (Running && LostPace(persist, now, since) && persist != StallPersist) {
    HoldAfterStall(persist, now, since);
    cur = LastShow;
  } else if (Running && DriftsFromRealTime(persist, now)) {
    LOG()->NUM(
        u"TTesMusicPlayer: the sound output's clock kept off real time's pace over the last ",
        kDriftWindowMs, u" ms; it is let go as a lost output");
    LoseOutput(now, false);
    cur = GETCURTIMEEX(persist);
  }
  LastShow = cur;
  LastPersist = persist;
  JudgedAt = now;
  // Items never see the barrier itself: what ends there has ended.
  if (cur >= Barrier - 1) cur = Barrier - 1;
  if (Running) {
    // The horizon only grows: a lowered barrier must not have the same stretch scanned twice.
    if (cur + kLookAhead > Horizon) {
      SCANTIMEINTERVAL(Horizon, cur + kLookAhead, false);
      Horizon = cur + kLookAhead;
    }
  }
  LogSlow(u"+++++++++++++++++++ Main Synch Time ", start);
  start = WPTIMEUTILS::TIMEGETTIME();
  for (size_t i = 0; i < Items.size(); ++i)
    if (!Items[i]->Stopped) Items[i]->SYNCH(cur, Running);
  LogSlow(u"+++++++++++++++++++ Total Synch Time ", start);
  Operator->PROCESS();
  start = WPTIMEUTILS::TIMEGETTIME();
  bool allReady = true;
  for (size_t i = 0; i < Items.size();) {
    if (Items[i]->Stopped) {
      Free(Items[i]);  // leaves Items
      continue;
    }
    allReady = allReady && Items[i]->Ready;
    ++i;
  }
  if (StallHold && (allReady || now - StallHeldAt >= kStallHoldMs)) {
    // Unless the engine has held the clock meanwhile, it runs again from where it stood.
    if (Enabled) {
      LogNum(u"TTesMusicPlayer: clock runs again after the stall at ", LastShow);
      SETENABLEDINT(true);
    }
    StallHold = false;
  }
  // A clock held after a stall runs again by itself: nothing for the engine to wait for.
  Ready = Running || allReady || StallHold;
  LogSlow(u"+++++++++++++++++++ Total Free and Pack Time ", start);
}

void TTesMusicPlayer::MAINLOOP() {
  PASS();
  WPTIMEUTILS::SLEEP(5);
}

}  // namespace sp
