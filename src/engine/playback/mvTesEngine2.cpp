#include "engine/playback/mvTesEngine2.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <utility>

#include "base/core/AssertHook.h"
#include "base/core/wpCommandLine.h"
#include "base/log/StartupTrace.h"
#include "base/log/wpLog.h"
#include "base/text/mvUTF8.h"
#include "base/threads/mvApplication.h"
#include "base/time/MonotonicClock.h"
#include "base/time/ProcessorClock.h"
#include "base/time/WPTIMEUTILS.h"
#include "engine/dialogs/mvTesDialogs.h"
#include "engine/frame/FirstDrawWarmUp.h"
#include "engine/frame/mvTesEngineUtils2.h"
#include "engine/overlay/ThirdSlideFace.h"
#include "engine/playback/EngineThreadContext.h"
#include "engine/slides/mvTesSlideLoader2.h"
#include "engine/slides/mvTesSlideUtils3.h"
#include "media/music/mvTesMusicPlayer2.h"
#include "media/output/wpMusic3.h"
#include "presentation/files/wpLoadCallBack.h"
#include "presentation/objects/mvTesObjects4.h"
#include "presentation/show/mvTesSource2.h"
#include "render/drawing/DrawManager3D2.h"

namespace sp {

namespace {

// The slide window the engine asks of the loader.
constexpr int32_t kWindowSize = 3;
// Times within this of the duration count as having reached it: positions travel in whole ms.
constexpr double kEndTolerance = 0.5;

int64_t WideMs(double ms) {
  if (std::isnan(ms)) return 0;
  if (ms >= 9.0e18) return INT64_MAX;
  if (ms <= -9.0e18) return INT64_MIN;
  return static_cast<int64_t>(std::trunc(ms));
}

int32_t SaturateMs(int64_t ms) {
  return static_cast<int32_t>(std::clamp<int64_t>(ms, INT32_MIN, INT32_MAX));
}

// Slide times on the whole ms, as the slide loader picks its window
// (TSlideProducer::GETVISIBLEINTERVAL): judged on finer times, a show held a fraction of a ms past
// a cut would wait for ever for a window in which the slide that left is not first.
double WholeMs(double ms) { return std::nearbyint(ms); }

bool Covers(const TDrawContainer* c, double t) {
  return c && WholeMs(c->Times.Start) <= t && t <= WholeMs(c->Times.End);
}

}  // namespace

int32_t SATURATEDMS(double ms) { return SaturateMs(WideMs(ms)); }

int32_t LOADERMODE2ALLOCMODE(int32_t screenMode, bool hasBorder) {
  if (screenMode == 1) return TWM_FULLSCREEN;
  return hasBorder ? TWM_BORDER : TWM_NOBORDER;
}

double LOOPBACKTIME(double t, double stopTime, double loopLength) {
  if (!(loopLength > 0)) return t;
  // Whole loop lengths back, however far the clock ran past the loop's end.
  const double loops = std::floor((t - stopTime) / loopLength) + 1;
  if (loops > 0) t -= loops * loopLength;
  while (t >= stopTime) t -= loopLength;
  return t;
}

TTesEngine::TTesEngine(TDrawDevice* device, bool ownsDevice, bool paused, bool overlayFlag,
                       TPostEventList* clientEvents)
    : TCustomTesEngine(clientEvents != nullptr ? clientEvents : APP),
      ClockGap(TTesMusicPlayer::kStallMs, kMusicWaitMs),
      DrawController(new TTesDrawController(device, ownsDevice)),
      Root(new TRootItem(true)),
      OverlayFlag(overlayFlag) {
  Paused = paused;
  RepStop.Time = NOPOINTTIME;
  RepStop.RunTime = NOPOINTTIME;
}

std::string TTesEngine::GETHOVERCLASSNAME() const {
  std::lock_guard lock(HoverLock);
  return HoverClassName;
}

void TTesEngine::SetHover(bool hasAction, std::string className) {
  HoverHasAction.store(hasAction);
  std::lock_guard lock(HoverLock);
  HoverClassName = std::move(className);
}

void TTesEngine::DISPOSE() {
  STOP();
  TCustomTesEngine::DISPOSE();
  if (OwnsSource && Source) Free(Source);
  Source = nullptr;
  Root.Reset();
  DrawController.Reset();
}

// ---- Opening

void TTesEngine::OPEN(TFileAccessor* accessor, TIniFile* ini, bool flag1, bool flag2,
                      double positionMs) {
  SP_ASSERT(ini != nullptr, "TTesEngine.Open: no project text");
  auto* source = new TTesSource(accessor, ini, flag2);
  source->OwnsAccessor = flag1;
  TTesSource* previous = Source;
  const bool ownedPrevious = OwnsSource;
  const bool wasPaused = Paused;
  OPENINT(source, positionMs, false);
  OwnsSource = true;
  if (!previous || previous == source || !ownedPrevious) return;
  // A playing music player keeps playing the previous show until the next deactivation.
  if (!wasPaused && Music && Music->Source == previous && !Music->OwnsSource)
    Music->OwnsSource = true;
  else
    Free(previous);
}

void TTesEngine::OPENINT(TTesSource* source, double positionMs, bool reopen) {
  EndReported = false;
  LOG()->NUM(reopen ? u"Reopen from new position>>>>>>>> " : u"Open from new position>>>>>>>> ",
             positionMs, u"");
  uint32_t started = 0;
  LOG()->TIMESTART(started);
  STARTUPSTAGE("engine");
  const bool paused = Paused;
  if (paused) SETACTIVE(false);
  STOPLOADERWAIT(true, paused);
  Source = source;
  if (!source) return;

  Loader.Reset(new TTesSlideLoader(source, kWindowSize, {0, 0}, false));
  PrepareBeforeClock = true;
  Loader->GETTIMING()->PrepareAhead = Stage >= TStartupStage::WindowFilling;
  StartFailureReported = false;
  // Another show has not started by its predecessor's frames and clock.
  if (!reopen) ClockHasRun = FrameShown = false;
  Loader->Target = TRef<TPostEventList>::Share(GETEVENTLIST());
  Loader->EventCode = TEE_SLIDELIST;
  if (TSlideCache* cache = Loader->GETCACHE())
    cache->OnPreload = [this](TSlideCache* c, TDrawContainer* container) {
      ONPRELOAD(c, container);
    };
  Loader->OnThreadEnd = [this] { RELEASEDRAWTHREAD(DrawController->DRAWER()); };

  // Without a player the clock would never run: a show opened while playing gets one too, made
  // on the next pass.
  if (paused || !Music) {
    DropMusicOpening();
    Music.Reset();
  }

  if (!reopen) {
    POSTWINDOWSETUP(Loader->GETSIZE().cx, Loader->GETSIZE().cy,
                    LOADERMODE2ALLOCMODE(Loader->GETSCREENMODE(), Loader->GETHASBORDER()));
    DrawController->INIT();
    // The engine's thread draws with the context the device was made with, instead of making one
    // of its own before its first frame. A show opened on the engine's thread keeps its context:
    // its renderer's state goes with it.
    if (!IsCurrentThread()) RELEASEDRAWTHREAD(DrawController->DRAWER());
    STARTUPSTAGE("device");
  }
  const TSize size = DrawController->GETCONTROLLERSIZE();
  Loader->SETSIZE({std::max(10, size.cx), std::max(10, size.cy)});
  Loader->INIT(COMMANDS()->FINDCOMMAND(u"cover") != nullptr);

  if (LOADTHIRDSLIDE) {
    TThirdSlideArgs args;
    args.Accessor = source->Accessor;
    args.Ini = source->Ini;
    args.Viewport = Loader->GETVIEWPORT();
    args.TotalTime = static_cast<int32_t>(std::clamp(std::nearbyint(source->Duration),
                                                     0.0, 2147483647.0));
    // The player that is still to come takes the engine's volume on its first pass.
    args.Volume = Music ? Music->GETVOLUME() : wpMusic3::MUSICALLOC ? Volume : 0;
    args.NoPanel1 = OverlayFlag;
    args.ViewportSize = {args.Viewport.Width(), args.Viewport.Height()};
    args.WindowSize = Loader->GETSIZE();
    args.IsPlaying = [this] { return ONISPLAYING(); };
    args.OnPositionChange = [this](double ms) { ONNAVBARPOSCHANGE(ms); };
    args.OnVolumeChange = [this](double volume) { ONSETVOLUME(volume); };
    args.Root = Root.get();
    Overlay.Reset(LOADTHIRDSLIDE(args));
    STARTUPSTAGE("overlay");
  }
  UpdateDialogFlag();

  if (paused) MoveTo(positionMs);
  LOG()->TIMEEND(u"Loader Inited To Time : ", started, u"");
}

void TTesEngine::MoveTo(double positionMs) {
  TimeBase = positionMs;
  SetLoaderTime(positionMs);
  LastReportedPosition = FORCEREPORT;
  // The searches continue from a point only when they start at its time: none is current now.
  RepStop = TRepStopInfo{};
  RepStop.Time = NOPOINTTIME;
  RepStop.RunTime = NOPOINTTIME;
  GETNEXTRUNAPP(positionMs, RepStop);
  GETNEXTBARRIER(positionMs, RepStop);
  Halted = false;
}

void TTesEngine::NewMusicPlayer() {
  DropMusicOpening();
  Music.Reset();
  if (!Source) return;
  Music.Reset(new TTesMusicPlayer(Source, false));
  UseNewMusic(Music->START());
}

void TTesEngine::UseNewMusic(bool started) {
  if (!started) ReportStartFailure(u"TTesEngine: the music player's threads did not start");
  Music->SETENABLED(false);
}

void TTesEngine::DropMusicOpening() {
  // Freeing the opening waits for its thread, which reads the source.
  MusicOpening.Reset();
}

void TTesEngine::STOP() {
  if (Stopped) return;
  Stopped = true;
  TCustomTesEngine::STOP();
  STOPLOADERWAIT(true, true);
}

bool TTesEngine::STOPWITHIN(uint32_t limitMs) {
  if (Stopped) return true;
  const uint32_t started = WPTIMEUTILS::TIMEGETTIME();
  const auto left = [&] {
    const uint32_t spent = WPTIMEUTILS::TIMEGETTIME() - started;
    return spent < limitMs ? limitMs - spent : 0u;
  };
  TCustomTesEngine::ABORT();
  if (!WAITTHREADEXIT(limitMs)) return false;
  // The loader is the engine thread's until that has ended.
  if (!AbortLoader(left())) return false;
  // A sound output that does not finish opening is waited for no longer than the rest.
  if (MusicOpening && !MusicOpening->WAITTHREADEXIT(left())) return false;
  STOP();
  return true;
}

bool TTesEngine::AbortLoader(uint32_t limitMs) {
  if (!Loader) return true;
  const uint32_t started = WPTIMEUTILS::TIMEGETTIME();
  Loader->ABORT();
  // A loader blocked in sending its slide list ends only once the list was handled.
  while (!Loader->WAITTHREADEXIT(3)) {
    GETEVENTLIST()->PROCESSEVENTS();
    if (WPTIMEUTILS::TIMEGETTIME() - started >= limitMs) return false;
  }
  return true;
}

void TTesEngine::STOPLOADERWAIT(bool freeLoader, bool freeMusic) {
  AbortLoader(UINT32_MAX);
  if (freeMusic) {
    DropMusicOpening();
    if (Music) Music->SETENABLED(false);
    Music.Reset();
  }
  if (freeLoader) {
    Loader.Reset();
    Containers = {};
    ContainerCount = 0;
    Overlay.Reset();
    DialogOpen = false;
  }
}

void TTesEngine::INITIALIZER() {
  TCustomTesEngine::INITIALIZER();
  // This thread takes the context the device was made with before the loader starts, which
  // could otherwise take it first and leave this thread to make one before its first frame; the
  // loader makes its own while it prepares the first slide.
  STARTDRAWTHREAD(DrawController->DRAWER());
  StartLoader();
  DrawUnseenFrame();
}

void TTesEngine::FINALIZER() {
  RELEASEDRAWTHREAD(DrawController->DRAWER());
  TCustomTesEngine::FINALIZER();
}

// ---- Clock and state

double TTesEngine::GETLOADERTIME() const {
  return Loader ? Loader->GETTIMING()->Time.load() : ShowTime;
}

void TTesEngine::SetLoaderTime(double t) {
  ShowTime = t;
  if (Loader) Loader->GETTIMING()->Time = t;
}

int32_t TTesEngine::DurationMs() const { return Source ? SATURATEDMS(Source->Duration) : 0; }

double TTesEngine::GETACTUALTIME() {
  if (!Active || !Music) return TimeBase;
  if (!HeardClock) {
    LastClockInput = Music->GETCURTIME() - TimeBase;
    return Interpolator.PULSE(LastClockInput);
  }
  // The heard clock is smooth between the mixer's steps already: smoothed again from the passes'
  // intervals it would lag whenever a pass comes late.
  LastClockInput = Music->GETHEARDTIME() - TimeBase;
  return LastClockInput;
}

bool TTesEngine::HoldsAfterGap() {
  const double now = mvTesMusicPlayer2::MONOTONICTIME();
  if (!Active || !Music) {
    ClockGap.IDLE(now, PROCESSORMS());
    return false;
  }
  // The system's clock has no verdict to wait for: the engine judges the gap after reading it.
  if (!Music->OnRealTimeClock()) return false;
  return ClockGap.HOLDS(now, Music->JudgedAt.load(), Music->Ready.load());
}

bool TTesEngine::StoodSinceLastPass() {
  if (!Active || !Music || Music->OnRealTimeClock()) return false;
  if (!ClockGap.STOOD(mvTesMusicPlayer2::MONOTONICTIME(), PROCESSORMS())) return false;
  // The show is held where its last frame stood, and the clock is set there as for a seek before
  // it runs again: nothing that was drawn goes back, and nothing leaps.
  LOG()->NUM(u"TTesEngine: the process stood; the show goes on from where it stood at ",
             GETLOADERTIME(), u"");
  StoodMs += ClockGap.STOODMS();
  SETACTIVE(false);
  return true;
}

double TTesEngine::FRAMETIME() {
  // What the clock reads after the process stood may have run ahead in the sound output's burst:
  // the pictures stay where they stood until the music player has held its clock or let it run.
  if (HoldsAfterGap()) {
    ClockReadAt = MONOTONICMS();
    return GETLOADERTIME();
  }
  const double t = GETACTUALTIME();
  // The system's clock runs on through a stop, which only the engine's own passes show: judged on
  // a reading taken after the clock's, so that a stop between the two is seen too.
  if (StoodSinceLastPass()) {
    ClockReadAt = MONOTONICMS();
    return GETLOADERTIME();
  }
  ClockReadAt = MONOTONICMS();
  if (!Active || !Music || !HeardClock) {
    FrameTimeValid = false;
    return t;
  }
  double frame = t + PresentationDelay.GET();
  // A delay that shrinks must not take the pictures back while the clock runs on: they wait for
  // the clock instead. A clock that went back (a seek, a loop) is followed.
  if (FrameTimeValid && t >= LastClockTime) frame = std::max(frame, LastFrameTime);
  FrameTimeValid = true;
  LastClockTime = t;
  LastFrameTime = frame;
  return frame;
}

void TTesEngine::NoteFramePresented() {
  T3DDrawer* drawer = DrawController->DRAWER();
  const double presented = drawer ? drawer->LASTPRESENTED() : 0;
  if (presented > ClockReadAt) PresentationDelay.ADD(presented - ClockReadAt);
}

bool TTesEngine::READY() { return Active || HOLDSVISIBLESLIDES(); }

// A frame may be drawn exactly when the clock may run: both need the slides the time shows.
bool TTesEngine::READYDRAW() { return READY(); }

// The clock may start, and a frame be drawn, as soon as the slides the show time shows are
// prepared: the first one alone, or both while the next one's transition runs. The rest of the
// window is prepared while they stand.
bool TTesEngine::HOLDSVISIBLESLIDES() {
  if (ContainerCount < 1) return false;
  const double t = WholeMs(GETLOADERTIME());
  const TDrawContainer* first = Containers[0];
  if (!first || t < WholeMs(first->Times.Start + first->Times.EffectIn) ||
      t > WholeMs(first->Times.VisibleEnd))
    return false;
  // Before its end the first slide shows alone; from then on the next one has begun.
  if (t < WholeMs(first->Times.End)) return true;
  return ContainerCount >= 2 && Covers(Containers[1], t);
}

bool TTesEngine::ISMUSICREADY() {
  if (!Music) return false;
  if (!Active) {
    const double t = GETLOADERTIME();
    if (Music->GETCURTIME() != t || Music->RequestedBarrier.load() != RepStop.Time ||
        StoodMs > 0)
      Music->SETTIMEEX(t, RepStop.Time, std::exchange(StoodMs, 0.0));
  }
  if (Music->Ready.load()) {
    MusicWaitStart.reset();
    MusicWaitLogged = false;
    return true;
  }
  // A sound that takes long to open must not hold the pictures: it plays late, or not at all.
  const double now = mvTesMusicPlayer2::MONOTONICTIME();
  if (!MusicWaitStart) MusicWaitStart = now;
  if (now - *MusicWaitStart < kMusicWaitMs) return false;
  if (!MusicWaitLogged) {
    LOG()->INT(u"TTesEngine: the music is not ready after ms: ", kMusicWaitMs,
               u"; the show goes on without waiting for it");
    MusicWaitLogged = true;
  }
  return true;
}

void TTesEngine::SETACTIVE(bool value) {
  if (value == Active.load()) return;
  if (!value) {
    Interpolator.SETPAUSED(true);
    Active = false;
    if (Music) Music->SETENABLED(false);
    TimeBase = GETLOADERTIME();
    SETPRELOADMODE(PM_REALTIME);
    // The player still playing a previous show gives way to one on the current show.
    if (Music && Music->OwnsSource && OwnsSource && Music->Source != Source) NewMusicPlayer();
    return;
  }
  if (T3DDrawer* drawer = DrawController->DRAWER()) {
    for (int32_t i = 0; i < ContainerCount; ++i) {
      TDrawContainer* c = Containers[static_cast<size_t>(i)];
      if (!c || !c->Slide) continue;
      c->Slide->PRELOAD(drawer);
      const double at = TimeBase - c->Times.Start;
      c->Slide->PRELOADEX(drawer, at);
      LOG()->NUM(u"PreloadEx Time: ", at, u"");
    }
  }
  if (Music) {
    if (Music->RequestedBarrier.load() != RepStop.Time) Music->SETBARIER(RepStop.Time);
    Music->SETENABLED(true);
  }
  Active = true;
  ClockHasRun = true;
  PrepareBeforeClock = false;
  STARTUPSTAGE("clock");
  // The interpolator is still paused: this is the music clock less the frozen show time.
  TimeBase = GETACTUALTIME();
  SETPRELOADMODE(PM_HIGH);
  Interpolator.SETPAUSED(false);
}

bool TTesEngine::CHECKSHOWEND(bool /*result*/) {
  if (!Loader || !Source || Source->EndAction == eaRepeat) return false;
  const double duration = Source->Duration;
  const double t = GETLOADERTIME();
  const bool beyond = t > duration;
  // A stop or close show's clock stands at the duration (its barrier): reaching it is the end.
  const bool reached = Active && t >= duration - kEndTolerance;
  if ((beyond || reached) && !EndReported) {
    EndReported = true;
    POSTPOSITION(DurationMs(), DurationMs(), true);
  }
  if (!beyond) return false;
  SetLoaderTime(duration);
  return true;
}

void TTesEngine::GETNEXTBARRIER(double t, TRepStopInfo& info) {
  const bool endless = !Source || Source->EndAction == eaRepeat;
  const int64_t lastIndex = endless ? NOPOINTINDEX : int64_t{Source->SlidesCount} - 1;
  const double lastTime = endless ? NOPOINTTIME : Source->Duration;
  if (RepStopEnabled && Source && Source->SlidesCount > 0) {
    const int32_t count = Source->SlidesCount;
    int64_t index = (info.Valid && t == info.Time) ? info.Index : Source->GETSLIDEINDEX(t);
    if (index < 0) index = 0;
    // At most a show's pass of slides that end after t; the ones ending before do not count.
    for (int32_t examined = 0, guard = 0; examined < count && index <= lastIndex && guard < 2 * count + 2;
         ++index, ++guard) {
      TSlideTimes times;
      Source->GETSLIDETIMESWITHREP(static_cast<int32_t>(index), times);
      if (times.End <= t) continue;
      ++examined;
      double loop = 0;
      if (Source->ISSLIDEREPSTOP(static_cast<int32_t>(index % count), loop)) {
        info.Valid = true;
        info.Index = static_cast<int32_t>(index);
        info.Time = times.End;
        info.LoopLength = loop;
        return;
      }
    }
  }
  info.Valid = false;
  info.Index = static_cast<int32_t>(lastIndex);
  info.Time = lastTime;
  info.LoopLength = 0;
}

void TTesEngine::GETNEXTRUNAPP(double t, TRepStopInfo& info) {
  if (RepStopEnabled && Source && Source->SlidesCount > 0) {
    const int32_t count = Source->SlidesCount;
    // Right after a point fired the search goes on from the next index, so that a second point
    // at the same time is found too.
    const bool after = t == info.RunTime;
    int64_t index = after ? int64_t{info.RunIndex} + 1 : Source->GETSLIDEINDEX(t);
    if (index < 0) index = 0;
    for (int32_t k = 0; k < count && index < NOPOINTINDEX; ++k, ++index) {
      std::u16string command;
      if (!Source->ISITEMRUNACTION(static_cast<int32_t>(index % count), command)) continue;
      TSlideTimes times;
      Source->GETSLIDETIMESWITHREP(static_cast<int32_t>(index), times);
      const double at = times.Start + 1;
      if (at > t || (after && at == t)) {
        info.RunIndex = static_cast<int32_t>(index);
        info.RunTime = at;
        info.RunCommand = std::move(command);
        return;
      }
    }
  }
  info.RunIndex = NOPOINTINDEX;
  info.RunTime = NOPOINTTIME;
  info.RunCommand.clear();
}

// ---- The frame loop

void TTesEngine::MAINLOOP() {
  STARTUPSTAGE("engine-thread");
  SyncVolume();
  if (!HandleQueue()) return;
  if (GETPENDINGREQUEST()) PROCESSASYNCOPEN();
  if (CannotDraw()) return;
  StartLoader();
  OpenPendingMusic();
  TDrawControllerState state = DrawController->GETSTATE();
  bool newActive = DecideActive(state);
  if (!newActive) {
    if (Active) {
      LOG()->STR(u"TTesEngine.MainLoop: SetActive(False) - Stop by not NewActive");
      state |= DCS_REFRESHED;
    }
    SETACTIVE(false);
  }
  HandleDeviceReinit(state, newActive);
  // A window of a new size shows the slides laid out for it.
  if ((state & DCS_RESIZED) && !(state & DCS_RENDERLOST)) ReopenAtDeviceSize();
  if (newActive && !Active) {
    LOG()->STR(u"TTesEngine.MainLoop: SetActive(True) - Start by NewActive");
    SETACTIVE(true);
  }
  if (GETTERMINATED()) return;
  const double t = FRAMETIME();
  if (OnPassClock && Active) OnPassClock(t, LastClockInput);
  if (Overlay) Overlay->TIMER(t);
  if (Loader) Loader->GETTIMING()->RawTime = t;
  HandleStopPoint(t);
  CHECKSHOWEND(false);
  HandleLaunchPoint();
  DrawPass(state);
  NoteFramePresented();
  UpdateDialogFlag();
  Pace();
  ReportPosition();
}

void TTesEngine::SyncVolume() {
  if (Music && Music->GETVOLUME() != Volume) Music->SETVOLUME(Volume);
}

bool TTesEngine::HandleQueue() {
  TThreadEventList* queue = GETEVENTLIST();
  if (queue->GETCLOSED()) {
    WPTIMEUTILS::SLEEP(1);
    return false;
  }
  queue->PROCESSEVENTS();
  return true;
}

void TTesEngine::StartLoader() {
  if (!Loader || Loader->GETSTARTED() || StartFailureReported) return;
  // A loader that stopped on a failure would fail again: the show cannot go on.
  if (Loader->GETFAILED())
    ReportStartFailure(u"TTesEngine: the slide loader stopped");
  else if (!Loader->START())
    ReportStartFailure(u"TTesEngine: the slide loader thread did not start");
}

void TTesEngine::LOOPFAILED(const char* what) {
  // The engine's loop is over: without this the player would wait for frames that never come.
  ReportStartFailure(u"TTesEngine: the frame loop stopped: " + UTF8TOWIDESTRING(what));
}

void TTesEngine::OpenPendingMusic() {
  if (!Music && !MusicOpening && Source) {
    // Its thread starts from the engine's, once the graphics driver is in: a thread started
    // while the driver loads waits for it.
    MusicOpening.Reset(new TMusicOpening(Source));
    if (!MusicOpening->EXECUTE()) {
      // Without its thread the player is made here; that drops the opening.
      NewMusicPlayer();
      STARTUPSTAGE("music");
      return;
    }
  }
  TakeOpenedMusic();
}

void TTesEngine::TakeOpenedMusic() {
  if (!MusicOpening || !MusicOpening->ENDED()) return;
  TRef<TMusicOpening> opening = std::move(MusicOpening);
  bool started = false;
  Music = opening->TAKE(started);
  if (!Music) return;
  UseNewMusic(started);
  STARTUPSTAGE("music");
}

void TTesEngine::ReportStartFailure(std::u16string_view logLine) {
  // Without its loader, its clock or its drawing the show does not play on: the player is told
  // to end, with what to tell the user, instead of waiting for ever.
  LOG()->STR(logLine);
  if (StartFailureReported) return;
  StartFailureReported = true;
  // A show the user never saw play did not start, even when its clock ran unseen.
  POSTFAILURE(ClockHasRun && FrameShown ? PLAYBACKSTOPPEDERROR : PLAYBACKSTARTERROR);
}

bool TTesEngine::CannotDraw() {
  if (!DrawController->GETRENDERERFAILED()) return false;
  // Trying again every pass would only fill the log: the show has failed.
  if (!StartFailureReported) ReportStartFailure(u"TTesEngine: nothing can be drawn");
  Pace();
  return true;
}

bool TTesEngine::DecideActive(TDrawControllerState state) {
  if (!Source) return false;
  bool value = !Paused && !Halted && !(Overlay && Overlay->GETPAUSED()) && READY() &&
               ISMUSICREADY();
  if (Source->PauseWhenInactive && !(state & DCS_ACTIVE)) value = false;
  if (Active && CHECKSHOWEND(true)) value = false;
  return value;
}

void TTesEngine::HandleDeviceReinit(TDrawControllerState state, bool& newActive) {
  if (!(state & DCS_RENDERLOST) || !(state & DCS_INITED)) return;
  // The frame is drawn and reported again; the window stays up.
  if (Stage > TStartupStage::Opening) SetStage(TStartupStage::Opening);
  newActive = false;
  if (Active) LOG()->STR(u"TTesEngine.MainLoop: SetActive(False) - Stop by Reinited");
  SETACTIVE(false);
  T3DDrawer* drawer = DrawController->DRAWER();
  if (drawer) {
    for (int32_t i = 0; i < ContainerCount; ++i)
      if (TDrawContainer* c = Containers[static_cast<size_t>(i)]; c && c->Slide)
        c->Slide->UNLOAD(drawer);
  }
  ReopenAtDeviceSize();
  if (drawer) {
    for (int32_t i = 1; i < ContainerCount; ++i)
      if (TDrawContainer* c = Containers[static_cast<size_t>(i)]; c && c->Slide)
        c->Slide->PRELOAD(drawer);
  }
  LOG()->INT(u"DrawDevice Reinited (Slides:", ContainerCount, u")");
}

void TTesEngine::ReopenAtDeviceSize() {
  const TSize size = DrawController->GETCONTROLLERSIZE();
  const TSize wanted{std::max(10, size.cx), std::max(10, size.cy)};
  if (!Loader || (wanted.cx == Loader->GETSIZE().cx && wanted.cy == Loader->GETSIZE().cy)) return;
  LOG()->INTS(
      u"OpenInt on diff size: ",
      std::vector<int64_t>{wanted.cx, wanted.cy, Loader->GETSIZE().cx, Loader->GETSIZE().cy}, u"");
  OPENINT(Source, GETACTUALTIME(), true);
}

void TTesEngine::HandleStopPoint(double t) {
  if (!Active || !RepStop.Valid || t < RepStop.Time) {
    // Frames are drawn ahead of the clock, but not past the end where a show that does not
    // repeat stands: there the loader would move on to a next pass that never comes.
    SetLoaderTime(Active && !RepStop.Valid ? std::min(t, RepStop.Time) : t);
    return;
  }
  LOG()->STR(u"TTesEngine.MainLoop: SetActive(False) - Stop by Barrier");
  SETACTIVE(false);
  if (RepStop.LoopLength <= 0) {
    Halted = true;
    SetLoaderTime(RepStop.Time);
    GETNEXTBARRIER(RepStop.Time, RepStop);
  } else {
    SetLoaderTime(LOOPBACKTIME(t, RepStop.Time, RepStop.LoopLength));
  }
  TimeBase = GETLOADERTIME();
  if (Music) Music->SETTIMEEX(TimeBase, RepStop.Time);
}

void TTesEngine::HandleLaunchPoint() {
  if (!Active || GETLOADERTIME() < RepStop.RunTime) return;
  std::u16string command = RepStop.RunCommand;
  GETNEXTRUNAPP(RepStop.RunTime, RepStop);
  if (command.empty()) return;
  TTesActionInfo action;
  action.Action = 10;
  action.TextParam = std::move(command);
  SENDTESACTION(action);
}

void TTesEngine::DrawPass(TDrawControllerState state) {
  const bool firstFrameSent = GETFIRSTFRAMESENT();
  // Until the first frame of an open (or of a re-initialised device) is out, every pass that can
  // draw paints: the pass that saw the device come back may have had nothing to draw yet.
  const bool forced = (state & (DCS_REFRESHED | DCS_RENDERLOST)) != 0 || !firstFrameSent;
  if (ContainerCount > 0) {
    const bool ready = READYDRAW();
    AdvanceStartup(ready);
    if (ready) {
      DRAWITEMS(Containers.data(), ContainerCount, Overlay.get(), forced);
      return;
    }
    if (state & DCS_REFRESHED) DRAWITEMS(nullptr, 0, nullptr, true);
    return;
  }
  AdvanceStartup(false);
  // A show without slides still shows its first frame (the hider), so that the window appears.
  if (Source && Source->SlidesCount == 0 && (!firstFrameSent || forced)) {
    Root->CLEAR();
    PrepareRoot();
    try {
      PaintRoot();
      PostFirstFrame();
    } catch (...) {
      LOG()->STR(u"TTesEngine.DrawItems: frame not painted");
    }
  }
}

void TTesEngine::Pace() {
  const uint32_t elapsed = WPTIMEUTILS::TIMEGETTIME() - LastPassClock;
  WPTIMEUTILS::SLEEP(elapsed > 16 ? 1 : 3);
  LastPassClock = WPTIMEUTILS::TIMEGETTIME();
}

void TTesEngine::ReportPosition() {
  const double t = GETLOADERTIME();
  if (std::fabs(t - static_cast<double>(LastReportedPosition)) <= 20.0) return;
  LastReportedPosition = WideMs(t);
  POSTPOSITION(SaturateMs(LastReportedPosition), DurationMs(), false);
}

void TTesEngine::UpdateDialogFlag() { DialogOpen = Overlay && Overlay->GETLASTDIALOG() != nullptr; }

// ---- Drawing

std::span<TComposedSlide* const> TTesEngine::Compose(TDrawContainer* const* containers,
                                                     int32_t count) {
  SlideViews.clear();
  SlidePointers.clear();
  for (int32_t i = 0; i < count; ++i) {
    TDrawContainer* c = containers[i];
    if (!c) continue;
    SlideViews.emplace_back(c, c->Slide, c->Effect.get());
  }
  for (TContainerSlide& view : SlideViews) SlidePointers.push_back(&view);
  return SlidePointers;
}

void TTesEngine::PrepareRoot() {
  if (T3DDrawer* drawer = DrawController->DRAWER())
    drawer->SETVIEWPORT(Loader ? Loader->GETVIEWPORT() : TRect{});
  if (Source) {
    Root->HiderColor = Source->HiderColor;
    Root->UnsharpAmount = Source->UnsharpAmount;
  }
}

bool TTesEngine::PaintRoot() {
  const bool painted = DrawController->PAINT(Root.get());
  if (painted && !DrawController->GETFRAMESKIPPED()) FrameShown = true;
  return painted;
}

void TTesEngine::PrepareTransitions(TDrawContainer* const* containers, int32_t count) {
  T3DDrawer* drawer = DrawController->DRAWER();
  if (!drawer || drawer->EFFECTER()) return;
  // After a frame, not in a transition's first: a slide of the window comes in with one.
  for (int32_t i = 0; i < count; ++i)
    if (containers[i] && TTesFilter::ISREAL(containers[i]->Effect.get())) {
      drawer->PREPARETRANSITIONBUFFERS();
      return;
    }
}

void TTesEngine::PrepareCellsAhead() {
  // A still this long is not a slide that changes frame by frame, whose cells would be rendered
  // again at each change.
  constexpr double kStillMs = 100;
  T3DDrawer* drawer = DrawController->DRAWER();
  if (!drawer) return;
  const double shown = drawer->LASTPRESENTED();
  if (ClockReadAt - shown < kStillMs) return;
  for (size_t k = 1; k < SlidePointers.size(); ++k) {
    TComposedSlide* incoming = SlidePointers[k];
    if (incoming->GETTIMES().Start <= incoming->GETTIME()) continue;
    TComposedSlide* outgoing = SlidePointers[k - 1];
    TTesFilter* effect = incoming->GETEFFECT();
    if (!TTesFilter::ISREAL(effect) || outgoing->GETTIMES().Start > outgoing->GETTIME()) return;
    if (CellsAheadFor == effect && CellsAheadAfterFrame == shown) return;
    CellsAheadFor = effect;
    CellsAheadAfterFrame = shown;
    try {
      drawer->PREPARESLIDECELLS(outgoing->GETSLIDE(), incoming->GETSLIDE(), effect);
    } catch (...) {
      LOG()->STR(u"TTesEngine.PrepareCellsAhead: cells not rendered");
    }
    return;
  }
}

// The first frame's fixed costs (binding the window's surface, which makes its back buffer at the
// window's size, and the driver's first programs for what a slide draws) are paid while the
// loader still prepares the first slide. Nothing is presented.
void TTesEngine::DrawUnseenFrame() {
  if (!Source || Source->SlidesCount == 0 || !Loader) return;
  T3DDrawer* drawer = DrawController->DRAWER();
  if (!drawer || !drawer->GETINITED()) return;
  Root->CLEAR();
  PrepareRoot();
  TRef<TFirstDrawWarmUp> warmUp(new TFirstDrawWarmUp(Loader->GETVIEWPORT()));
  const bool unshown = drawer->DrawUnshown;
  drawer->DrawUnshown = true;
  try {
    DrawController->PAINT(warmUp.get());
  } catch (...) {
    LOG()->STR(u"TTesEngine.DrawUnseenFrame: frame not drawn");
  }
  drawer->DrawUnshown = unshown;
  warmUp->UNLOAD(drawer);
  // Drawn now, not with the first frame's own drawing.
  FINISHTHREADUPLOADS(drawer);
  STARTUPSTAGE("unseen");
}

// The first frame goes to the window before it is shown (its context keeps it as the picture the
// window maps with), and its report shows the window: the window appears with the frame in it.
void TTesEngine::PostFirstFrame() {
  if (GETFIRSTFRAMESENT()) return;
  POSTFIRSTDRAW();
  SetStage(TStartupStage::FirstFramePresented);
  // The loader goes on with the rest of its window, which it held back so as not to compete with
  // this frame.
  SetStage(TStartupStage::WindowFilling);
}

void TTesEngine::SetStage(TStartupStage stage) {
  static constexpr const char* kNames[] = {"opening", "frame", "shown", "playing"};
  Stage = stage;
  if (stage == TStartupStage::WindowFilling && Loader) Loader->GETTIMING()->PrepareAhead = true;
  STARTUPSTAGE(kNames[static_cast<size_t>(stage)]);
}

void TTesEngine::AdvanceStartup(bool ready) {
  if (Stage == TStartupStage::Opening && ready) STARTUPSTAGE("prepared");
  if (Stage == TStartupStage::WindowFilling && Active) SetStage(TStartupStage::Playing);
}

bool TTesEngine::DRAWITEMS(TDrawContainer* const* containers, int32_t count, TThirdSlide* overlay,
                           bool forced) {
  if (!Root->SETPARAMS(Compose(containers, count), overlay)) return false;
  if (!Root->GETMODIFIED() && !forced) {
    PrepareCellsAhead();
    return true;
  }
  PROCESSSLIDEMOUSE(MouseStore);
  PrepareRoot();
  try {
    const bool painted = PaintRoot();
    PostFirstFrame();
    PrepareTransitions(containers, count);
    return painted;
  } catch (...) {
    LOG()->STR(u"TTesEngine.DrawItems: frame not painted");
    return false;
  }
}

TImage* TTesEngine::GETSNAPSHOT(TDrawContainer* const* containers, int32_t count) {
  const bool suppressed = Overlay && Overlay->GETPANELSUPPRESSED();
  if (Overlay) Overlay->SETPANELSUPPRESSED(true);
  TImage* image = nullptr;
  T3DDrawer* drawer = DrawController->DRAWER();
  if (drawer && Root->SETPARAMS(Compose(containers, count), Overlay.get())) {
    PrepareRoot();
    const bool grabbing = drawer->SnapshotMode;
    drawer->SnapshotMode = true;
    try {
      if (drawer->DRAWITEM(Root.get())) image = drawer->GETIMAGE();
    } catch (...) {
      LOG()->STR(u"TTesEngine.GetSnapshot: frame not drawn");
    }
    drawer->SnapshotMode = grabbing;
  }
  if (Overlay) Overlay->SETPANELSUPPRESSED(suppressed);
  return image;
}

void TTesEngine::ONPRELOAD(TSlideCache* /*cache*/, TDrawContainer* container) {
  T3DDrawer* drawer = DrawController->DRAWER();
  if (!drawer || !container || !container->Slide) return;
  // The thread's context is made by its first driver call, after the slide's texts and decoding:
  // made first, it waited for the engine's own, as contexts are made one at a time.
  if (Active || PrepareBeforeClock) container->Slide->PRELOAD(drawer);
  container->Slide->PRELOADEX(drawer, 0);
  // The engine may draw the slide as soon as the list arrives.
  FINISHTHREADUPLOADS(drawer);
}

// ---- Actions and input

bool TTesEngine::SENDTESACTION(const TTesActionInfo& info) {
  if (info.Action == 0) return false;
  if (Overlay && (info.Action == 2 || info.Action == 3 || info.Action == 7 || info.Action == 12))
    Overlay->CLOSEALLMODALDIALOGS();
  TSlideProducer* producer = Loader ? Loader->GETPRODUCER() : nullptr;
  switch (info.Action) {
    case 4:
    case 15:
      // Without an overlay there is nothing to show a dialog on.
      if (Overlay && producer) {
        if (TTesDialog* dialog = producer->GETTESDIALOG(info.Action == 4 ? u"help" : info.TextParam))
          Overlay->ADDDIALOG(dialog);
      }
      UpdateDialogFlag();
      return true;
    case 16:
      if (Overlay && Overlay->GETLASTDIALOG()) {
        Overlay->DELETEDIALOG(-1);
        UpdateDialogFlag();
        return true;
      }
      break;
    default:
      break;
  }
  POSTACTION(info);
  return true;
}

bool TTesEngine::PROCESSSLIDEMOUSE(const TMouseStore& store) {
  TTesActionInfo action;
  bool handled = false;
  bool hasAction = false;
  std::string className;
  if (Overlay) {
    TTesObject* hit = nullptr;
    Overlay->MOUSEPROC(store.Shift, store.X, store.Y, store.Button, store.Action, action, hit,
                       handled);
    if (handled && hit && !hit->Action.empty()) {
      hasAction = true;
      className = hit->ClassName();
    } else if (Overlay->GETNAVPANELSTATUS() == 2) {
      className = "NavPanel";
    }
  }
  double t = GETLOADERTIME();
  if (t == 0) t = 0.1;
  for (int32_t i = ContainerCount - 1; i >= 0 && !handled; --i) {
    TDrawContainer* c = Containers[static_cast<size_t>(i)];
    if (!c || !c->Slide || !(c->Times.Start < t && t <= c->Times.VisibleEnd)) continue;
    TTesActionInfo found;
    TTesObject* hit = c->Slide->MOUSEPROC(store.Shift, static_cast<float>(store.X),
                                          static_cast<float>(store.Y), store.Button, store.Action,
                                          found, true);
    if (found.Action != 0) {
      action = found;
      handled = true;
    }
    if (hit && !hit->Action.empty()) {
      hasAction = true;
      className = hit->ClassName();
    }
  }
  SetHover(hasAction, std::move(className));
  return SENDTESACTION(action);
}

void TTesEngine::ONSETVOLUME(double volume) {
  Volume = static_cast<float>(volume);
  if (Music) Music->SETVOLUME(Volume);
}

void TTesEngine::ONNAVBARPOSCHANGE(double positionMs) {
  TTesActionInfo action;
  action.Action = 19;
  action.IntParam = SaturateMs(static_cast<int64_t>(
      std::clamp(std::nearbyint(positionMs), -2147483648.0, 2147483647.0)));
  SENDTESACTION(action);
}

void TTesEngine::DOMOUSEEVENT(mvTesEngineTypes::TMouseData* data) {
  MouseStore = {data->Shift, data->X, data->Y, 0, 0};
  const TMouseStore event{data->Shift, data->X, data->Y, data->Button, data->Action};
  if (!PROCESSSLIDEMOUSE(event) && data->MappedAction.Action != 0)
    SENDTESACTION(data->MappedAction);
}

void TTesEngine::DOSNAPSHOTEVENT() {
  TImage* image = GETSNAPSHOT(Containers.data(), ContainerCount);
  if (!image) {
    LOG()->STR(u"********************* Image not Assigned");
    return;
  }
  LOG()->INTS(u"********************* Image ",
              std::vector<int64_t>{image->Params.Width, image->Params.Height}, u"");
  POSTSNAPSHOT(image);
}

void TTesEngine::DOCLOSEDIALOGEVENT() {
  if (Overlay) Overlay->DELETEDIALOG(-1);
  UpdateDialogFlag();
}

void TTesEngine::DOHELPEVENT() {
  TTesActionInfo help;
  help.Action = 4;
  SENDTESACTION(help);
}

void TTesEngine::DOASYNCOPEN(TOpenParams& request) {
  TFileAccessor* accessor = std::exchange(request.Accessor, nullptr);
  TIniFile* ini = std::exchange(request.Ini, nullptr);
  OPEN(accessor, ini, true, true, request.Position);
}

void TTesEngine::DOASYNCSETPOSITION(TOpenParams& request) {
  SETACTIVE(false);
  MoveTo(request.Position);
}

}  // namespace sp
