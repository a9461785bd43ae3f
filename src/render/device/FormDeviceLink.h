// The portable form as the form device's form: the device reaches the form's native window,
// client rectangle, activity and events through it, and its activation callback runs when the
// form becomes active.
//
// Threads: main thread only, as the form.
#pragma once

#include <functional>

#include "base/forms/mvForms.h"
#include "render/device/SysDrawDevice.h"

namespace sp {

class TFormDeviceLink : public TRefObject, public IDrawDeviceForm {
 public:
  // The form must outlive the link.
  explicit TFormDeviceLink(TMvForm* form);

  TNativeWindow GETNATIVEWINDOW() override { return Form->GETHANDLE(); }
  TRect GETCLIENTRECT() override { return Form->GETCLIENTRECT(); }
  TPoint CLIENTTOSCREEN(TPoint point) override { return Form->CLIENTTOSCREEN(point); }
  bool GETACTIVE() override { return Form->GETACTIVE(); }
  void SETONACTIVATE(std::function<void()> callback) override;
  TEvents* GETFORMEVENTS() override { return Form->GETEVENTS(); }

 protected:
  void DISPOSE() override;

 private:
  class TActivationHandler;
  TMvForm* Form;
  TActivationHandler* Handler = nullptr;
  std::function<void()> OnActivate;
};

}  // namespace sp
