#include "render/device/SysDrawDevice.h"

#include <gtest/gtest.h>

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
    form.Active = true;
    EXPECT_TRUE(device->ISACTIVE());
    ASSERT_TRUE(form.OnActivate);
    form.OnActivate();  // no callback of the device yet
    device->OnActivate = [&] { ++activations; };
    form.OnActivate();
    EXPECT_EQ(activations, 1);
  }
  // Gone: its handlers and callback are unregistered.
  EXPECT_FALSE(form.OnActivate);
  EXPECT_FALSE(form.Events->ISEVENTASSIGNED(IDrawDeviceForm::EVENT_MOVED));
  EXPECT_FALSE(form.Events->PERFORM(IDrawDeviceForm::EVENT_MOVED, nullptr));
}

}  // namespace
}  // namespace sp
