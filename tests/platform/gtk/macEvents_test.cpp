/*
 * Feeds hand-built GDK events to the keyboard and mouse decoders, checks the rectangle
 * conversions, and drives the event handler with plain GObject signals, all without showing a
 * window. Click counting carries over from one decoded press to the next, so the order and the
 * times of the presses are part of each mouse test. The handler tests use a GCancellable as target
 * because its "cancelled" signal can be fired on demand. They follow a handler through connecting,
 * being called and being freed before, after or during the life of its target.
 */
#include "platform/gtk/macEvents.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstring>
#include <stdexcept>
#include <vector>

#include "platform/gtk/MACINPUTTYPES.h"

namespace sp {
namespace {

// Clears the whole union first, so fields a test does not set are zero or null and not leftover
// stack contents. The type has to be set after that.
GdkEvent Zeroed(GdkEventType type) {
  GdkEvent event;
  std::memset(&event, 0, sizeof event);
  event.type = type;
  return event;
}

// The root position is offset by 100 and 200, so swapping window and screen fields, or x and y,
// would show in the results.
GdkEvent Button(GdkEventType type, guint button, guint32 time, double x, double y,
                guint state = 0) {
  GdkEvent event = Zeroed(type);
  event.button.button = button;
  event.button.time = time;
  event.button.x = x, event.button.y = y;
  event.button.x_root = x + 100, event.button.y_root = y + 200;
  event.button.state = state;
  return event;
}

TEST(KeyboardEvent, TheCharacterRuleKeepsBackspaceTabAndReturnOnly) {
  // Of the control characters below 32, Backspace, Tab and Return come through as 8, 9 and 13.
  // Escape and the keypad's Enter give 0, while Delete still gives 127.
  const struct {
    guint KeyValue;
    char16_t Char;
  } cases[] = {{GDK_KEY_Escape, 0},    {GDK_KEY_Return, 13},   {GDK_KEY_KP_Enter, 0},
               {GDK_KEY_BackSpace, 8}, {GDK_KEY_Tab, 9},       {GDK_KEY_a, u'a'},
               {GDK_KEY_A, u'A'},      {GDK_KEY_eacute, u'é'}, {GDK_KEY_F1, 0},
               {GDK_KEY_Left, 0},      {GDK_KEY_space, u' '},  {GDK_KEY_Delete, 127}};
  for (const auto& c : cases) {
    GdkEvent event = Zeroed(GDK_KEY_PRESS);
    event.key.keyval = c.KeyValue;
    // Control is held in each case and must not change the character: Control with a stays 'a'.
    event.key.state = GDK_CONTROL_MASK;
    TKeyboardEventInfo info;
    ASSERT_TRUE(GETKEYBOARDEVENT(&event, info));
    EXPECT_EQ(info.Char, c.Char) << gdk_keyval_name(c.KeyValue);
    EXPECT_EQ(info.KeyCode, c.KeyValue);
    EXPECT_EQ(info.Modifiers, uint32_t(GDK_CONTROL_MASK));
  }
}

TEST(KeyboardEvent, ReleasesDecodeAndOtherEventsDoNot) {
  GdkEvent release = Zeroed(GDK_KEY_RELEASE);
  release.key.keyval = GDK_KEY_q;
  TKeyboardEventInfo info;
  EXPECT_TRUE(GETKEYBOARDEVENT(&release, info));
  EXPECT_EQ(info.Char, u'q');
  for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_MOTION_NOTIFY, GDK_FOCUS_CHANGE}) {
    GdkEvent other = Zeroed(type);
    TKeyboardEventInfo untouched;
    // The 7 is a marker: a refused event must leave the caller's info as it was.
    untouched.KeyCode = 7;
    EXPECT_FALSE(GETKEYBOARDEVENT(&other, untouched));
    EXPECT_EQ(untouched.KeyCode, 7u);
  }
  EXPECT_FALSE(GETKEYBOARDEVENT(nullptr, info));
}

TEST(MouseEvent, PressReleaseAndMoveDecodeTheirFields) {
  TMouseEventAction action = 99;
  TMouseEventInfo info;
  // Positions are rounded to the nearest integer: 10.4 becomes 10 and 20.6 becomes 21, and on the
  // screen 110.4 becomes 110 and 220.6 becomes 221.
  GdkEvent press = Button(GDK_BUTTON_PRESS, 3, 1000, 10.4, 20.6, GDK_BUTTON1_MASK);
  ASSERT_TRUE(GETMOUSEEVENT(&press, action, info));
  EXPECT_EQ(action, 3);
  EXPECT_EQ(info.WindowX, 10);
  EXPECT_EQ(info.WindowY, 21);
  EXPECT_EQ(info.ScreenX, 110);
  EXPECT_EQ(info.ScreenY, 221);
  EXPECT_EQ(info.Button, 3);
  // ButtonState comes from the event's state mask with button 1 as bit 0, not from the button
  // being pressed. Button 3's mask below therefore gives 4.
  EXPECT_EQ(info.ButtonState, 1u);

  GdkEvent release = Button(GDK_BUTTON_RELEASE, 3, 1050, 11, 21, GDK_BUTTON3_MASK);
  ASSERT_TRUE(GETMOUSEEVENT(&release, action, info));
  EXPECT_EQ(action, 2);
  EXPECT_EQ(info.ButtonState, 4u);

  GdkEvent move = Zeroed(GDK_MOTION_NOTIFY);
  move.motion.x = 5, move.motion.y = 6;
  ASSERT_TRUE(GETMOUSEEVENT(&move, action, info));
  EXPECT_EQ(action, 0);
  // A move has no button of its own, which is -1 here and becomes 0 in the conversion below.
  EXPECT_EQ(info.Button, -1);
  EXPECT_EQ(info.WindowX, 5);
  TMouseAction mouseAction;
  // The starting values differ from the expected ones, so the checks fail if the conversion leaves
  // an output unwritten.
  int32_t button = 99;
  bool isDouble = true;
  MACMOUSEINFOTOMVMOUSE(action, info, mouseAction, button, isDouble);
  EXPECT_EQ(mouseAction, 0);
  EXPECT_EQ(button, 0);
  EXPECT_FALSE(isDouble);

  // A held button turns the move's action from 0 into 1, but Button stays -1.
  move.motion.state = GDK_BUTTON1_MASK;
  ASSERT_TRUE(GETMOUSEEVENT(&move, action, info));
  EXPECT_EQ(action, 1);
  EXPECT_EQ(info.Button, -1);
}

TEST(MouseEvent, ClickCountsOneToFourWithTheDoubleClickOnEvenPresses) {
  // GDK adds a double- and a triple-press event after the second and third press.
  std::vector<int> counts;
  std::vector<bool> doubles;
  const guint32 start = 500000;
  for (int click = 0; click < 4; ++click) {
    // The presses are 100 ms apart at one spot, close enough in time and place to continue the
    // count.
    guint32 at = start + 100 * click;
    std::vector<GdkEvent> events = {Button(GDK_BUTTON_PRESS, 1, at, 50, 50)};
    if (click == 1) events.push_back(Button(GDK_2BUTTON_PRESS, 1, at, 50, 50));
    if (click == 2) events.push_back(Button(GDK_3BUTTON_PRESS, 1, at, 50, 50));
    events.push_back(Button(GDK_BUTTON_RELEASE, 1, at + 30, 50, 50));
    for (const GdkEvent& event : events) {
      TMouseEventAction action;
      TMouseEventInfo info;
      // The added double- and triple-press events are refused here. If they were decoded, four
      // clicks would give six entries.
      if (!GETMOUSEEVENT(&event, action, info)) continue;
      if (action != 3) continue;
      TMouseAction mouseAction;
      int32_t button;
      bool isDouble;
      MACMOUSEINFOTOMVMOUSE(action, info, mouseAction, button, isDouble);
      counts.push_back(info.ClickCount);
      doubles.push_back(isDouble);
    }
  }
  EXPECT_EQ(counts, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(doubles, (std::vector<bool>{false, true, false, true}));
}

TEST(MouseEvent, AClickTooLateTooFarOrWithAnotherButtonStartsANewCountAndARepeatIsNoClick) {
  const guint32 start = 900000;
  // The rows are one running sequence, each judged against the press before it. The second is 200
  // ms later and 2 pixels away and counts 2; its exact repeat stays at 2. Then 1800 ms, 38 pixels
  // or a change of button each restart at 1, and the last row counts on with the new button.
  const struct {
    guint Button;
    guint32 Time;
    double X;
    int Count;
  } presses[] = {{1, start, 50, 1},        {1, start + 200, 52, 2},
                 {1, start + 200, 52, 2},  // the same press emitted again

                 {1, start + 2000, 52, 1},  // too late
                 {1, start + 2100, 90, 1},  // too far
                 {3, start + 2200, 90, 1},  // another button
                 {3, start + 2300, 90, 2}};
  for (const auto& p : presses) {
    GdkEvent event = Button(GDK_BUTTON_PRESS, p.Button, p.Time, p.X, 50);
    TMouseEventAction action;
    TMouseEventInfo info;
    ASSERT_TRUE(GETMOUSEEVENT(&event, action, info));
    EXPECT_EQ(info.ClickCount, p.Count) << p.Time - start;
  }
}

TEST(MouseEvent, ExtraMultiPressAndOtherEventsAreNotDecoded) {
  for (GdkEventType type : {GDK_2BUTTON_PRESS, GDK_3BUTTON_PRESS, GDK_KEY_PRESS, GDK_SCROLL}) {
    GdkEvent event = Zeroed(type);
    // The 42 shows that a refused event leaves action alone too.
    TMouseEventAction action = 42;
    TMouseEventInfo info;
    EXPECT_FALSE(GETMOUSEEVENT(&event, action, info)) << type;
    EXPECT_EQ(action, 42);
  }
}

TEST(Rectangles, GdkRectanglesAndTRectConvertBothWays) {
  GdkRectangle gdk = GETMACRECT(-10, 20, 300, 40);
  // GDK stores a size and TRect stores edges: -10 + 300 gives the right edge 290, and 20 + 40
  // gives the bottom 60.
  EXPECT_EQ(MACRECTTORECT(gdk), (TRect{-10, 20, 290, 60}));
  GdkRectangle back = RECTTOMACRECT(TRect{-10, 20, 290, 60});
  EXPECT_TRUE(gdk_rectangle_equal(&back, &gdk));
}

TEST(EventHandler, ConnectsToItsTargetAndDisconnectsEverythingWhenFreed) {
  GCancellable* target = g_cancellable_new();
  auto* handler = new macEvents::TEventHandler;
  int calls = 0;
  macEvents::TEventHandler* sender = nullptr;
  // Without a target there is nothing to connect to, so the install reports false. A signal name
  // the target's type does not have fails the same way below.
  EXPECT_FALSE(handler->INSTALLHANDLER("cancelled", [&](auto*, auto*, bool&) { ++calls; }));
  handler->SETTARGET(target);
  EXPECT_FALSE(handler->INSTALLHANDLER("no-such-signal", [&](auto*, auto*, bool&) {}));
  ASSERT_TRUE(handler->INSTALLHANDLER("cancelled", [&](auto* s, auto* params, bool&) {
    ++calls, sender = s;
    // "cancelled" carries no arguments, so there is neither an event nor a parameter to hand on.
    EXPECT_EQ(params->GETEVENT(), nullptr);
    EXPECT_EQ(params->GETCOUNT(), 0u);
  }));
  // What a procedure raises stops at the handler's edge.
  ASSERT_TRUE(handler->INSTALLHANDLER("cancelled", [&](auto*, auto*, bool&) {
    ++calls;
    throw std::runtime_error("handler failed");
  }));
  // The signal is emitted inside this call, so both procedures have run when it returns and no
  // main loop is needed.
  g_cancellable_cancel(target);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(sender, handler);
  Free(handler);
  // A cancelled GCancellable does not emit again until it is reset. Without this, the unchanged
  // count would prove nothing about the disconnecting.
  g_cancellable_reset(target);
  g_cancellable_cancel(target);
  EXPECT_EQ(calls, 2);
  g_object_unref(target);
}

TEST(EventHandler, ATargetFinalisedFirstTakesItsHandlersAlong) {
  GCancellable* target = g_cancellable_new();
  TRef<macEvents::TEventHandler> handler(new macEvents::TEventHandler);
  handler->SETTARGET(target);
  ASSERT_TRUE(handler->INSTALLHANDLER("cancelled", [](auto*, auto*, bool&) {}));
  // This drops the last reference, since the handler holds none of its own, and GETTARGET then has
  // to answer null.
  g_object_unref(target);
  EXPECT_EQ(handler->GETTARGET(), nullptr);
  // Freeing the handler now must not touch the finalised object.
}

TEST(EventHandler, AProcedureMayFreeItsOwnHandler) {
  GCancellable* target = g_cancellable_new();
  auto* handler = new macEvents::TEventHandler;
  handler->SETTARGET(target);
  int calls = 0;
  ASSERT_TRUE(handler->INSTALLHANDLER("cancelled", [&](auto* sender, auto*, bool&) {
    ++calls;
    // This frees the handler while its own signal is still being delivered. The count is raised
    // first, so the procedure touches nothing captured afterwards, and the test needs no Free at
    // its end.
    Free(sender);
  }));
  g_cancellable_cancel(target);
  g_cancellable_reset(target);
  // After the reset this emits again, and the count staying at 1 shows that the freed handler is
  // disconnected.
  g_cancellable_cancel(target);
  EXPECT_EQ(calls, 1);
  g_object_unref(target);
}

}  // namespace
}  // namespace sp
