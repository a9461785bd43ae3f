// The main thread's handle on playback: the viewer makes the form's draw device and the engine on
// the first open, sizes and places the window for the show and the command line, turns the main
// form's requests into engine messages and the engine's reports into the main form's callbacks.
//
// Threads: main thread only. The engine's reports reach the viewer through the client event list
// (the application object's), whose callbacks run on the main thread, so DOFIRSTDRAW, DOCHANGEPOS
// and DOCALLBACK never overlap with the other operations.
#pragma once

#include <cstdint>
#include <functional>

#include "base/core/SysObj2.h"
#include "base/core/Types.h"
#include "base/forms/mvForms.h"
#include "engine/playback/mvTesEngine2.h"
#include "presentation/show/mvTesSource2.h"
#include "render/device/SysDrawDevice.h"

namespace sp {

class TFileAccessor;
class TIniFile;
class TImage;
class TPostEventList;
class TTimerEvent;

// The viewer's draw device: the form device, nothing added.
class TSysDevice : public TMvFormDevice {
 public:
  using TMvFormDevice::TMvFormDevice;
};

// The form's outer bounds as the window setup last placed them, kept in the draw device's store
// list (the device frees it). Rect is guarded by the device's ListsLock.
class TRectangleWrapper : public TRefObject {
 public:
  TRect Rect;
};

// The arithmetic of a window setup (message 17), free of forms and screens.
struct TWindowSetupInput {
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t Mode = TWM_FULLSCREEN;
  // The desktop or the chosen monitor, in screen coordinates.
  TRect Display;
  // The form's frame around its client area; used in bordered mode only.
  TPoint FrameOffset;
};

struct TWindowSetupResult {
  // The form's outer bounds, centred on the display.
  TRect Bounds;
  // The client area the device draws, at the origin.
  TRect DeviceRect;
  bool FullScreen = false;
};

// The background colour a show opened at positionMs starts on, as the slide shows it ($RRGGBB):
// that of the slide its time line (times) has on screen then; the first slide's at 0 and before,
// and without a time line. The slide's own solid colour or the first of its gradient, or those of
// the show's background ([main]), which a slide without a background style of its own takes;
// black for a picture or none.
uint32_t OPENINGBACKGROUNDRGB(const TIniFile& ini, const TTesSource* times, int32_t positionMs);

// Mode 1 is a bordered window, sizeable only with the "resize" switch; every other mode has none.
TMvFormStyle WINDOWSETUPSTYLE(int32_t mode, bool canResize);
// Full screen fills the display; a window larger than its display shrinks, keeping its aspect
// and its frame, and every window is centred on the display.
TWindowSetupResult WINDOWSETUPBOUNDS(const TWindowSetupInput& input);

class TTesShowViewer : public TRefObject {
 public:
  using TOnChangePos = std::function<void(TTesShowViewer* sender, bool ended)>;
  using TOnAction = std::function<void(TTesShowViewer* sender, const TTesActionInfo& info)>;
  // The image belongs to the message: a handler that keeps it takes its own reference.
  using TOnSnapshot = std::function<void(TTesShowViewer* sender, TImage* image)>;
  // The show cannot play (on); message is the text to tell the user.
  using TOnFailure = std::function<void(TTesShowViewer* sender, const std::u16string& message)>;

  // The engine reports to clientEvents, the application object's list when nil. The form must
  // outlive the viewer.
  explicit TTesShowViewer(TMvForm* form, TPostEventList* clientEvents = nullptr);

  virtual void SETENABLEDREPSTOP(bool value);
  // Makes the device and the engine once; with ini, sizes the window for the show at once.
  void INIT(TIniFile* ini);
  // The engine gets copies of the accessor and the project text; the caller keeps its own, which
  // the first open also holds a reference to until its first frame (the colour of the slide a
  // position asks for). False when the show cannot play: the engine could not be made or its
  // thread did not start.
  virtual bool OPEN(TFileAccessor* accessor, TIniFile* ini, int32_t positionMs);
  // The pause and position requests need the engine (a show opened first); a position asked for
  // before the first frame also gives the form the colour of its slide.
  virtual void SETPAUSE(bool value);
  virtual void SETPOSITION(int32_t ms);
  virtual void SETPOSITION(int32_t ms, bool paused);
  // A negative position is ignored.
  void SETPOSITIONINT(int32_t ms);
  // Dropped until the engine thread runs.
  virtual void PROCESSMOUSE(uint32_t shift, int32_t x, int32_t y, int32_t button,
                            TMouseAction action);
  virtual void PROCESSMOUSEEX(uint32_t shift, int32_t x, int32_t y, int32_t button,
                              TMouseAction action, const TTesActionInfo& info);
  virtual void ASYNCGETSNAPSHOT();
  // Need only the engine.
  virtual void POSTHELP();
  virtual void POSTCLOSEDIALOG();

  // The engine's callbacks. The first frame is presented: the window is shown, and maps with that
  // frame in it, unless a first frame that was late had it shown already.
  void DOFIRSTDRAW(TCustomTesEngine* sender);
  // How long the first open waits for its first frame before the window is shown without it, in
  // the background colour of the slide it opens at: a slide that takes seconds to draw must not
  // leave the user without a window, nor with an Esc that reaches nobody.
  static constexpr int32_t kFirstFrameWaitMs = 400;
  void DOCHANGEPOS(TCustomTesEngine* sender, int32_t position, int32_t duration, bool ended);
  // Codes 12, 14 and 17; others are ignored. The data stays the caller's.
  void DOCALLBACK(TCustomTesEngine* sender, TTesEventData* data);

  TMvForm* GETFORM() const { return Form; }
  TTesEngine* GETENGINE() const { return Engine.get(); }
  // The engine's device; nil before INIT.
  TSysDevice* GETDEVICE() const { return Device; }
  virtual bool GETPAUSED() const { return Paused; }
  virtual int32_t GETPOSITION() const { return Position; }
  int32_t GETDURATION() const { return Duration; }
  bool GETENABLEDREPSTOP() const { return RepStopEnabled; }

  TOnChangePos OnChangePos;
  TOnAction OnAction;
  TOnSnapshot OnSnapshot;
  TOnFailure OnFailure;

 protected:
  void DISPOSE() override;
  // Called with the engine's copy of the project text on every open.
  virtual void DOSOURCEUPDATE(TIniFile* /*ini*/) {}
  // The engine on the device, owning it, paused, with the overlay's navigation panel.
  virtual TTesEngine* NEWENGINE(TSysDevice* device);
  TPostEventList* GETCLIENTEVENTS() const { return ClientEvents.get(); }

 private:
  void SETUPWINDOW(int32_t width, int32_t height, int32_t mode);
  void POSTMOUSE(uint32_t shift, int32_t x, int32_t y, int32_t button, TMouseAction action,
                 const TTesActionInfo& info);
  bool ENGINETHREADRUNS() const { return Engine && Engine->GETSTARTED(); }
  // Shows the window kFirstFrameWaitMs from now unless the first frame came first.
  void WAITFORFIRSTFRAME();
  void STOPWAITINGFORFIRSTFRAME();
  // Until the first frame, the form shows the colour of the slide the show opens at.
  void SHOWOPENINGCOLOUR(int32_t positionMs);

  TMvForm* Form = nullptr;
  TRef<TTesEngine> Engine;
  // Owned by the engine: valid while Engine is.
  TSysDevice* Device = nullptr;
  TRef<TPostEventList> ClientEvents;
  bool Paused = true;
  int32_t Position = 0;
  int32_t Duration = 0;
  bool RepStopEnabled = false;
  // Armed by the first open until its first frame or the window's showing without it.
  TTimerEvent* FirstFrameTimer = nullptr;
  // From the first open to its first frame: the show's time line, which the engine made on this
  // thread before its own started (read-only since), and the caller's project text, for the
  // colour of the slide that a position asked for meanwhile opens at.
  TRef<TTesSource> OpeningTimes;
  TRef<TIniFile> OpeningIni;
};

}  // namespace sp
