// The engine: plays one opened show in real time on a thread of its own. It turns the music
// player's clock into frames, composes the prepared slides with their transition and the overlay,
// stops at stop points, repeats loop slides, fires program-launch points, and reports positions
// and actions to the main thread through the event protocol.
//
// Threads: the main thread calls the constructor, OPEN (before START), START, ISDIALOGMODE, the
// state readers below, STOP and Free, and posts requests to the engine's queue. Everything else
// runs on the engine thread. The loader thread calls ONPRELOAD only. Each of the three threads
// starts its own OpenGL context before its first drawing call; the engine and loader threads
// release theirs when they end.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/core/SysObj2.h"
#include "engine/clock/ClockGap.h"
#include "engine/clock/PresentationDelay.h"
#include "engine/clock/mvFrameInterpolation.h"
#include "engine/frame/TesRootItem.h"
#include "engine/frame/mvTesEngineUtils2.h"
#include "engine/playback/MusicOpening.h"
#include "engine/protocol/mvTesEngineTypes.h"

namespace sp {

class TDrawDevice;
class TTesDrawController;
class TTesMusicPlayer;
class TTesSlideLoader;
class TTesSource;
class TThirdSlide;
class TSlideCache;
class TImage;

// The engine's way from its first open to playing, one stage after the other; only a renderer
// lost and back takes it back, to a window that is shown but has no frame.
enum class TStartupStage : uint8_t {
  // The loader prepares the first slides while the engine and the music open.
  Opening,
  // The first frame is presented (into a window not yet shown, as the picture it maps with) and
  // reported, which shows the window.
  FirstFramePresented,
  // The loader prepares the rest of its window of three slides.
  WindowFilling,
  // The clock has run.
  Playing,
};

// The last mouse event, with its button and action cleared: the hover state is refreshed from it
// after every change of picture.
struct TMouseStore {
  uint32_t Shift = 0;
  int32_t X = 0;
  int32_t Y = 0;
  int32_t Button = 0;
  TMouseAction Action = 0;
};

// The next stop point and the next program-launch point.
struct TRepStopInfo {
  bool Valid = false;
  int32_t Index = 0;
  double Time = 0;
  // 0: the show halts there; above 0: it jumps back by this many ms.
  double LoopLength = 0;
  int32_t RunIndex = 0;
  double RunTime = 0;
  std::u16string RunCommand;
};

// The time no stop point or launch point is ever reached.
inline constexpr double NOPOINTTIME = 3.4e38;
inline constexpr int32_t NOPOINTINDEX = 2147483646;
// LastReportedPosition forcing the next report.
inline constexpr int64_t FORCEREPORT = -2147483647;
// The message of a show that cannot play: a thread of its playback did not start, or nothing can
// be drawn.
inline constexpr std::u16string_view PLAYBACKSTARTERROR = u"Can`t Start Show";
// The message of a show that failed once it had begun to play (memory ran out while playing).
inline constexpr std::u16string_view PLAYBACKSTOPPEDERROR = u"The show cannot go on";

class TTesEngine : public TCustomTesEngine {
 public:
  // Reports go to clientEvents (the application object's list when nil). The thread is not
  // started.
  TTesEngine(TDrawDevice* device, bool ownsDevice, bool paused, bool overlayFlag,
             TPostEventList* clientEvents = nullptr);

  // Opens a show: the engine makes its own source of the accessor and the project text and takes
  // both over. On the main thread before START, or on the engine thread for a queued request.
  void OPEN(TFileAccessor* accessor, TIniFile* ini, bool flag1, bool flag2, double positionMs);
  // Idempotent: the second call does nothing.
  void STOP() override;
  // STOP for a program that is closing: the engine, its loader and a music player still being
  // made get at most limitMs to end. False when they did not; they are then left running, asked
  // to stop, and the engine must not be freed (its disposal would wait for them without end).
  bool STOPWITHIN(uint32_t limitMs);

  // Main thread: a dialog is open over the show.
  bool ISDIALOGMODE() const { return DialogOpen.load(); }
  // Main thread reads and clears it to resume after a stop point.
  bool GETHALTED() const { return Halted.load(); }
  void SETHALTED(bool value) { Halted.store(value); }
  bool GETHOVERHASACTION() const { return HoverHasAction.load(); }
  std::string GETHOVERCLASSNAME() const;
  // Stop, loop and program-launch points are honoured only while set.
  void SETREPSTOPENABLED(bool value) { RepStopEnabled.store(value); }
  bool GETREPSTOPENABLED() const { return RepStopEnabled.load(); }

  // Any thread: the clock runs and frames follow it.
  bool GETACTIVE() const { return Active.load(); }
  // Engine thread (or any thread while it does not run).
  TTesSource* GETSOURCE() const { return Source; }
  TTesSlideLoader* GETLOADER() const { return Loader.get(); }
  TTesMusicPlayer* GETMUSIC() const { return Music.get(); }
  TTesDrawController* GETDRAWCONTROLLER() const { return DrawController.get(); }
  TRootItem* GETROOT() const { return Root.get(); }
  TThirdSlide* GETOVERLAY() const { return Overlay.get(); }
  const TRepStopInfo& GETREPSTOP() const { return RepStop; }
  double GETTIMEBASE() const { return TimeBase; }
  // The show time the slides follow.
  double GETLOADERTIME() const;
  int64_t GETLASTREPORTEDPOSITION() const { return LastReportedPosition; }
  bool GETFIRSTFRAMESENT() const { return Stage >= TStartupStage::FirstFramePresented; }
  TStartupStage GETSTARTUPSTAGE() const { return Stage; }
  bool GETENDREPORTED() const { return EndReported; }

  // Engine thread: the show time of this pass.
  double GETACTUALTIME();
  // The show time the frame of this pass is drawn for: on the heard clock, the time that will
  // be heard when the frame is presented.
  double FRAMETIME();
  // After a pass's drawing: a frame presented tells how long frames take from the clock's
  // reading to the screen.
  void NoteFramePresented();
  bool READY();
  bool READYDRAW();
  // The containers that the show time makes visible are all there.
  bool HOLDSVISIBLESLIDES();
  bool ISMUSICREADY();
  void SETACTIVE(bool value);
  // True when the show has run beyond its duration (the time is then pinned to it).
  bool CHECKSHOWEND(bool result);
  void GETNEXTBARRIER(double t, TRepStopInfo& info);
  void GETNEXTRUNAPP(double t, TRepStopInfo& info);
  bool SENDTESACTION(const TTesActionInfo& info);
  bool PROCESSSLIDEMOUSE(const TMouseStore& store);
  bool DRAWITEMS(TDrawContainer* const* containers, int32_t count, TThirdSlide* overlay,
                 bool forced);
  // The picture of the prepared slides off screen, or nil; the caller owns it.
  TImage* GETSNAPSHOT(TDrawContainer* const* containers, int32_t count);
  // Loader thread: prepares a new container's pictures before the list reaches the engine.
  void ONPRELOAD(TSlideCache* cache, TDrawContainer* container);

  // Engine thread, set before START: called on every active pass with the show time of the pass
  // and the music clock reading it was smoothed from (both as show times, ms).
  std::function<void(double showTime, double musicTime)> OnPassClock;
  // Frames follow the show time being heard; off, the mixer's clock, which runs ahead of the
  // sound by the output's latency (the A/V benchmark's reference). Set before START.
  bool HeardClock = true;

  // The overlay's callbacks.
  bool ONISPLAYING() const { return !Paused; }
  void ONSETVOLUME(double volume);
  void ONNAVBARPOSCHANGE(double positionMs);

 protected:
  void DISPOSE() override;
  void INITIALIZER() override;
  void FINALIZER() override;
  void MAINLOOP() override;
  void LOOPFAILED(const char* what) override;

  void DOMOUSEEVENT(mvTesEngineTypes::TMouseData* data) override;
  void DOSNAPSHOTEVENT() override;
  void DOCLOSEDIALOGEVENT() override;
  void DOHELPEVENT() override;
  void DOASYNCOPEN(TOpenParams& request) override;
  void DOASYNCSETPOSITION(TOpenParams& request) override;

 private:
  void OPENINT(TTesSource* source, double positionMs, bool reopen);
  void STOPLOADERWAIT(bool freeLoader, bool freeMusic);
  // Aborts the loader and waits for its thread, handling this engine's queue meanwhile; false
  // when it still runs after limitMs.
  bool AbortLoader(uint32_t limitMs);
  void NewMusicPlayer();
  // Starts making the player an open asked for, on a thread of its own while the loader prepares
  // the first slides and the engine draws; takes it once made.
  void OpenPendingMusic();
  void TakeOpenedMusic();
  // A player being made is waited for and let go.
  void DropMusicOpening();
  // A new player's first state, on the engine thread.
  void UseNewMusic(bool started);
  void SetLoaderTime(double t);
  // True while the clock read now must not move the pictures: the engine stood, and the music
  // player has not judged the gap yet.
  bool HoldsAfterGap();
  // On the system's clock, true when the process stood since the engine's last pass (so that
  // the clock it just read ran on over the stop): the show is then held where it stood.
  bool StoodSinceLastPass();
  // A new show time from which the next stop and launch points are looked for.
  void MoveTo(double positionMs);

  // The named steps of one pass.
  void SyncVolume();
  bool HandleQueue();
  void StartLoader();
  void ReportStartFailure(std::u16string_view logLine);
  // The renderer could not be made: reports it once and skips the pass.
  bool CannotDraw();
  bool DecideActive(TDrawControllerState state);
  void HandleDeviceReinit(TDrawControllerState state, bool& newActive);
  // Opens the show again, at the time it stands, when the device has another size than the
  // slides are laid out for.
  void ReopenAtDeviceSize();
  void HandleStopPoint(double t);
  void HandleLaunchPoint();
  void DrawPass(TDrawControllerState state);
  void Pace();
  void ReportPosition();

  void UpdateDialogFlag();
  void SetHover(bool hasAction, std::string className);
  // Points the composition's slides at the containers.
  std::span<TComposedSlide* const> Compose(TDrawContainer* const* containers, int32_t count);
  void PrepareRoot();
  bool PaintRoot();
  // Makes the transition's off-screen buffers when a slide of the window has a transition.
  void PrepareTransitions(TDrawContainer* const* containers, int32_t count);
  // During a still, renders the slides of the coming transition into its cells ahead of its
  // first frame (a custom transition's; the drawer leaves the others alone).
  void PrepareCellsAhead();
  void PostFirstFrame();
  // Draws one frame that is not presented while the first slide is still being prepared.
  void DrawUnseenFrame();
  // The start-up's transitions that the facts of this pass allow (ready: the slides the show
  // time shows are in).
  void AdvanceStartup(bool ready);
  // The one place the stage changes.
  void SetStage(TStartupStage stage);
  int32_t DurationMs() const;

  TTesSource* Source = nullptr;
  bool OwnsSource = false;
  TFrameInterpolator Interpolator;
  TPresentationDelay PresentationDelay;
  // After the engine stood, holds the pictures until the music player has judged the gap, or
  // on the system's clock sees that it stood.
  TClockGap ClockGap;
  // When FRAMETIME last read the clock (monotonic ms), what it read and the time it gave the frame.
  double ClockReadAt = 0;
  double LastClockTime = 0;
  double LastFrameTime = 0;
  bool FrameTimeValid = false;
  TRef<TTesDrawController> DrawController;
  TRef<TRootItem> Root;
  // Read by ONPRELOAD on the loader thread.
  std::atomic<bool> Active{false};
  // From an open until its clock starts, the loader prepares the slides it delivers whole, so
  // that their pictures are decoded and uploaded while the engine opens the music. Read by
  // ONPRELOAD on the loader thread.
  std::atomic<bool> PrepareBeforeClock{false};
  double TimeBase = 0;
  // The music clock less TimeBase as last read by GETACTUALTIME.
  double LastClockInput = 0;
  TRef<TTesMusicPlayer> Music;
  // How long the clock waits for the music to be ready before it starts without it, ms; when
  // the present wait began (on the music player's system clock), and whether its end was logged.
  static constexpr uint32_t kMusicWaitMs = 2000;
  std::optional<double> MusicWaitStart;
  bool MusicWaitLogged = false;
  // How long the process stood before the show was held where it stood, for the music player to
  // hear with the time set there; 0 once told.
  double StoodMs = 0;
  // The player being made while the engine goes on; the clock waits for it. An open without a
  // player makes one on a thread of its own (opening the audio output and the music takes long)
  // while the loader prepares the first slides.
  TRef<TMusicOpening> MusicOpening;
  TRef<TThirdSlide> Overlay;
  bool OverlayFlag = false;
  TRef<TTesSlideLoader> Loader;
  // The show time without a loader.
  double ShowTime = 0;
  // Where the start-up stands. The window, once up, stays up for every later open and device.
  TStartupStage Stage = TStartupStage::Opening;
  // Wide: a repeating show passes 2^31 ms after some 25 days.
  int64_t LastReportedPosition = FORCEREPORT;
  TMouseStore MouseStore;
  TRepStopInfo RepStop;
  bool EndReported = false;
  float Volume = 1.0f;
  uint32_t LastPassClock = 0;
  bool Stopped = false;
  // A thread of this open's playback did not start, and the player was told.
  bool StartFailureReported = false;
  // The clock has run: a failure from then on stops a show that was playing. (The first frame
  // comes before the music is open, and says nothing of whether the show could start.)
  bool ClockHasRun = false;
  // A frame reached the window: one the renderer skipped for want of memory does not count.
  bool FrameShown = false;
  // The composition's view of the containers, rebuilt for each frame.
  std::vector<TContainerSlide> SlideViews;
  std::vector<TComposedSlide*> SlidePointers;
  // The transition whose cells were last rendered ahead, and the last frame shown then: once
  // per still, not once a pass.
  TTesFilter* CellsAheadFor = nullptr;
  double CellsAheadAfterFrame = -1;

  std::atomic<bool> DialogOpen{false};
  std::atomic<bool> Halted{false};
  std::atomic<bool> HoverHasAction{false};
  std::atomic<bool> RepStopEnabled{false};
  // Guards HoverClassName.
  mutable std::mutex HoverLock;
  std::string HoverClassName;
};

// The window-setup message's window mode for the loader's screen mode (1: full screen) and border.
int32_t LOADERMODE2ALLOCMODE(int32_t screenMode, bool hasBorder);
// The number of whole ms in a show time, toward zero and pinned to the 32-bit range.
int32_t SATURATEDMS(double ms);
// Where the clock goes back to at a loop slide: t less as many whole loop lengths as bring it
// below the stop time (the loop's end). A loop of no length leaves t as it is.
double LOOPBACKTIME(double t, double stopTime, double loopLength);

}  // namespace sp
