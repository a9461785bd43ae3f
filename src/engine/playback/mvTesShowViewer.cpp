/*
 * Connects a form to the engine that plays a show in it. The first open makes the device and the
 * engine, places the window from the project's settings, hands the engine its own copies of
 * accessor and project and starts its thread; later opens, seeks, pauses and mouse input travel as
 * requests posted to the engine's list. Reports come back through callbacks that store the
 * position, forward actions, snapshots and failures, or lay out the window again. Until the first
 * frame arrives the form carries the colour of the slide it opens on, and a timer shows the window
 * if that frame is late.
 */
#include "engine/playback/mvTesShowViewer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/core/AssertHook.h"
#include "base/forms/ScreenInfo.h"
#include "base/ini/mvIni.h"
#include "base/log/StartupTrace.h"
#include "base/log/wpLog.h"
#include "base/threads/SysLock.h"
#include "base/threads/mvTimer2.h"
#include "engine/frame/mvTesEngineUtils2.h"
#include "imaging/colour/mvColorProfile.h"
#include "imaging/images/mvImage.h"
#include "presentation/files/mvTesFileAccessor2.h"
#include "presentation/show/mvTesSlideRandom.h"

namespace sp {

namespace {

int32_t Clamp32(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

// A value the event does not carry reads as 0, so a short event is never read past its end.
int32_t ValueAt(const TTesEventData& data, size_t index) {
  return index < data.Values.size() ? data.Values[index] : 0;
}

}  // namespace

// Finds the slide shown at positionMs, then the section that holds its background, then one plain
// colour for it. Without a time line (times is null) the first slide is used, whatever the
// position.
uint32_t OPENINGBACKGROUNDRGB(const TIniFile& ini, const TTesSource* times, int32_t positionMs) {
  // Before the show is its first slide; a later pass of a repeating show shows the first pass's
  // slides, and a show that does not repeat stays on its last.
  int32_t index = times ? times->GETSLIDEINDEX(positionMs) : -1;
  const int32_t count = times ? times->SlidesCount : 0;
  // With 5 slides, index 7 becomes 7 % 5 = 2 in a repeating show and 4, the last slide, in one
  // that does not repeat; index -1 becomes 0.
  if (index < 0 || count <= 0)
    index = 0;
  else if (index >= count)
    index = times->EndAction == eaRepeat ? index % count : count - 1;
  const TIniSection* slide = GETSLIDESECTION(&ini, index);
  // The slide's own background when it has a style, else the show's: [main]'s keys with "opt_".
  const bool own = slide && TOINT(slide->FINDIDENT(u"bstyle"), 0) != 0;
  const TIniSection* section = own ? slide : ini.FINDSECTION(u"main");
  const std::u16string prefix = own ? u"" : u"opt_";
  // A missing section gives 0 for each key, which ends in the default branch below and leaves the
  // value 0.
  const auto read = [&](std::u16string_view name) {
    return section ? TOINT(section->FINDIDENT(prefix + std::u16string(name)), 0) : 0;
  };
  int32_t value = 0;
  const int32_t gradient = read(u"bcolorstyle");
  // Style 1 is a single colour; style 3 is stood for by its first colour, and only for colour
  // styles 1 and 2. Other styles leave the value 0.
  switch (read(u"bstyle")) {
    case 1:
      value = read(u"bcolor");
      break;
    case 3:
      if (gradient == 1 || gradient == 2) value = read(u"bcolor1");
      break;
    default:
      break;
  }
  TFColor colour = INTTOFCOLOR(static_cast<uint32_t>(value));
  if (!DISABLECOLORMANAGEMENT.load()) colour = SRGB2PROFILECOLOR(nullptr, colour);
  // Packs the colour as 0xRRGGBB: R 0x12, G 0x34 and B 0x56 give 0x123456.
  return uint32_t{colour.R} << 16 | uint32_t{colour.G} << 8 | colour.B;
}

TMvFormStyle WINDOWSETUPSTYLE(int32_t mode, bool canResize) {
  if (mode != TWM_BORDER) return 0;
  return canResize ? 1 : 5;
}

// Adds the frame to the client area, shrinks the client area if the whole does not fit the
// display, and centres the result. On a 1920 x 1080 display at the origin, a 1920 x 1080 client
// with a 16 x 39 frame is scaled by 1041 / 1080: the client becomes 1851 x 1041, the window 1867 x
// 1080, and the bounds run from (26, 0) to (1893, 1080).
TWindowSetupResult WINDOWSETUPBOUNDS(const TWindowSetupInput& input) {
  const TRect& display = input.Display;
  // Wide throughout: sizes come from the project text and may be anything.
  const int64_t displayWidth = std::max<int64_t>(int64_t{display.Right} - display.Left, 0);
  const int64_t displayHeight = std::max<int64_t>(int64_t{display.Bottom} - display.Top, 0);
  const bool fullScreen = input.Mode == TWM_FULLSCREEN;
  // A negative size asks for no client area at all.
  const int64_t clientWidth = fullScreen ? displayWidth : std::max<int64_t>(input.Width, 0);
  const int64_t clientHeight = fullScreen ? displayHeight : std::max<int64_t>(input.Height, 0);
  const int64_t frameX = input.Mode == TWM_BORDER ? input.FrameOffset.X : 0;
  const int64_t frameY = input.Mode == TWM_BORDER ? input.FrameOffset.Y : 0;
  int64_t width = frameX + clientWidth;
  int64_t height = frameY + clientHeight;

  // Without a known display there is nothing to fit into.
  const bool knownDisplay = displayWidth > 0 && displayHeight > 0;
  // The frame counts here, so a client area that would fit by itself may still be scaled. A window
  // that fits keeps its size and is not enlarged.
  if (knownDisplay && (width > displayWidth || height > displayHeight)) {
    // Only the client area scales; a side of no length sets no limit.
    double scale = std::numeric_limits<double>::infinity();
    if (clientHeight > 0)
      scale = std::min(scale, static_cast<double>(displayHeight - frameY) / clientHeight);
    if (clientWidth > 0)
      scale = std::min(scale, static_cast<double>(displayWidth - frameX) / clientWidth);
    // The scale stays infinite when both client sides are 0. Multiplying would then give a NaN
    // that cannot be converted to an integer, so the window is left as the frame alone.
    if (std::isfinite(scale)) {
      // A frame larger than the display leaves no room for the client area.
      scale = std::max(scale, 0.0);
      width = frameX + static_cast<int64_t>(std::nearbyint(clientWidth * scale));
      height = frameY + static_cast<int64_t>(std::nearbyint(clientHeight * scale));
    }
  }

  // Halves toward zero, as integer division gives them.
  const int64_t left = (int64_t{display.Left} + display.Right - width) / 2;
  const int64_t top = (int64_t{display.Top} + display.Bottom - height) / 2;
  TWindowSetupResult result;
  result.Bounds = {Clamp32(left), Clamp32(top), Clamp32(left + width), Clamp32(top + height)};
  // The device draws in the client area only: its rectangle starts at 0, 0 and leaves out the
  // frame.
  result.DeviceRect = {0, 0, Clamp32(width - frameX), Clamp32(height - frameY)};
  result.FullScreen = fullScreen;
  return result;
}

TTesShowViewer::TTesShowViewer(TMvForm* form, TPostEventList* clientEvents)
    : Form(form), ClientEvents(TRef<TPostEventList>::Share(clientEvents)) {
  SP_ASSERT(form != nullptr, "TTesShowViewer without a form");
}

// The timer goes first because its callback uses this viewer. The engine goes before the event
// list it was given to report to.
void TTesShowViewer::DISPOSE() {
  STOPWAITINGFORFIRSTFRAME();
  OpeningTimes.Reset();
  OpeningIni.Reset();
  // The engine stops its thread and frees the device with its draw controller.
  Engine.Reset();
  // The engine was made as the owner of the device, so this pointer is only cleared, not freed.
  Device = nullptr;
  ClientEvents.Reset();
  TRefObject::DISPOSE();
}

// The value is kept even without an engine; INIT passes it on to the one it makes.
void TTesShowViewer::SETENABLEDREPSTOP(bool value) {
  if (value == RepStopEnabled) return;
  RepStopEnabled = value;
  if (Engine) Engine->SETREPSTOPENABLED(value);
}

// Does nothing once there is an engine, so only the first open places the window from the
// project's keys here.
void TTesShowViewer::INIT(TIniFile* ini) {
  if (Engine || !Form) return;
  auto* device = new TSysDevice(Form);
  device->SETFORMPARAMS(Form->GETCLIENTRECT(), Form->CLIENTTOSCREEN({0, 0}), false);
  Device = device;
  Engine.Reset(NEWENGINE(device));
  // The callbacks hold a bare pointer to this viewer; DISPOSE lets the engine go before the viewer
  // ends.
  Engine->OnFirstDraw = [this](TCustomTesEngine* sender) { DOFIRSTDRAW(sender); };
  Engine->OnChangePos = [this](TCustomTesEngine* sender, int32_t position, int32_t duration,
                               bool ended) { DOCHANGEPOS(sender, position, duration, ended); };
  Engine->OnCallback = [this](TCustomTesEngine* sender, TTesEventData* data) {
    DOCALLBACK(sender, data);
  };
  Engine->SETREPSTOPENABLED(RepStopEnabled);
  if (!ini) return;

  // The window is placed before the first frame; the engine's own message 17 follows later.
  int32_t width = 0, height = 0, mode = TWM_FULLSCREEN;
  // A project without the key opens full screen. For that mode WINDOWSETUPBOUNDS takes the size
  // from the display and ignores the width and height sent here.
  if (ini->READINTEGER(u"main", u"opt_scr_full", 1) == 1) {
    const TScreenInfo* screens = CURRENTSCREENINFO();
    const TSize size = screens ? screens->GETSCREENSIZE() : TSize{};
    width = size.cx;
    height = size.cy;
  } else {
    width = ini->READINTEGER(u"main", u"opt_scr_width", 640);
    height = ini->READINTEGER(u"main", u"opt_scr_height", 480);
    mode = ini->READBOOL(u"main", u"opt_withoutborder", true) ? TWM_NOBORDER : TWM_BORDER;
  }
  TRef<TTesEventData> setup(new TTesEventData(TEE_WINDOWSETUP, {width, height, mode}, nullptr,
                                              false));
  // Called directly rather than posted, so the window has its place before INIT returns, by the
  // same path as a setup message from the engine.
  DOCALLBACK(Engine.get(), setup.get());
}

// The engine takes ownership of the device and begins paused, without the overlay flag.
TTesEngine* TTesShowViewer::NEWENGINE(TSysDevice* device) {
  return new TTesEngine(device, true, true, false, ClientEvents.get());
}

// Before the engine's thread runs, the show is opened directly and the thread started; afterwards
// the open is only posted, and true then means that it was queued, not that the show has opened.
bool TTesShowViewer::OPEN(TFileAccessor* accessor, TIniFile* ini, int32_t positionMs) {
  if (!SP_ASSERT(accessor && ini, "TTesShowViewer.Open without accessor or project")) return false;
  INIT(ini);
  if (!Engine) return false;

  // The engine reads on its own threads: it gets objects nobody else touches.
  TFileAccessor* ownAccessor = nullptr;
  if (accessor == REALFILEACCESSOR) {
    ownAccessor = ALLOCREALFILEACCESSOR();
    ownAccessor->BasePath = accessor->BasePath;
  } else {
    ownAccessor = accessor->DUPLICATE();
  }
  auto* ownIni = new TIniFile;
  ownIni->ASSIGN(ini);
  // Changes the copy, not the caller's project, and must come before the hand-over, after which
  // the copy belongs to the engine.
  DOSOURCEUPDATE(ownIni);

  if (!Engine->GETSTARTED()) {
    // The engine takes both copies over.
    Engine->OPEN(ownAccessor, ownIni, true, true, positionMs);
    // The source may be fetched here because the engine's thread is not running yet. The reference
    // is kept until the first frame, a later open or DISPOSE, so that a seek in between can still
    // find its slide's colour.
    OpeningTimes = TRef<TTesSource>::Share(Engine->GETSOURCE());
    OpeningIni = TRef<TIniFile>::Share(ini);
    SHOWOPENINGCOLOUR(positionMs);
    // Without its thread (no memory for its stack) the show would never play nor answer.
    if (Engine->START()) {
      WAITFORFIRSTFRAME();
      return true;
    }
    LOG()->STR(u"TTesShowViewer.Open: the engine thread did not start");
    return false;
  }
  // A later open's time line is made on the engine's thread: the form takes the first slide's
  // colour.
  OpeningTimes.Reset();
  OpeningIni.Reset();
  if (Form) Form->SETCOLOR(OPENINGBACKGROUNDRGB(*ini, nullptr, 0));
  auto* request = new TOpenParams;
  request->OpenId = Engine->NEXTOPENID();
  request->Accessor = ownAccessor;
  request->Ini = ownIni;
  request->Position = positionMs;
  // Nothing touches the request after this: the engine's thread may already be working on it.
  Engine->GETEVENTLIST()->POST(TEE_OPEN, request);
  return true;
}

void TTesShowViewer::SETPAUSE(bool value) {
  if (value == Paused) return;
  if (!SP_ASSERT(Engine, "TTesShowViewer.SetPause before a show was opened")) return;
  Paused = value;
  Engine->GETEVENTLIST()->POST(TEE_PAUSE, new TModeData(value));
}

void TTesShowViewer::SETPOSITION(int32_t ms) { SETPOSITIONINT(ms); }

// The seek is posted ahead of the pause change, so the engine receives them in that order. A
// negative position is ignored, but the pause state still applies.
void TTesShowViewer::SETPOSITION(int32_t ms, bool paused) {
  SETPOSITION(ms);
  SETPAUSE(paused);
}

// Uses the same message as an open, but with neither accessor nor project in the request: it
// carries a position only.
void TTesShowViewer::SETPOSITIONINT(int32_t ms) {
  if (ms < 0) return;
  if (!SP_ASSERT(Engine, "TTesShowViewer.SetPosition before a show was opened")) return;
  SHOWOPENINGCOLOUR(ms);
  auto* request = new TOpenParams;
  request->OpenId = Engine->NEXTOPENID();
  request->Position = ms;
  Engine->GETEVENTLIST()->POST(TEE_OPEN, request);
  // Set at once, so that a reader sees the new position before the engine reports; DOCHANGEPOS
  // overwrites it with the reported one.
  Position = ms;
}

// Input is dropped while the engine's thread does not run, rather than piling up in its list. The
// mapped action travels with the event: PROCESSMOUSE sends DEFACTION, PROCESSMOUSEEX the caller's
// own.
void TTesShowViewer::POSTMOUSE(uint32_t shift, int32_t x, int32_t y, int32_t button,
                               TMouseAction action, const TTesActionInfo& info) {
  if (!ENGINETHREADRUNS()) return;
  auto* mouse = new mvTesEngineTypes::TMouseData;
  mouse->Shift = shift;
  // The engine lays the slides out in the device's pixels.
  const TPoint at = TSysDevice::FORMTODEVICE({x, y});
  mouse->X = at.X;
  mouse->Y = at.Y;
  mouse->Button = button;
  mouse->Action = action;
  mouse->MappedAction = info;
  Engine->GETEVENTLIST()->POST(TEE_MOUSE, mouse);
}

void TTesShowViewer::PROCESSMOUSE(uint32_t shift, int32_t x, int32_t y, int32_t button,
                                  TMouseAction action) {
  POSTMOUSE(shift, x, y, button, action, DEFACTION);
}

void TTesShowViewer::PROCESSMOUSEEX(uint32_t shift, int32_t x, int32_t y, int32_t button,
                                    TMouseAction action, const TTesActionInfo& info) {
  POSTMOUSE(shift, x, y, button, action, info);
}

// The picture comes back later as TEE_SNAPSHOTIMAGE, which DOCALLBACK hands to OnSnapshot.
void TTesShowViewer::ASYNCGETSNAPSHOT() {
  if (ENGINETHREADRUNS()) Engine->GETEVENTLIST()->POST(TEE_SNAPSHOT, nullptr);
}

void TTesShowViewer::POSTHELP() {
  if (Engine) Engine->GETEVENTLIST()->POST(TEE_HELP, nullptr);
}

void TTesShowViewer::POSTCLOSEDIALOG() {
  if (Engine) Engine->GETEVENTLIST()->POST(TEE_CLOSEDIALOG, nullptr);
}

// Stops the timer before showing the window, so the late path cannot run as well. Without
// OpeningIni, later calls of SHOWOPENINGCOLOUR leave the form's colour alone.
void TTesShowViewer::DOFIRSTDRAW(TCustomTesEngine* /*sender*/) {
  STOPWAITINGFORFIRSTFRAME();
  // From now on the frames show the slides.
  OpeningTimes.Reset();
  OpeningIni.Reset();
  if (Form && !Form->GETVISIBLE()) Form->SETVISIBLE(true);
}

void TTesShowViewer::WAITFORFIRSTFRAME() {
  // Without a platform timer (no main loop) there is nobody to wait.
  if (FirstFrameTimer || !Form || Form->GETVISIBLE() || !ALLOCTIMER) return;
  // Whichever comes first, frame or timer, shows the window; the other finds it visible and leaves
  // it so. The opening colour is kept when the timer wins, since no slide has been drawn yet.
  FirstFrameTimer = CREATETIMEREVENT(
      [this](TTimerEvent*) {
        STOPWAITINGFORFIRSTFRAME();
        if (!Form || Form->GETVISIBLE()) return;
        LOG()->STR(u"TTesShowViewer: the first frame is late; the window is shown without it");
        STARTUPSTAGE("late");
        Form->SETVISIBLE(true);
      },
      kFirstFrameWaitMs, 0);
}

void TTesShowViewer::STOPWAITINGFORFIRSTFRAME() {
  if (FirstFrameTimer) RELEASETIMEREVENT(FirstFrameTimer);
}

void TTesShowViewer::SHOWOPENINGCOLOUR(int32_t positionMs) {
  if (Form && OpeningIni)
    Form->SETCOLOR(OPENINGBACKGROUNDRGB(*OpeningIni, OpeningTimes.get(), positionMs));
}

// Both values are stored before the handler is called, so it can read them from the viewer it is
// given.
void TTesShowViewer::DOCHANGEPOS(TCustomTesEngine* /*sender*/, int32_t position, int32_t duration,
                                 bool ended) {
  Position = position;
  Duration = duration;
  if (OnChangePos) OnChangePos(this, ended);
}

// Payloads are checked by type: an action without text is still forwarded, with an empty
// TextParam, while a snapshot or failure without its expected payload is dropped.
void TTesShowViewer::DOCALLBACK(TCustomTesEngine* /*sender*/, TTesEventData* data) {
  if (!data) return;
  switch (data->Code) {
    case TEE_ACTION:
      if (OnAction) {
        TTesActionInfo info;
        info.Action = static_cast<TTesAction>(ValueAt(*data, 0));
        info.IntParam = ValueAt(*data, 1);
        if (auto* text = dynamic_cast<TStrValue*>(data->Data)) info.TextParam = text->Value;
        OnAction(this, info);
      }
      break;
    case TEE_SNAPSHOTIMAGE:
      if (OnSnapshot) {
        if (auto* image = dynamic_cast<TImage*>(data->Data)) OnSnapshot(this, image);
      }
      break;
    case TEE_FAILURE:
      if (OnFailure) {
        if (auto* text = dynamic_cast<TStrValue*>(data->Data)) OnFailure(this, text->Value);
      }
      break;
    case TEE_WINDOWSETUP:
      // A setup message with fewer than three values is ignored; filling the gaps with 0 would
      // collapse the window.
      if (data->Values.size() >= 3) SETUPWINDOW(data->Values[0], data->Values[1], data->Values[2]);
      break;
    default:
      break;
  }
}

// Runs for the setup made in INIT and for each one the engine reports, so it must bear repetition.
// The order matters: style, frame offset, bounds, and only then the device, which needs the client
// area's new place on the screen.
void TTesShowViewer::SETUPWINDOW(int32_t width, int32_t height, int32_t mode) {
  if (!Form) return;
  // The style first: the frame around the client area depends on it.
  Form->SETFORMSTYLE(WINDOWSETUPSTYLE(mode, ENGINE_CANRESIZE()));
  TWindowSetupInput input;
  input.Width = width;
  input.Height = height;
  input.Mode = mode;
  if (const TScreenInfo* screens = CURRENTSCREENINFO())
    input.Display = ENGINE_DESKTOPALIGN() ? screens->GETDESKTOPWINDOWRECT()
                                          : screens->GETMONITORBOUNDS(ENGINE_GETDISPLAYNUMBER());
  if (mode == TWM_BORDER) input.FrameOffset = Form->GETCLIENTOFFS();
  const TWindowSetupResult setup = WINDOWSETUPBOUNDS(input);
  Form->SETBOUNDSRECT(setup.Bounds);

  if (!Engine || !Device) return;
  // SETPARAMS writes the rectangle under the device's own lock: the engine reads it every frame.
  Device->SETFORMPARAMS(setup.DeviceRect, Form->CLIENTTOSCREEN({0, 0}), setup.FullScreen);
  // Held to the end, over the search, the insertion and the write of the rectangle, so that others
  // taking this lock never see a half-made entry.
  TSysLockHold hold(Device->ListsLock);
  TList* stores = Device->Stores();
  TRectangleWrapper* wrapper = nullptr;
  // Reuses the first rectangle entry found, so repeated setups update one entry instead of adding
  // more.
  for (int32_t i = 0; i < stores->GetCount() && !wrapper; ++i)
    wrapper = dynamic_cast<TRectangleWrapper*>(stores->GETITEMS(i));
  if (!wrapper) {
    wrapper = new TRectangleWrapper;
    stores->ADD(wrapper);
  }
  // Reads the bounds back from the form, which may differ from those asked for.
  wrapper->Rect = Form->GETBOUNDSRECT();
}

}  // namespace sp
