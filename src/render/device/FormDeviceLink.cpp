/*
 * Passes a form's activation event on as a plain callback, through a small handler object that the
 * link registers in its constructor and frees when disposed.
 */
#include "render/device/FormDeviceLink.h"

namespace sp {

class TFormDeviceLink::TActivationHandler : public TEventHandler {
 public:
  explicit TActivationHandler(TFormDeviceLink* link) : Link(link) {}
  void EVENTPROC(TRefObject*, int32_t, TRefObject*) override {
    // Empty until SETONACTIVATE is called, and again after it is given nullptr.
    if (Link->OnActivate) Link->OnActivate();
  }

 private:
  TFormDeviceLink* Link;
};

TFormDeviceLink::TFormDeviceLink(TMvForm* form)
    : Form(form), Handler(new TActivationHandler(this)) {
  Form->GETEVENTS()->REGEVENTHANDLER(FN_ACTIVATED + 1, Handler);
}

void TFormDeviceLink::SETONACTIVATE(std::function<void()> callback) {
  OnActivate = std::move(callback);
}

void TFormDeviceLink::DISPOSE() {
  // Freeing the handler unbinds it from the form's events.
  FreeAndNil(Handler);
  TRefObject::DISPOSE();
}

}  // namespace sp
