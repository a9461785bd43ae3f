#include "render/device/SysDrawDevice.h"

#include <gtest/gtest.h>

#include "FormFixtures.h"
#include "base/forms/mvForms.h"

namespace sp {
namespace {

class TFakeForm : public IDrawDeviceForm {
 public:
  TFakeForm() : Owner(new TEventHandler), Events(new TEvents(Owner, 8)) {}
  ~TFakeForm() override {
    Free(Events);
    Free(Owner);
  }
  TNativeWindow GETNATIVEWINDOW() override { return 0x4200007; }
  TRect GETCLIENTRECT() override { return Client; }
  TPoint CLIENTTOSCREEN(TPoint p) override { return {p.X + Screen.X, p.Y + Screen.Y}; }
  bool GETACTIVE() override { return Active; }
  void SETONACTIVATE(std::function<void()> callback) override { OnActivate = std::move(callback); }
  TEvents* GETFORMEVENTS() override { return Events; }

  // The sender of the form's events.
  TRefObject* Owner;
  TEvents* Events;
  TRect Client{0, 0, 800, 600};
  TPoint Screen{100, 50};
  bool Active = false;
  std::function<void()> OnActivate;
};

TEST(FormDevice, FollowsTheFormWhenItMovesOrIsResized) {
  TFakeForm form;
  TRef<TMvFormDevice> device(new TMvFormDevice(&form));
  EXPECT_EQ(device->GETWINDOW(), 0x4200007u);
  EXPECT_EQ(device->GETRECT(), TRect{});
  form.Client = {0, 0, 1024, 768};
  form.Events->PERFORM(IDrawDeviceForm::EVENT_UPDATECURSOR, nullptr);
  EXPECT_EQ(device->GETRECT(), TRect{});
  form.Events->PERFORM(IDrawDeviceForm::EVENT_MOVED, nullptr);
  EXPECT_EQ(device->GETRECT(), (TRect{0, 0, 1024, 768}));
  EXPECT_EQ(device->GETORIGIN(), (TPoint{100, 50}));
  EXPECT_FALSE(device->GETFULLSCREEN());
}

TEST(FormDevice, ActivationAndActivityComeFromTheForm) {
  TFakeForm form;
  int activations = 0;
  {
    TRef<TMvFormDevice> device(new TMvFormDevice(&form));
    EXPECT_FALSE(device->ISACTIVE());
    // The device keeps the flag its form's last activation event reported.
    form.Active = true;
    EXPECT_FALSE(device->ISACTIVE());
    form.Events->PERFORM(IDrawDeviceForm::EVENT_ACTIVATED, nullptr);
    EXPECT_TRUE(device->ISACTIVE());
    form.Active = false;
    form.Events->PERFORM(IDrawDeviceForm::EVENT_DEACTIVATED, nullptr);
    EXPECT_FALSE(device->ISACTIVE());
    form.Active = true;
    form.Events->PERFORM(IDrawDeviceForm::EVENT_ACTIVATED, nullptr);
    ASSERT_TRUE(form.OnActivate);
    form.OnActivate();  // no callback of the device yet
    device->OnActivate = [&] { ++activations; };
    form.OnActivate();
    EXPECT_EQ(activations, 1);
  }
  // Gone: its handlers and callback are unregistered.
  EXPECT_FALSE(form.OnActivate);
  EXPECT_FALSE(form.Events->ISEVENTASSIGNED(IDrawDeviceForm::EVENT_MOVED));
  EXPECT_FALSE(form.Events->ISEVENTASSIGNED(IDrawDeviceForm::EVENT_ACTIVATED));
  EXPECT_FALSE(form.Events->PERFORM(IDrawDeviceForm::EVENT_MOVED, nullptr));
}

TEST(FormDevice, AFormActiveBeforeTheDeviceIsMadeCountsFromTheStart) {
  TFakeForm form;
  form.Active = true;
  TRef<TMvFormDevice> device(new TMvFormDevice(&form));
  EXPECT_TRUE(device->ISACTIVE());
  form.Active = false;
  form.Events->PERFORM(IDrawDeviceForm::EVENT_DEACTIVATED, nullptr);
  EXPECT_FALSE(device->ISACTIVE());
}

// A platform controller that leaves every change to the form.
class TStillController : public test::TStillFormController {
 public:
  using TStillFormController::TStillFormController;
  TRect GETDEFAULTBOUNDSRECT() override { return {0, 0, 640, 480}; }
  TPoint CLIENTTOSCREEN(TPoint p) override {
    return {p.X + Form->GETBOUNDSRECT().Left, p.Y + Form->GETBOUNDSRECT().Top};
  }
  TPoint SCREENTOCLIENT(TPoint p) override { return p; }
  TRect GETCLIENTRECT() override {
    return {0, 0, Form->GETBOUNDSRECT().Width(), Form->GETBOUNDSRECT().Height()};
  }
  uint64_t GETHANDLE() override { return 0x5100003; }
};

void AllocStill(TMvForm* form) { new TStillController(form); }

TEST(FormDevice, BoundToThePortableFormItFollowsItsBoundsActivationAndExposes) {
  TRef<TMvForm> form(new TMvForm(&AllocStill));
  int activations = 0, refreshes = 0;
  {
    TRef<TMvFormDevice> device(new TMvFormDevice(form.get()));
    device->OnActivate = [&] { ++activations; };
    device->OnRefresh = [&] { ++refreshes; };
    EXPECT_EQ(device->GETWINDOW(), 0x5100003u);
    form->SETBOUNDSRECT({20, 10, 820, 610});
    EXPECT_EQ(device->GETRECT(), (TRect{0, 0, 800, 600}));
    EXPECT_EQ(device->GETORIGIN(), (TPoint{20, 10}));
    TFormUpdate active;
    active.Kind = FN_ACTIVATED;
    form->UPDATEFORM(&active, 1);
    EXPECT_EQ(activations, 1);
    EXPECT_TRUE(device->ISACTIVE());
    form->REFRESH();
    EXPECT_EQ(refreshes, 1);
  }
  // The device and its link are gone: the form's events reach nobody.
  EXPECT_FALSE(form->GETEVENTS()->ISEVENTASSIGNED(FORMEVENT_REFRESH));
  EXPECT_FALSE(form->GETEVENTS()->ISEVENTASSIGNED(FN_ACTIVATED + 1));
  form->REFRESH();
  EXPECT_EQ(refreshes, 1);
}

}  // namespace
}  // namespace sp
