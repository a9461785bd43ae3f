/*
 * Checks the draw controller's state bits, its tie to the device it draws on, and the command-line
 * switches that choose a monitor. The state tests drive a real controller over a spied engine: an
 * event on the device or renderer sets bits, GETSTATE reads them, and a painted frame settles a
 * new size or a lost renderer. Some bits go out as they are read, so the number and order of
 * GETSTATE calls are part of each test. The switch tests need no controller; they swap the
 * process-wide command line and screen source and put both back.
 */
#include "engine/frame/mvTesEngineUtils2.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "DrawerFixtures.h"
#include "SpyRenderer.h"
#include "base/core/wpCommandLine.h"
#include "base/forms/ScreenInfo.h"
#include "render/drawing/DrawManager3D2.h"

namespace sp {
namespace {

// A device whose activity the test switches.
class TSwitchDevice : public TDrawDevice {
 public:
  TSwitchDevice() : TDrawDevice(0) {}
  bool ISACTIVE() override { return Active; }
  std::atomic<bool> Active{true};
};

class DrawController : public ::testing::Test {
 protected:
  // INIT is left to each test, so that the state before a draw manager exists can be seen too. The
  // true hands the device over to the controller, which is why the destructor frees only the
  // controller.
  DrawController() {
    Device->SETPARAMS({0, 0, 64, 48}, {}, false);
    Controller = new TTesDrawController(Device, true);
  }
  ~DrawController() override { Free(Controller); }
  bool Paint() {
    TRef<test::TCallbackItem> item(new test::TCallbackItem(nullptr));
    return Controller->PAINT(item.get());
  }

  // Declared before Device, so the spy is in place when the device is made and outlives the
  // controller freed in the destructor.
  test::TSpyEngineScope Spy;
  TSwitchDevice* Device = new TSwitchDevice;
  TTesDrawController* Controller = nullptr;
};

TEST_F(DrawController, StateBitsFollowTheDeviceTheScreenAndTheirEvents) {
  // No draw manager yet: only the device's activity.
  EXPECT_EQ(Controller->GETSTATE(), DCS_ACTIVE);
  EXPECT_FALSE(Paint());
  Device->Active = false;
  EXPECT_EQ(Controller->GETSTATE(), 0u);
  Device->Active = true;

  Controller->INIT();
  ASSERT_NE(Controller->DRAWER(), nullptr);
  EXPECT_EQ(Controller->GETCONTROLLERSIZE(), (TSize{64, 48}));
  EXPECT_EQ(Controller->GETSTATE(), DCS_INITED | DCS_ACTIVE);

  // A refresh is reported once.
  ASSERT_TRUE(Device->OnRefresh);
  // Fires the callback the controller put on the device. The first GETSTATE below reports the
  // refresh and clears it; an extra call in between would swallow the bit.
  Device->OnRefresh();
  EXPECT_EQ(Controller->GETSTATE(), DCS_INITED | DCS_REFRESHED | DCS_ACTIVE);
  EXPECT_EQ(Controller->GETSTATE(), DCS_INITED | DCS_ACTIVE);

  // A resize is reported, as such, until a frame takes the new size.
  Device->SETPARAMS({0, 0, 80, 60}, {}, false);
  EXPECT_EQ(Controller->GETSTATE(), DCS_INITED | DCS_REFRESHED | DCS_RESIZED | DCS_ACTIVE);
  EXPECT_TRUE(Paint());
  EXPECT_EQ(Controller->GETSTATE(), DCS_INITED | DCS_ACTIVE);
  EXPECT_EQ(Controller->GETCONTROLLERSIZE(), (TSize{80, 60}));

  // A lost renderer: reported alone on every pass until a frame makes a new one, then once
  // together with the initialised screen.
  T3DRenderer* renderer = Controller->DRAWER()->SCREEN()->RENDERER();
  ASSERT_NE(renderer, nullptr);
  // The frame painted below replaces this renderer, so the pointer must not be used after it.
  renderer->OnDeviceLost(renderer);
  EXPECT_EQ(Controller->GETSTATE(), DCS_RENDERLOST | DCS_ACTIVE);
  EXPECT_EQ(Controller->GETSTATE(), DCS_RENDERLOST | DCS_ACTIVE);
  EXPECT_TRUE(Paint());
  EXPECT_EQ(Controller->GETSTATE(), DCS_INITED | DCS_RENDERLOST | DCS_ACTIVE);
  EXPECT_EQ(Controller->GETSTATE(), DCS_INITED | DCS_ACTIVE);
}

TEST_F(DrawController, AnEmptyWindowOverAnEmptyScreenIsNoChange) {
  Controller->INIT();
  Device->SETPARAMS({0, 0, 0, 0}, {}, false);
  // The window went from 64x48 to 0x0, which is a change; once Paint has taken the empty size,
  // window and screen agree and the bit stays off.
  EXPECT_EQ(Controller->GETSTATE() & DCS_REFRESHED, DCS_REFRESHED);
  Paint();
  EXPECT_EQ(Controller->GETSTATE() & DCS_REFRESHED, 0u);
  EXPECT_EQ(Controller->GETCONTROLLERSIZE(), (TSize{0, 0}));
}

TEST(DrawControllerDevice, ADeviceFreedFirstIsForgottenAndAnUnownedOneIsLeftAlone) {
  test::TSpyEngineScope spy;
  TDrawDevice* device = new TDrawDevice(0);
  device->SETPARAMS({0, 0, 32, 32}, {}, false);
  auto storeCount = [&] {
    // The list is counted under its own lock, held until the count has been taken.
    TSysLockHold hold(device->ListsLock);
    return device->Stores()->GetCount();
  };
  // A baseline, not an assumed zero: the checks are that a controller adds one entry and takes it
  // away again.
  const int32_t stores = storeCount();
  {
    TRef<TTesDrawController> controller(new TTesDrawController(device, false));
    EXPECT_EQ(storeCount(), stores + 1);
    controller->INIT();
  }
  // Unbound: no callback, no messenger left behind; the device lives on.
  EXPECT_FALSE(device->OnRefresh);
  EXPECT_EQ(storeCount(), stores);

  TRef<TTesDrawController> controller(new TTesDrawController(device, false));
  controller->INIT();
  // The opposite order: the device goes first, and the controller must drop its pointer and still
  // answer calls.
  Free(device);
  EXPECT_EQ(controller->DEVICE(), nullptr);
  EXPECT_EQ(controller->GETCONTROLLERSIZE(), (TSize{0, 0}));
  EXPECT_EQ(controller->GETSTATE() & (DCS_ACTIVE | DCS_REFRESHED | DCS_INITED), 0u);
}

// The command line and the monitor list for one case; both restored afterwards.
class DisplaySwitches : public ::testing::Test {
 protected:
  ~DisplaySwitches() override {
    INITCOMMANDS(wpCommandLine::ProgramArguments());
    SCREENINFO = Saved;
  }
  void Use(std::vector<std::string> args, std::vector<TScreenMonitor> monitors) {
    // The first argument stands for the program's name, so the switches follow it as on a real
    // command line.
    args.insert(args.begin(), "player");
    INITCOMMANDS(args);
    Screens = TScreenList(std::move(monitors));
    // The lambda captures nothing, so the list it returns has to be static.
    SCREENINFO = [] { return static_cast<TScreenInfo*>(&Screens); };
  }
  static inline TScreenList Screens;
  TScreenInfoProc Saved = SCREENINFO;
};

TEST_F(DisplaySwitches, ChooseTheMonitorOrThePrimaryOne) {
  const std::vector<TScreenMonitor> three = {
      {{0, 0, 800, 600}, false}, {{800, 0, 1600, 600}, true}, {{1600, 0, 2400, 600}, false}};
  const std::vector<TScreenMonitor> twoPrimaries = {
      {{0, 0, 800, 600}, true}, {{800, 0, 1600, 600}, true}, {{1600, 0, 2400, 600}, false}};
  const std::vector<TScreenMonitor> one = {{{0, 0, 800, 600}, true}};
  const std::vector<TScreenMonitor> noPrimary = {{{0, 0, 800, 600}, false},
                                                 {{800, 0, 1600, 600}, false}};
  struct Case {
    std::vector<std::string> Args;
    const std::vector<TScreenMonitor>* Monitors;
    // Counted from zero, while the switch counts from one: "-display 3" gives 2. With three
    // monitors, 4, 0, "x" or a missing value fall back to the primary, index 1. Of two primaries
    // the later wins; with no primary or no monitors the result is 0.
    int32_t Expected;
  } const cases[] = {
      {{}, &three, 1},
      {{"-display", "1"}, &three, 0},
      {{"-display", "3"}, &three, 2},
      {{"-display", "4"}, &three, 1},
      {{"-display", "0"}, &three, 1},
      {{"-display", "x"}, &three, 1},
      {{"-display"}, &three, 1},
      {{"-display", "-2147483648"}, &three, 1},
      {{}, &twoPrimaries, 1},
      {{"-display", "2"}, &one, 0},
      {{}, &noPrimary, 0},
      {{"-display", "2"}, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Args));
    Use(c.Args, c.Monitors ? *c.Monitors : std::vector<TScreenMonitor>{});
    EXPECT_EQ(ENGINE_GETDISPLAYNUMBER(), c.Expected);
  }
}

TEST_F(DisplaySwitches, ResizeAndDesktopAlignArePresenceSwitches) {
  Use({}, {});
  EXPECT_FALSE(ENGINE_CANRESIZE());
  EXPECT_FALSE(ENGINE_DESKTOPALIGN());
  // No value follows either switch; being there is enough.
  Use({"-resize", "-DesktopAlign"}, {});
  EXPECT_TRUE(ENGINE_CANRESIZE());
  EXPECT_TRUE(ENGINE_DESKTOPALIGN());
}

}  // namespace
}  // namespace sp
