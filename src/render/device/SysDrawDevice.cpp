/*
 * Keeps a draw device in step with its form. Form events come in through THandler to
 * PROCESSEVENTS, which updates the activity flag, calls the refresh callback or feeds a new place
 * and size to SETPARAMS in pixels; activation also arrives by a separate callback. Without a form
 * the device registers nothing and stays inactive.
 */
#include "render/device/SysDrawDevice.h"

#include "render/device/DisplayHooks.h"
#include "render/device/FormDeviceLink.h"

namespace sp {

// Receives the form's events for the device (a device cannot be an event handler itself).
class TMvFormDevice::THandler : public TEventHandler {
 public:
  explicit THandler(TMvFormDevice* device) : Device(device) {}
  void EVENTPROC(TRefObject* sender, int32_t event, TRefObject* param) override {
    Device->PROCESSEVENTS(sender, event, param);
  }

 private:
  TMvFormDevice* Device;
};

TMvFormDevice::TMvFormDevice(IDrawDeviceForm* form)
    : TDrawDevice(form ? form->GETNATIVEWINDOW() : 0), Form(form), Handler(new THandler(this)) {
  if (!Form) return;
  Active = Form->GETACTIVE();
  // The callback and the handler both hold this device's bare pointer, so DISPOSE must take them
  // back before the device goes.
  Form->SETONACTIVATE([this] { ACTIVATIONHANDLER(); });
  if (TEvents* events = Form->GETFORMEVENTS()) {
    events->REGEVENTHANDLER(IDrawDeviceForm::EVENT_ACTIVATED, Handler);
    events->REGEVENTHANDLER(IDrawDeviceForm::EVENT_DEACTIVATED, Handler);
    events->REGEVENTHANDLER(IDrawDeviceForm::EVENT_UPDATECURSOR, Handler);
    events->REGEVENTHANDLER(IDrawDeviceForm::EVENT_MOVED, Handler);
    events->REGEVENTHANDLER(IDrawDeviceForm::EVENT_REFRESH, Handler);
  }
}

TMvFormDevice::TMvFormDevice(TMvForm* form)
    : TMvFormDevice(form ? static_cast<IDrawDeviceForm*>(new TFormDeviceLink(form)) : nullptr) {
  // The cast goes back through TFormDeviceLink because the interface and TRefObject are separate
  // bases of it; OwnedLink must point at the TRefObject part for freeing.
  if (Form) OwnedLink = static_cast<TFormDeviceLink*>(Form);
}

bool TMvFormDevice::ISACTIVE() { return Active.load(); }

void TMvFormDevice::PROCESSEVENTS(TRefObject* /*sender*/, int32_t event, TRefObject* /*param*/) {
  // A form tells of a change once it has taken it: what it answers now is the activity.
  if (event == IDrawDeviceForm::EVENT_ACTIVATED || event == IDrawDeviceForm::EVENT_DEACTIVATED) {
    Active = Form && Form->GETACTIVE();
    return;
  }
  if (event == IDrawDeviceForm::EVENT_REFRESH) {
    if (OnRefresh) OnRefresh();
    return;
  }
  if (!Form || event != IDrawDeviceForm::EVENT_MOVED) return;
  // The client area's own corner, (0, 0), is what gives its place on the screen.
  SETFORMPARAMS(Form->GETCLIENTRECT(), Form->CLIENTTOSCREEN({0, 0}), false);
}

void TMvFormDevice::SETFORMPARAMS(const TRect& rect, TPoint origin, bool fullScreen) {
  SETPARAMS(TODEVICEPIXELS(rect), TODEVICEPIXELS(origin), fullScreen);
}

TPoint TMvFormDevice::FORMTODEVICE(TPoint point) { return TODEVICEPIXELS(point); }

void TMvFormDevice::ACTIVATIONHANDLER() {
  if (OnActivate) OnActivate();
}

void TMvFormDevice::DISPOSE() {
  // The form may be the owned link, so everything that goes through Form is done before the link
  // is freed; the handler, too, is unregistered before it is freed.
  if (Form) {
    if (TEvents* events = Form->GETFORMEVENTS()) {
      events->UNREGEVENTHANDLER(IDrawDeviceForm::EVENT_ACTIVATED, Handler);
      events->UNREGEVENTHANDLER(IDrawDeviceForm::EVENT_DEACTIVATED, Handler);
      events->UNREGEVENTHANDLER(IDrawDeviceForm::EVENT_UPDATECURSOR, Handler);
      events->UNREGEVENTHANDLER(IDrawDeviceForm::EVENT_MOVED, Handler);
      events->UNREGEVENTHANDLER(IDrawDeviceForm::EVENT_REFRESH, Handler);
    }
    Form->SETONACTIVATE(nullptr);
  }
  FreeAndNil(Handler);
  Form = nullptr;
  FreeAndNil(OwnedLink);
  TDrawDevice::DISPOSE();
}

}  // namespace sp
