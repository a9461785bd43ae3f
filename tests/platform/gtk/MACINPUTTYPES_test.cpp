/*
 * Checks how GDK keyboard and mouse input is translated into the program's own codes. The key
 * tests turn a GDK key name into a key value, wrap it in a hand-made event, pass that through
 * GETKEYBOARDEVENT and look up the resulting KeyCode with MACTOWINKEYCODE. The mouse tests feed
 * button numbers, actions and click counts straight to the conversion functions. The events are
 * built in memory and no display is opened.
 */
#include "platform/gtk/MACINPUTTYPES.h"

#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include <cstring>

namespace sp {
namespace {

struct KeyCase {
  const char* Name;  // GDK's key name
  uint8_t VirtualKey;
};

// The keys and their Windows virtual-key codes, by GDK's names for them.
// clang-format off
const KeyCase kMappedKeys[] = {
    {"a", 0x41}, {"b", 0x42}, {"c", 0x43}, {"d", 0x44}, {"e", 0x45}, {"f", 0x46}, {"g", 0x47},
    {"h", 0x48}, {"i", 0x49}, {"j", 0x4A}, {"k", 0x4B}, {"l", 0x4C}, {"m", 0x4D}, {"n", 0x4E},
    {"o", 0x4F}, {"p", 0x50}, {"q", 0x51}, {"r", 0x52}, {"s", 0x53}, {"t", 0x54}, {"u", 0x55},
    {"v", 0x56}, {"w", 0x57}, {"x", 0x58}, {"y", 0x59}, {"z", 0x5A},
    {"0", 0x30}, {"1", 0x31}, {"2", 0x32}, {"3", 0x33}, {"4", 0x34}, {"5", 0x35}, {"6", 0x36},
    {"7", 0x37}, {"8", 0x38}, {"9", 0x39},
    {"equal", 0xBB}, {"minus", 0xBD}, {"bracketright", 0xDD}, {"bracketleft", 0xDB},
    {"apostrophe", 0xDE}, {"semicolon", 0xBA}, {"backslash", 0xDC}, {"comma", 0xBC},
    {"slash", 0xBF}, {"period", 0xBE},
    {"Return", 0x0D}, {"Tab", 0x09}, {"space", 0x20}, {"BackSpace", 0x08}, {"Escape", 0x1B},
    {"KP_0", 0x60}, {"KP_1", 0x61}, {"KP_2", 0x62}, {"KP_3", 0x63}, {"KP_4", 0x64},
    {"KP_5", 0x65}, {"KP_6", 0x66}, {"KP_7", 0x67}, {"KP_8", 0x68}, {"KP_9", 0x69},
    {"KP_Decimal", 0x6E}, {"KP_Multiply", 0x6A}, {"KP_Add", 0x6B}, {"KP_Subtract", 0x6D},
    {"KP_Divide", 0x6F}, {"KP_Enter", 0x0D}, {"Num_Lock", 0x90},
    {"F1", 0x70}, {"F2", 0x71}, {"F3", 0x72}, {"F4", 0x73}, {"F5", 0x74}, {"F6", 0x75},
    {"F7", 0x76}, {"F8", 0x77}, {"F9", 0x78}, {"F10", 0x79}, {"F11", 0x7A}, {"F12", 0x7B},
    {"Print", 0x2C}, {"Insert", 0x2D}, {"Home", 0x24}, {"Prior", 0x21}, {"Delete", 0x2E},
    {"End", 0x23}, {"Next", 0x22}, {"Left", 0x25}, {"Right", 0x27}, {"Down", 0x28},
    {"Up", 0x26},
    {"XF86Back", 0xA6}, {"XF86Forward", 0xA7}, {"XF86AudioPrev", 0xB1},
    {"XF86AudioNext", 0xB0}, {"XF86AudioStop", 0xB2}, {"XF86AudioPlay", 0xB3},
};
// clang-format on

uint32_t KeyValue(const char* name) {
  // GDK answers an unknown name with GDK_KEY_VoidSymbol. Without this check a misspelt name would
  // slip through the test that expects zero, since it would have no entry either.
  uint32_t value = gdk_keyval_from_name(name);
  EXPECT_NE(value, uint32_t(GDK_KEY_VoidSymbol)) << name;
  return value;
}

// A key event as GDK delivers it; the keys with Shift carry the shifted key value.
GdkEvent KeyEvent(uint32_t keyValue, bool shift) {
  GdkEvent event;
  // GdkEvent is a union, so the whole of it is cleared; the fields not set below, such as the
  // window and the hardware key code, then read as null or zero.
  std::memset(&event, 0, sizeof event);
  event.key.type = GDK_KEY_PRESS;
  // Upper-casing changes letters, a to A, and leaves keys without case as they are: 1 with Shift
  // stays 1 here and does not become exclam.
  event.key.keyval = shift ? gdk_keyval_to_upper(keyValue) : keyValue;
  // Shift with Tab arrives from X11 as a key value of its own, which must still give 0x09.
  if (shift && keyValue == GDK_KEY_Tab) event.key.keyval = GDK_KEY_ISO_Left_Tab;
  event.key.state = shift ? GDK_SHIFT_MASK : 0;
  return event;
}

TEST(KeyTable, EveryMappedKeyGivesItsVirtualKeyWithAndWithoutShift) {
  for (const KeyCase& key : kMappedKeys) {
    for (bool shift : {false, true}) {
      GdkEvent event = KeyEvent(KeyValue(key.Name), shift);
      TKeyboardEventInfo info;
      ASSERT_TRUE(GETKEYBOARDEVENT(&event, info));
      EXPECT_EQ(MACTOWINKEYCODE(info.KeyCode), key.VirtualKey)
          << key.Name << (shift ? " with Shift" : "");
    }
  }
}

TEST(KeyTable, KeysWithoutAnEntryGiveZero) {
  for (const char* name : {"grave", "KP_Equal", "F13", "F14", "Shift_L", "Control_L", "Menu",
                           "Caps_Lock", "eacute", "XF86HomePage", "exclam"}) {
    EXPECT_EQ(MACTOWINKEYCODE(KeyValue(name)), 0) << name;
  }
  // Zero and the largest 32-bit value check both ends of the lookup's input range.
  EXPECT_EQ(MACTOWINKEYCODE(0), 0);
  EXPECT_EQ(MACTOWINKEYCODE(0xFFFFFFFF), 0);
}

// Buttons 1, 3 and 2 become 1, 4 and 5; the other numbers tried, negative ones included, become 0.
TEST(MouseButtons, GdkButtonsGiveTheSystemsButtonNumbers) {
  const struct {
    int16_t Gdk;
    int32_t Button;
  } cases[] = {{1, 1}, {3, 4}, {2, 5}, {0, 0}, {-1, 0}, {4, 0}, {8, 0}};
  for (const auto& c : cases) EXPECT_EQ(MACTOMVMOUSEBUTTON(c.Gdk), c.Button) << c.Gdk;
}

// A double click is reported for action 3 with an even click count: 2 and 4 give true, 1 and 3
// give false. Action 2 with two clicks gives false. An unknown button, 9, gives button 0 but keeps
// its action.
TEST(MouseActions, ActionsButtonsAndTheEvenClickCountRule) {
  const struct {
    TMouseEventAction Action;
    int32_t GdkButton, Clicks;
    TMouseAction Expected;
    int32_t Button;
    bool Double;
  } cases[] = {
      {3, 1, 1, 1, 1, false},  {3, 1, 2, 1, 1, true},   {3, 1, 3, 1, 1, false},
      {3, 1, 4, 1, 1, true},   {3, 3, 2, 1, 4, true},   {2, 1, 2, 2, 1, false},
      {0, -1, 0, 0, 0, false}, {1, -1, 0, 0, 0, false}, {3, 9, 1, 1, 0, false},
  };
  for (const auto& c : cases) {
    TMouseEventInfo info;
    info.Button = c.GdkButton;
    info.ClickCount = c.Clicks;
    // The outputs start at values that the cases expecting 0, 1 or false would reject, so an
    // output the conversion leaves unwritten is noticed.
    TMouseAction action = 99;
    int32_t button = 99;
    bool isDouble = true;
    MACMOUSEINFOTOMVMOUSE(c.Action, info, action, button, isDouble);
    EXPECT_EQ(action, c.Expected) << int(c.Action) << " clicks " << c.Clicks;
    EXPECT_EQ(button, c.Button) << c.GdkButton;
    EXPECT_EQ(isDouble, c.Double) << int(c.Action) << " clicks " << c.Clicks;
  }
}

}  // namespace
}  // namespace sp
