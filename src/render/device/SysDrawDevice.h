// The draw device bound to a form: it takes the form's native window, follows the form's client
// rectangle when the form moves or is resized, and answers whether the form is active. The form
// is reached through IDrawDeviceForm, which the shell's portable form implements. The form speaks
// the desktop's units, the device the screen's pixels: what the form says of its place and of the
// mouse is turned into pixels here (TODEVICEPIXELS).
//
// Threads: made, fed with form events and freed on the main thread; the engine thread reads the
// device's parameters (under the device's lock, see TDrawDevice) and ISACTIVE, a copy of the
// form's activity, read again at each of its activation events.
#pragma once

#include <atomic>
#include <functional>

#include "base/core/mvEvents.h"
#include "render/device/Dev3DCore.h"

namespace sp {

// What a form device needs of its form.
class IDrawDeviceForm {
 public:
  // Form events: the form was activated or deactivated; the mouse cursor must be updated; the
  // form moved or was resized.
  static constexpr int32_t EVENT_ACTIVATED = 1;
  static constexpr int32_t EVENT_DEACTIVATED = 2;
  static constexpr int32_t EVENT_UPDATECURSOR = 5;
  static constexpr int32_t EVENT_MOVED = 8;
  // The window lost what it showed (mapped, uncovered, resized): paint again.
  static constexpr int32_t EVENT_REFRESH = 24;

  virtual ~IDrawDeviceForm() = default;
  // The native window of the form's platform controller (its drawing area, made native).
  virtual TNativeWindow GETNATIVEWINDOW() = 0;
  virtual TRect GETCLIENTRECT() = 0;
  virtual TPoint CLIENTTOSCREEN(TPoint point) = 0;
  virtual bool GETACTIVE() = 0;
  // The one activation callback of the form; empty to remove it.
  virtual void SETONACTIVATE(std::function<void()> callback) = 0;
  // Where handlers of the form events are registered.
  virtual TEvents* GETFORMEVENTS() = 0;
};

class TMvForm;

class TMvFormDevice : public TDrawDevice {
 public:
  explicit TMvFormDevice(IDrawDeviceForm* form);
  // Bound to the portable form through a link of its own, freed with the device.
  explicit TMvFormDevice(TMvForm* form);
  // Any thread.
  bool ISACTIVE() override;
  // Events 1 and 2 read the form's activity again; event 5 updates the mouse cursor
  // (nothing on this platform); event 8 takes the form's client rectangle and its screen
  // position; event 24 calls OnRefresh; others are ignored.
  void PROCESSEVENTS(TRefObject* sender, int32_t event, TRefObject* param);
  // SETPARAMS with a rectangle and origin of the form's, in the desktop's units. Main thread.
  void SETFORMPARAMS(const TRect& rect, TPoint origin, bool fullScreen);
  // A point of the form's client area (the mouse) in the device's pixels. Any thread.
  static TPoint FORMTODEVICE(TPoint point);
  IDrawDeviceForm* GETFORM() const { return Form; }

 protected:
  void DISPOSE() override;

 private:
  class THandler;
  void ACTIVATIONHANDLER();
  IDrawDeviceForm* Form = nullptr;
  THandler* Handler = nullptr;
  TRefObject* OwnedLink = nullptr;
  // The form's activity as it answered at creation and at its last activation event: the form
  // itself is the main thread's.
  std::atomic<bool> Active{false};
};

}  // namespace sp
