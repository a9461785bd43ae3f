#include "engine/frame/mvTesEngineUtils2.h"

#include "base/core/wpCommandLine.h"
#include "base/forms/ScreenInfo.h"
#include "base/log/wpLog.h"
#include "base/threads/SysLock.h"
#include "render/drawing/DrawManager3D2.h"
#include "render/screen/Dev3DApp2.h"

#include <utility>

namespace sp {

// Lives in the device's store list: the device frees it when it goes, and the controller then
// forgets the device.
class TTesDrawController::TDeviceKilledMessenger2 : public TRefObject {
 public:
  explicit TDeviceKilledMessenger2(TTesDrawController* controller) : Controller(controller) {}
  // Nil once the controller unbound itself.
  std::atomic<TTesDrawController*> Controller;

 protected:
  void DISPOSE() override {
    if (TTesDrawController* controller = Controller.exchange(nullptr)) controller->DEVICEGONE();
    TRefObject::DISPOSE();
  }
};

TTesDrawController::TTesDrawController(TDrawDevice* device, bool ownsDevice)
    : Device(device), Messenger(nullptr), OwnsDevice(ownsDevice) {
  if (!device) return;
  device->OnRefresh = [this] { DEVICEREFRESH(); };
  auto* messenger = new TDeviceKilledMessenger2(this);
  Messenger = messenger;
  TSysLockHold hold(device->ListsLock);
  device->Stores()->ADD(messenger);
}

void TTesDrawController::DEVICEGONE() {
  Device = nullptr;
  Messenger = nullptr;
}

void TTesDrawController::DISPOSE() {
  if (TDrawDevice* device = Device.load()) {
    if (OwnsDevice) {
      // Its store list frees the messenger, which forgets the device.
      Free(device);
    } else {
      device->OnRefresh = nullptr;
      if (TDeviceKilledMessenger2* messenger = Messenger.exchange(nullptr)) {
        messenger->Controller = nullptr;
        {
          TSysLockHold hold(device->ListsLock);
          device->Stores()->REMOVE(messenger);
        }
        Free(messenger);
      }
    }
    Device = nullptr;
  }
  FreeAndNil(Drawer);
  TRefObject::DISPOSE();
}

void TTesDrawController::INIT() {
  if (!Drawer) {
    Drawer = new T3DDrawer;
    Drawer->SCREEN()->OnRenderLost = [this] { RNDLOST(); };
  }
  if (TDrawDevice* device = Device.load()) Drawer->INIT(device);
}

TSize TTesDrawController::GETCONTROLLERSIZE() {
  TDrawDevice* device = Device.load();
  if (!device) return {};
  const TRect rect = device->GETRECT();
  return {rect.Width(), rect.Height()};
}

namespace {

bool IsEmptyRect(const TRect& r) { return r.Right <= r.Left || r.Bottom <= r.Top; }

// The device's rectangle as the screen takes it: full screen covers the device's monitor.
TRect RectOfDevice(TDrawDevice* device) {
  TRect rect;
  TPoint origin;
  bool fullScreen = false;
  device->GETPARAMS(rect, origin, fullScreen);
  if (!fullScreen) return rect;
  return GETBOUNDSOFCURMONITOR(
      {origin.X, origin.Y, origin.X + rect.Width(), origin.Y + rect.Height()});
}

}  // namespace

TDrawControllerState TTesDrawController::GETSTATE() {
  TDrawControllerState state = 0;
  TDrawDevice* device = Device.load();
  if (device && device->ISACTIVE()) state |= DCS_ACTIVE;
  if (Refreshed.exchange(false)) state |= DCS_REFRESHED;
  if (device && Drawer) {
    const TRect screen = Drawer->SCREEN()->DEVICERECT();
    const TRect wanted = RectOfDevice(device);
    const bool bothEmpty = IsEmptyRect(screen) && IsEmptyRect(wanted);
    // The screen takes the device's size as it begins a scene: a size that came between this
    // check and that scene would leave the two equal, and the slides laid out for the old size.
    const TRect seen = std::exchange(SeenDeviceRect, wanted);
    const bool deviceChanged = !IsEmptyRect(seen) && seen != wanted;
    if (!bothEmpty && (screen != wanted || deviceChanged)) state |= DCS_REFRESHED | DCS_RESIZED;
  }
  const bool inited = Drawer && Drawer->GETINITED();
  // A loss is reported on every pass until the screen is back, and then once more with it.
  const bool lost = inited ? RenderLost.exchange(false) : RenderLost.load();
  if (lost) state |= DCS_RENDERLOST;
  if (inited) state |= DCS_INITED;
  return state;
}

bool TTesDrawController::GETRENDERERFAILED() const {
  return Drawer && Drawer->SCREEN()->GETRENDERERFAILED();
}

bool TTesDrawController::PAINT(TDrawItem* item) {
  if (!Drawer) return false;
  const bool drawn = Drawer->DRAWITEM(item);
  // A frame skipped for want of memory is painted again on the next pass, also on a still slide,
  // until one is drawn or the screen gives up.
  if (GETFRAMESKIPPED()) Refreshed = true;
  return drawn;
}

bool TTesDrawController::GETFRAMESKIPPED() const {
  return Drawer && Drawer->SCREEN()->GETFRAMESKIPPED();
}

void TTesDrawController::RNDLOST() {
  RenderLost = true;
  LOG()->STR(u"TTesDrawController.RndLost");
}

void TTesDrawController::DEVICEREFRESH() {
  Refreshed = true;
  LOG()->STR(u"TTesDrawController.DeviceRefresh: DrawDevice Refresh!");
}

bool ENGINE_CANRESIZE() { return COMMANDS()->FINDCOMMAND(u"resize") != nullptr; }

bool ENGINE_DESKTOPALIGN() { return COMMANDS()->FINDCOMMAND(u"desktopalign") != nullptr; }

int32_t ENGINE_GETDISPLAYNUMBER() {
  // Wide, so that the lowest value minus one does not wrap.
  int64_t n = -1;
  if (TCommand* display = COMMANDS()->FINDCOMMAND(u"display"))
    n = int64_t{display->GETCOUNT() > 0 ? display->GETCOMMAND(0)->READINTEGER(0) : 0} - 1;
  const TScreenInfo* screens = CURRENTSCREENINFO();
  const int32_t count = screens ? screens->GETMONITORSCOUNT() : 0;
  if (n >= 0 && n < count) return static_cast<int32_t>(n);
  int32_t index = count - 1;
  while (index > 0 && !screens->GETMONITORPRIMARY(index)) --index;
  return index < 0 ? 0 : index;
}

}  // namespace sp
