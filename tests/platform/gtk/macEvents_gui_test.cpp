// Real input through the X server's XTEST extension into a focused GTK window.
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <vector>

#include "MainLoopPump.h"
#include "platform/gtk/MACINPUTTYPES.h"
#include "platform/gtk/macApplication.h"
#include "platform/gtk/macEvents.h"

namespace sp {
namespace {

using test::RunMainLoopUntil;

// Keys fills on its own. Presses, Buttons and Doubles get one entry each per recorded press, so
// one index means the same click in all three.
struct Decoded {
  std::vector<TKeyboardEventInfo> Keys;
  std::vector<TMouseEventInfo> Presses;
  std::vector<int32_t> Buttons;
  std::vector<bool> Doubles;
};

// Shows a focused window with a drawing area, sends input to it through the X server and records
// in decoded what the two handlers make of it. Key and Click only queue input: a test has to run
// the main loop before it reads decoded.
class InputWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(INITIALIZEGTK());
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    // Takes a reference of the fixture's own, so the pointer stays valid after the window is
    // destroyed.
    g_object_ref_sink(window);
    gtk_window_set_default_size(GTK_WINDOW(window), 200, 150);
    gtk_widget_add_events(window, GDK_KEY_PRESS_MASK);
    // Clicks go to a drawing area, as the player's form draws into one.
    area = gtk_drawing_area_new();
    gtk_widget_add_events(area, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
    gtk_container_add(GTK_CONTAINER(window), area);
    gtk_widget_show_all(window);
    // X refuses the focus to a window that is not viewable, so the mapping is awaited before
    // XSetInputFocus.
    ASSERT_TRUE(RunMainLoopUntil([&] { return gtk_widget_get_mapped(window) != FALSE; }));
    GdkWindow* gdkWindow = gtk_widget_get_window(window);
    display = gdk_x11_display_get_xdisplay(gdk_window_get_display(gdkWindow));
    // No window manager under Xvfb: the test hands the focus over itself.
    XSetInputFocus(display, gdk_x11_window_get_xid(gdkWindow), RevertToParent, CurrentTime);
    ASSERT_TRUE(RunMainLoopUntil([&] { return gtk_window_has_toplevel_focus(GTK_WINDOW(window)); }));
    // Fake pointer motion takes root coordinates, so tests add this origin to a point in the
    // window.
    gdk_window_get_origin(gdkWindow, &originX, &originY);

    handler = new macEvents::TEventHandler;
    handler->SETTARGET(window);
    ASSERT_TRUE(handler->INSTALLHANDLER("key-press-event", [&](auto*, auto* params, bool& on) {
      TKeyboardEventInfo info;
      // Shift's own press is a key event too; the test looks at the keys it modifies.
      if (params->GETEVENT()->key.is_modifier) return;
      // The comma keeps both actions under the if: only a decoded key is recorded and kept from
      // GTK's further handling.
      if (GETKEYBOARDEVENT(params->GETEVENT(), info)) decoded.Keys.push_back(info), on = false;
    }));
    areaHandler = new macEvents::TEventHandler;
    areaHandler->SETTARGET(area);
    ASSERT_TRUE(areaHandler->INSTALLHANDLER(
        {"button-press-event", "button-release-event"}, [&](auto*, auto* params, bool&) {
          TMouseEventAction action;
          TMouseEventInfo info;
          // Action 3 is a press. The release decodes as action 2 and would give each click a
          // second entry; the extra double-press event GDK sends under the same signal is not
          // decoded at all.
          if (!GETMOUSEEVENT(params->GETEVENT(), action, info) || action != 3) return;
          TMouseAction mouseAction;
          int32_t button;
          bool isDouble;
          MACMOUSEINFOTOMVMOUSE(action, info, mouseAction, button, isDouble);
          decoded.Presses.push_back(info);
          decoded.Buttons.push_back(button);
          decoded.Doubles.push_back(isDouble);
        }));
  }
  void TearDown() override {
    Free(handler);
    Free(areaHandler);
    // A test that has already dropped its reference leaves window null, and there is nothing more
    // to destroy.
    if (window) {
      gtk_widget_destroy(window);
      g_object_unref(window);
    }
    // The condition never holds, so the loop runs its whole limit and handles what the destroyed
    // window left pending.
    RunMainLoopUntil([] { return false; }, 20);
  }

  // A keycode stands for a key, not a character: XK_a gives 'a' or 'A' depending on the Shift
  // press sent around it.
  void Key(KeySym symbol, bool shift = false) {
    KeyCode shiftCode = XKeysymToKeycode(display, XK_Shift_L);
    if (shift) XTestFakeKeyEvent(display, shiftCode, True, CurrentTime);
    KeyCode code = XKeysymToKeycode(display, symbol);
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    // The server remembers held keys, so without this release the keys of later calls would arrive
    // shifted too.
    if (shift) XTestFakeKeyEvent(display, shiftCode, False, CurrentTime);
    XFlush(display);
  }
  // Two clicks in one millisecond of the server's clock would be one press to the counter.
  void Click(unsigned button) {
    XTestFakeButtonEvent(display, button, True, CurrentTime);
    XTestFakeButtonEvent(display, button, False, CurrentTime);
    XFlush(display);
    g_usleep(5000);
  }

  GtkWidget* window = nullptr;
  GtkWidget* area = nullptr;
  Display* display = nullptr;
  gint originX = 0, originY = 0;
  // Both handlers are owned by the fixture and are released in TearDown.
  macEvents::TEventHandler* handler = nullptr;
  macEvents::TEventHandler* areaHandler = nullptr;
  Decoded decoded;
};

TEST_F(InputWindow, KeysArriveAsKeyValuesWithTheirCharacterAndVirtualKey) {
  Key(XK_a);
  Key(XK_a, true);
  Key(XK_Escape);
  Key(XK_Return);
  Key(XK_F5);
  ASSERT_TRUE(RunMainLoopUntil([&] { return decoded.Keys.size() >= 5; }));
  // Both presses of the a key give virtual key 0x41 and differ only in the character. Escape and
  // F5 have no character, so they are told apart by 0x1B and 0x74 alone.
  const struct {
    char16_t Char;
    uint8_t VirtualKey;
  } expected[] = {{u'a', 0x41}, {u'A', 0x41}, {0, 0x1B}, {13, 0x0D}, {0, 0x74}};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(decoded.Keys[i].Char, expected[i].Char) << i;
    EXPECT_EQ(MACTOWINKEYCODE(decoded.Keys[i].KeyCode), expected[i].VirtualKey) << i;
  }
  // Index 1 is the shifted a, because the handler drops Shift's own press.
  EXPECT_TRUE(decoded.Keys[1].Modifiers & GDK_SHIFT_MASK);
}

TEST_F(InputWindow, ClicksArriveWithPositionButtonAndDoubleClick) {
  // Screen -1 means the one the pointer is on. The target is the point 40,30 inside the window.
  XTestFakeMotionEvent(display, -1, originX + 40, originY + 30, CurrentTime);
  Click(1);
  Click(1);
  Click(3);
  ASSERT_TRUE(RunMainLoopUntil([&] { return decoded.Presses.size() >= 3; }));
  EXPECT_EQ(decoded.Presses[0].WindowX, 40);
  EXPECT_EQ(decoded.Presses[0].WindowY, 30);
  EXPECT_EQ(decoded.Presses[0].ScreenX, originX + 40);
  EXPECT_EQ(decoded.Presses[0].ScreenY, originY + 30);
  // X button 3 comes out as 4, while button 1 stays 1. The third press also starts a new count
  // because its button differs, so its double flag is false.
  EXPECT_EQ(decoded.Buttons, (std::vector<int32_t>{1, 1, 4}));
  EXPECT_EQ(decoded.Presses[1].ClickCount, 2);
  EXPECT_EQ(decoded.Doubles, (std::vector<bool>{false, true, false}));
}

TEST_F(InputWindow, AConsumedCloseKeepsTheWindowAndAPassedOnOneClosesIt) {
  bool consume = true;
  int closes = 0;
  // The procedure captures consume by reference, so changing it below turns the same handler from
  // keeping the window to letting it close.
  ASSERT_TRUE(handler->INSTALLHANDLER("delete-event", [&](auto*, auto*, bool& passOn) {
    ++closes;
    passOn = !consume;
  }));
  GtkWidget* watched = window;
  // GLib writes null into watched when the window is disposed of, so its end can be checked
  // without touching the object.
  g_object_add_weak_pointer(G_OBJECT(watched), reinterpret_cast<gpointer*>(&watched));
  gtk_window_close(GTK_WINDOW(window));
  ASSERT_TRUE(RunMainLoopUntil([&] { return closes == 1; }));
  EXPECT_TRUE(gtk_widget_get_visible(window));
  consume = false;
  gtk_window_close(GTK_WINDOW(window));
  ASSERT_TRUE(RunMainLoopUntil([&] { return closes == 2; }));
  // The default handler destroyed it; our reference keeps the object until it is dropped.
  EXPECT_FALSE(gtk_widget_get_visible(window));
  // The exchange clears the member before the reference is dropped, which keeps TearDown from
  // destroying and unreferencing the window again.
  g_object_unref(std::exchange(window, nullptr));
  EXPECT_EQ(watched, nullptr);
}

}  // namespace
}  // namespace sp
