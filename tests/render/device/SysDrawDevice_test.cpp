/*
 * Checks the device that ties 3D drawing to a form: it takes its window, geometry and activity
 * from the form and follows the form's events. The tests change a form, perform an event and read
 * the device, which separates what is read at construction from what waits for an event. One
 * fixture puts a scale of two between desktop units and pixels, and the last test binds the device
 * to the portable form class. When the device goes, it has to unhook itself from the form.
 */
#include "render/device/SysDrawDevice.h"

#include <gtest/gtest.h>

#include <limits>

#include "FormFixtures.h"
#include "base/forms/ScreenInfo.h"
#include "base/forms/mvForms.h"
#include "render/device/DisplayHooks.h"

namespace sp {
namespace {

// Geometry and activity are plain fields that a test sets directly; the device hears of a change
// when the test performs the matching event on Events.
class TFakeForm : public IDrawDeviceForm {
 public:
  // Members are initialised in the order of their declaration, so Owner has to stay declared
  // before Events, which takes it as an argument. The destructor frees them in reverse.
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
  // The form is already 800 x 600, but no move has been reported, so the device's rectangle is
  // still empty.
  EXPECT_EQ(device->GETRECT(), TRect{});
  form.Client = {0, 0, 1024, 768};
  form.Events->PERFORM(IDrawDeviceForm::EVENT_UPDATECURSOR, nullptr);
  EXPECT_EQ(device->GETRECT(), TRect{});
  form.Events->PERFORM(IDrawDeviceForm::EVENT_MOVED, nullptr);
  EXPECT_EQ(device->GETRECT(), (TRect{0, 0, 1024, 768}));
  EXPECT_EQ(device->GETORIGIN(), (TPoint{100, 50}));
  EXPECT_FALSE(device->GETFULLSCREEN());
}

// A screen of two pixels to a unit of the desktop (GDK_SCALE=2) for the test's lifetime.
class FormDeviceOnAScaledScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    Saved = SCREENINFO;
    Screens.PixelScale = 2;
    SCREENINFO = [] { return static_cast<TScreenInfo*>(&Screens); };
  }
  // Both hooks outlive the test, so a scale or a monitor list left in them would reach later
  // tests.
  void TearDown() override {
    SCREENINFO = Saved;
    DISPLAYHOOKS().GetMonitors = nullptr;
  }
  TScreenInfoProc Saved = nullptr;
  // Static because the lambda in SetUp captures nothing and still has to return its address.
  static inline TScreenList Screens{{{{0, 0, 1280, 720}, true}}};
};

// The form speaks the desktop's units; the device, the monitors the renderer sees and the mouse
// the engine gets are in the screen's pixels.
TEST_F(FormDeviceOnAScaledScreen, TheDeviceTheMonitorsAndTheMouseAreInTheScreensPixels) {
  TFakeForm form;
  TRef<TMvFormDevice> device(new TMvFormDevice(&form));
  form.Events->PERFORM(IDrawDeviceForm::EVENT_MOVED, nullptr);
  // 800 x 600 units become 1600 x 1200 pixels, and the corner (100, 50) becomes (200, 100).
  EXPECT_EQ(device->GETRECT(), (TRect{0, 0, 1600, 1200}));
  EXPECT_EQ(device->GETORIGIN(), (TPoint{200, 100}));
  device->SETFORMPARAMS({0, 0, 1280, 720}, {0, 0}, true);
  EXPECT_EQ(device->GETRECT(), (TRect{0, 0, 2560, 1440}));
  EXPECT_TRUE(device->GETFULLSCREEN());

  DISPLAYHOOKS().GetMonitors = [] {
    return std::vector<TMonitorInfo>{{{0, 0, 1280, 720}, 0, 60}, {{1280, 0, 2240, 540}, 1, 75}};
  };
  // GETMONITORS scales what the hook returns: the second monitor's 1280 to 2240 by 540 becomes
  // 2560 to 4480 by 1080. The refresh rate is not a length and stays 75.
  const std::vector<TMonitorInfo> monitors = GETMONITORS();
  ASSERT_EQ(monitors.size(), 2u);
  EXPECT_EQ(monitors[0].Bounds, (TRect{0, 0, 2560, 1440}));
  EXPECT_EQ(monitors[1].Bounds, (TRect{2560, 0, 4480, 1080}));
  EXPECT_EQ(monitors[1].RefreshRate, 75);

  // Doubling the largest or smallest 32-bit value would overflow, so such a coordinate stays at
  // the limit. Each coordinate is limited by itself: beside the clamped x, y = 7 still becomes 14.
  constexpr int32_t kFar = std::numeric_limits<int32_t>::max();
  const struct {
    TPoint Form, Device;
  } points[] = {{{640, 360}, {1280, 720}},
                {{-3, 0}, {-6, 0}},
                {{kFar, kFar}, {kFar, kFar}},
                {{-kFar - 1, 7}, {-kFar - 1, 14}}};
  for (const auto& p : points)
    EXPECT_EQ(TMvFormDevice::FORMTODEVICE(p.Form), p.Device) << p.Form.X << ", " << p.Form.Y;

  // Without screen information a unit is a pixel.
  SCREENINFO = nullptr;
  EXPECT_EQ(TMvFormDevice::FORMTODEVICE({640, 360}), (TPoint{640, 360}));
}

TEST(FormDevice, ActivationAndActivityComeFromTheForm) {
  TFakeForm form;
  int activations = 0;
  {
    // The inner scope destroys the device while the form lives on, so the form can be asked
    // afterwards what is still registered.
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
  // No event is performed before the first check, so the flag must have been read in the
  // constructor.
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
    // The client area starts at the corner of the bounds and has their full size: bounds {20, 10,
    // 820, 610} give a client of 800 x 600 at (20, 10).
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
