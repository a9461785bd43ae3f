// The engine's drawing target: the draw controller holds the form's draw device, makes the draw
// manager on first use, watches the device for a lost renderer, a refresh and a size change, and
// paints the frame's item. Beside it, the readers of the display switches of the command line
// that the viewer's window setup uses.
//
// Threads: the controller is made and freed by its owner (the main thread for the engine), INIT
// runs before the engine thread draws, and GETSTATE, PAINT and GETCONTROLLERSIZE run on the engine
// thread. RNDLOST and DEVICEREFRESH come from the thread that handles the device (the main thread
// for form events): they only set atomic flags that GETSTATE takes and clears in one exchange, so
// a refresh landing while the engine reads is reported on this pass or the next, never lost. The
// switch readers read the command line, which is filled before any thread starts.
#pragma once

#include <atomic>
#include <cstdint>

#include "base/core/SysObj2.h"
#include "base/core/Types.h"

namespace sp {

class T3DDrawer;
class TDrawDevice;
class TDrawItem;

// GETSTATE's bits.
using TDrawControllerState = uint32_t;
// The draw manager's screen is initialised.
inline constexpr TDrawControllerState DCS_INITED = 1;
// The renderer was lost since the last report; with DCS_INITED once it is back.
inline constexpr TDrawControllerState DCS_RENDERLOST = 2;
// The device was refreshed, or its rectangle differs from the screen's.
inline constexpr TDrawControllerState DCS_REFRESHED = 4;
// The device is active.
inline constexpr TDrawControllerState DCS_ACTIVE = 8;
// The device's rectangle differs from the screen's (with DCS_REFRESHED).
inline constexpr TDrawControllerState DCS_RESIZED = 16;

class TTesDrawController : public TRefObject {
 public:
  // Takes the device's refresh callback and puts a messenger into the device's store list, which
  // tells the controller when the device goes first.
  TTesDrawController(TDrawDevice* device, bool ownsDevice);

  // Makes the draw manager when there is none and binds it to the device.
  void INIT();
  // The device rectangle's size; zero without a device.
  TSize GETCONTROLLERSIZE();
  TDrawControllerState GETSTATE();
  // The device's renderer could not be made, or has skipped every frame for want of memory for
  // too long: nothing can be drawn on it.
  bool GETRENDERERFAILED() const;
  // Draws a frame with the item; false without a draw manager or when the frame failed. A frame
  // that the renderer skipped is reported as a refresh on the next pass.
  bool PAINT(TDrawItem* item);
  // The last frame was skipped for want of memory: nothing of it reached the window.
  bool GETFRAMESKIPPED() const;
  // The draw manager's screen lost its renderer.
  void RNDLOST();
  // The device lost what it showed.
  void DEVICEREFRESH();

  T3DDrawer* DRAWER() const { return Drawer; }
  TDrawDevice* DEVICE() const { return Device.load(); }

 protected:
  // Frees the device when owned, else unbinds from it; then the draw manager.
  void DISPOSE() override;

 private:
  class TDeviceKilledMessenger2;
  void DEVICEGONE();

  T3DDrawer* Drawer = nullptr;
  // Cleared by the messenger on the thread that frees the device.
  std::atomic<TDrawDevice*> Device;
  std::atomic<TDeviceKilledMessenger2*> Messenger;
  bool OwnsDevice;
  std::atomic<bool> Refreshed{false};
  std::atomic<bool> RenderLost{false};
  // The device's rectangle at the last GETSTATE (the engine's thread alone reads and writes it).
  TRect SeenDeviceRect;
};

// The switch "resize" is on the command line.
bool ENGINE_CANRESIZE();
// The switch "desktopalign" is on the command line.
bool ENGINE_DESKTOPALIGN();
// The monitor the switch "display" chooses (its value counts from 1); without a valid choice the
// last monitor marked primary, searched from the last down to monitor 0.
int32_t ENGINE_GETDISPLAYNUMBER();

}  // namespace sp
