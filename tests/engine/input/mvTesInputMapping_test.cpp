// The key and mouse bindings of a show, read from hand-written project texts.
#include "engine/input/mvTesInputMapping.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CaptureStdout.h"
#include "IniFixture.h"
#include "ProjectTextBuilder.h"

namespace sp::test {
namespace {

// The tests also pass 2 as a key action, for the repeat event that follows a key-down; like kUp,
// it must find none of the bindings in the key table.
constexpr TKeyAction kDown = 1;
constexpr TKeyAction kUp = 0;

// Builds a project text from the [Main] pairs plus a [Times] section holding the slide count,
// parses it and constructs the mapping from the result. The default of 12 is the parameter that
// the End row of the key table expects, so the two must change together. The local reference to
// the parsed text ends on return, while the mapping lives on in the caller's test.
TRef<TInputMappingClass> Mapping(const std::vector<std::pair<std::string, std::string>>& main,
                                 int slides = 12) {
  ProjectTextBuilder b;
  b.Section("Main");
  for (const auto& [key, value] : main) b.Key(key, value);
  b.Section("Times").Key("opt_slidescount", std::to_string(slides));
  TRef<TIniFile> ini = LoadIni(b.Text());
  return TRef<TInputMappingClass>(new TInputMappingClass(ini.get()));
}

// The action a key going down gives (0 when unbound), and its parameter.
TTesActionInfo KeyAction(TInputMappingClass& m, uint16_t key, TShiftState shift = 0,
                         TKeyAction action = kDown) {
  TKeyMap* map = m.PROCESSKEY(shift, key, action);
  // A null entry means that nothing matched. Turning it into DEFACTION lets callers compare Action
  // with 0 without testing a pointer.
  return map ? map->Info : DEFACTION;
}

// One row of the key table: a key with its shift state, and what the mapping must answer.
struct KeyCase {
  const char* Name;
  uint16_t Key;
  TShiftState Shift;
  TTesAction Action;  // with control permitted
  // Non-zero for End alone, which shares action 7 with Home and differs from it by this parameter.
  int32_t Param;
  // True when the binding must disappear once opt_synchpermitcontrol is 0. For rows whose Action
  // is 0 the flag has no effect, as both mappings must then answer 0.
  bool NeedsControl;
};

class KeyTable : public ::testing::TestWithParam<KeyCase> {};

// Each row runs against two mappings, one with default options and one with control refused.
// Space, for example, gives 5 on the first and 0 on the second, while Esc gives 1 on both.
TEST_P(KeyTable, BindsWithAndWithoutControl) {
  const KeyCase& c = GetParam();
  TRef<TInputMappingClass> open = Mapping({});
  TTesActionInfo got = KeyAction(*open, c.Key, c.Shift);
  EXPECT_EQ(got.Action, c.Action);
  EXPECT_EQ(got.IntParam, c.Param);
  EXPECT_TRUE(got.TextParam.empty());

  TRef<TInputMappingClass> locked = Mapping({{"opt_synchpermitcontrol", "0"}});
  EXPECT_FALSE(locked->ControlPermitted);
  EXPECT_EQ(KeyAction(*locked, c.Key, c.Shift).Action, c.NeedsControl ? 0 : c.Action);

  // Key up and the repeat event after a key-down are not bound.
  EXPECT_EQ(KeyAction(*open, c.Key, c.Shift, kUp).Action, 0);
  EXPECT_EQ(KeyAction(*open, c.Key, c.Shift, 2).Action, 0);
}

// The shift rows fix how a state is compared: it is cut to the mask, then must equal the binding's
// state. 1 | 16 | 32 leaves 0 and matches Space. P is bound with state 8, so 8 | 2 still differs
// after masking and finds nothing. The lambda supplies the test name suffixes, which GoogleTest
// requires to be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyTable,
    ::testing::Values(
        KeyCase{"Esc", 0x1B, 0, 1, 0, false}, KeyCase{"Space", 0x20, 0, 5, 0, true},
        KeyCase{"Pause", 0x13, 0, 5, 0, true}, KeyCase{"PWithModifier8", 0x50, 8, 5, 0, true},
        KeyCase{"MediaPlayPause", 0xB3, 0, 5, 0, true}, KeyCase{"MediaStop", 0xB2, 0, 13, 0, true},
        KeyCase{"Left", 0x25, 0, 2, 0, true}, KeyCase{"PageUp", 0x21, 0, 2, 0, true},
        KeyCase{"BrowserBack", 0xA6, 0, 2, 0, true}, KeyCase{"MediaPrevious", 0xB1, 0, 2, 0, true},
        KeyCase{"Up", 0x26, 0, 2, 0, true}, KeyCase{"Right", 0x27, 0, 3, 0, true},
        KeyCase{"PageDown", 0x22, 0, 3, 0, true}, KeyCase{"BrowserForward", 0xA7, 0, 3, 0, true},
        KeyCase{"MediaNext", 0xB0, 0, 3, 0, true}, KeyCase{"Down", 0x28, 0, 3, 0, true},
        KeyCase{"Home", 0x24, 0, 7, 0, true}, KeyCase{"End", 0x23, 0, 7, 12, true},
        KeyCase{"F1", 0x70, 0, 4, 0, false},
        // Bits outside the mask (1, 16, ...) are not compared.
        KeyCase{"SpaceWithUnmaskedBits", 0x20, 1 | 16 | 32, 5, 0, true},
        KeyCase{"EscWithUnmaskedBit", 0x1B, 1, 1, 0, false},
        // Bits inside the mask must match the binding's state.
        KeyCase{"PWithoutModifier8", 0x50, 0, 0, 0, true},
        KeyCase{"PWithModifiers8And2", 0x50, 8 | 2, 0, 0, true},
        KeyCase{"RightWithModifier4", 0x27, 4, 0, 0, true},
        KeyCase{"EscWithModifier2", 0x1B, 2, 0, 0, false}, KeyCase{"Unbound", 0x41, 0, 0, 0, false},
        KeyCase{"Enter", 0x0D, 0, 0, 0, false}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(InputMapping, EndGoesToTheSlideCountAndLockF1DropsHelp) {
  TRef<TInputMappingClass> m = Mapping({{"opt_lockf1", "1"}}, 3);
  EXPECT_EQ(KeyAction(*m, 0x23).IntParam, 3);
  EXPECT_EQ(KeyAction(*m, 0x70).Action, 0);
  EXPECT_EQ(KeyAction(*m, 0x1B).Action, 1);

  // Without a [Times] section the slide count reads as 0, so End carries 0. Without opt_lockf1 the
  // help key is back.
  TRef<TIniFile> noTimes = LoadIni("[Main]\r\n");
  TRef<TInputMappingClass> plain(new TInputMappingClass(noTimes.get()));
  EXPECT_EQ(KeyAction(*plain, 0x23).IntParam, 0);
  EXPECT_EQ(KeyAction(*plain, 0x70).Action, 4);
  EXPECT_TRUE(plain->ControlPermitted);
  EXPECT_FALSE(plain->ScreenSaver);
  EXPECT_EQ(plain->MoveDetector, nullptr);
}

TEST(InputMapping, OnlyEscAndF1ActWithoutControl) {
  TRef<TInputMappingClass> m = Mapping({{"opt_synchpermitcontrol", "0"}});
  std::vector<uint16_t> acting;
  // The range runs past 255, the last key the table holds, so keys without a slot are asked about
  // too.
  for (uint16_t key = 0; key < 300; ++key) {
    // State 8 is included because P is bound only with it. A key is pushed once for each state it
    // acts in, so the single entries expected below also require that Esc and F1 do nothing under
    // 8.
    for (TShiftState shift : {0, 8}) {
      // The call gets a copy, so the loop counter and the value pushed stay intact even if the
      // call writes to its argument.
      uint16_t k = key;
      if (m->PROCESSKEY(shift, k, kDown)) acting.push_back(key);
    }
  }
  EXPECT_EQ(acting, (std::vector<uint16_t>{0x1B, 0x70}));
}

TEST(InputMapping, LatestBindingOfAKeyIsTriedFirst) {
  TRef<TInputMappingClass> m = Mapping({});
  // A later binding with a different state leaves the earlier one reachable.
  m->REGKEYACTION({4, 0, u""}, 0x20, kDown, 2, 2);
  // The last two arguments of the registration are state and mask, both 2 here. Shift 2 & 2 equals
  // 2 and picks the new binding; shift 0 & 2 is 0, so the search goes on to the older one, action
  // 5.
  EXPECT_EQ(KeyAction(*m, 0x20, 2).Action, 4);
  EXPECT_EQ(KeyAction(*m, 0x20, 0).Action, 5);
  // A later binding of the same state hides it.
  TKeyMap* latest = m->REGKEYACTION({13, 0, u""}, 0x20, kDown, 0, KEYBINDINGMASK);
  EXPECT_EQ(KeyAction(*m, 0x20).Action, 13);
  // Registration returns the entry it put at the head of the key's chain. From there the chain
  // runs from newest to oldest: 13, 4, then the built-in 5.
  EXPECT_EQ(m->GETKEYCHAIN(0x20), latest);
  ASSERT_NE(latest->Next, nullptr);
  EXPECT_EQ(latest->Next->Info.Action, 4);
  EXPECT_EQ(latest->Next->Next->Info.Action, 5);
  // A binding on key-up only.
  m->REGKEYACTION({6, 0, u""}, 0x41, kUp, 0, 0);
  // With mask 0 the shift state is not compared at all: 0xFF & 0 equals the binding's state 0.
  EXPECT_EQ(KeyAction(*m, 0x41, 0xFF, kUp).Action, 6);
  EXPECT_EQ(KeyAction(*m, 0x41, 0, kDown).Action, 0);
}

TEST(InputMapping, KeysBeyondTheTableAreRefusedAndUnbound) {
  TRef<TInputMappingClass> m = Mapping({});
  // The capture has to begin before the refused registration, whose assertion text goes to
  // standard output.
  CaptureStdout out;
  EXPECT_EQ(m->REGKEYACTION({1, 0, u""}, 256, kDown, 0, 0), nullptr);
  EXPECT_NE(out.Finish().find("Assertion: "), std::string::npos);
  // 0x11B has the low byte 0x1B, the code of Esc. A lookup that cut the key to eight bits would
  // answer 1 here instead of 0.
  for (uint16_t key : {256, 0x11B, 0xFFFF}) EXPECT_EQ(KeyAction(*m, key).Action, 0);
}

TEST(InputMapping, ScreenSaverExitsOnEveryKeyAndClick) {
  TRef<TInputMappingClass> m =
      Mapping({{"opt_ssaver", "1"}, {"opt_exitonmove", "1"}, {"opt_leftmouse", "Next slide"}});
  EXPECT_TRUE(m->ScreenSaver);
  EXPECT_EQ(m->MoveDetector, nullptr) << "a screen saver has no move detector";
  // The list takes in F1, which must exit instead of showing help, and 0x100 and 0xFFFF, which lie
  // beyond the table: the exit answer may not depend on a table lookup.
  for (uint16_t key : {0x00, 0x20, 0x41, 0x70, 0xFF, 0x100, 0xFFFF}) {
    for (TShiftState shift : {0, 2, 8, 0xFF}) {
      uint16_t k = key;
      TKeyMap* map = m->PROCESSKEY(shift, k, kDown);
      ASSERT_NE(map, nullptr) << key;
      EXPECT_EQ(map, m->ExitEntry);
      EXPECT_EQ(map->Info.Action, 1);
    }
  }
  struct MouseCase {
    TShiftState Shift;
    int32_t Button;
    TMouseAction Action;
    TTesAction Expected;
  };
  // The windows report mouse events with an empty shift state: the button going down ends it.
  const MouseCase cases[] = {
      {0, 1, 1, 1}, {0, 4, 1, 1}, {0, 5, 1, 1},
      {0, 1, 3, 1}, {1, 0, 0, 1},  // a move with a button held
      {0, 0, 0, 0},                // a plain move: no detector in screen-saver mode
      {0, 1, 2, 3},  // the release after the press that ended it: the left-button binding
  };
  for (const MouseCase& c : cases) {
    // No case expects 9, so an event that left info untouched would fail instead of passing on a
    // leftover value.
    TTesActionInfo info{9, 9, u"stale"};
    m->PROCESSMOUSE(c.Shift, 10, 10, c.Button, c.Action, info);
    EXPECT_EQ(info.Action, c.Expected) << int(c.Shift) << " " << c.Button << " " << int(c.Action);
  }
}

// The single-click bindings act on the release (action 2) and the double-click binding on action 3
// of the left button. A press alone gives nothing.
TEST(InputMapping, MouseBindingsByButtonAndAction) {
  TRef<TInputMappingClass> m = Mapping({{"opt_leftmouse", "Next slide"},
                                        {"opt_rightmouse", "Prev. slide"},
                                        {"opt_dblclick", "Go to first"}});
  struct MouseCase {
    int32_t Button;
    TMouseAction Action;
    TTesAction Expected;
  };
  const MouseCase cases[] = {
      {1, 2, 3}, {4, 2, 2}, {1, 3, 7},  // release left, release right, double left
      {1, 1, 0}, {4, 1, 0}, {4, 3, 0},  // presses and a right double click
      {5, 2, 0}, {0, 0, 0}, {1, 0, 0},  // middle button, moves
  };
  for (const MouseCase& c : cases) {
    TTesActionInfo info{9, 9, u"stale"};
    m->PROCESSMOUSE(0, 0, 0, c.Button, c.Action, info);
    EXPECT_EQ(info.Action, c.Expected) << c.Button << " " << int(c.Action);
    if (c.Expected == 0) {
      // The whole struct is compared, so the old parameter 9 and the text "stale" must be cleared
      // as well as the action.
      EXPECT_EQ(info, DEFACTION);
    }
  }
}

// Case, the dot in "Prev. slide" and outer spaces all count. A word that fails to match must reset
// info to an empty action, not leave it as it was.
TEST(InputMapping, MouseWordsAreComparedExactly) {
  const std::pair<std::u16string, TTesActionInfo> words[] = {
      {u"Exit", {1, 0, u""}},
      {u"Next slide", {3, 0, u""}},
      {u"Prev. slide", {2, 0, u""}},
      {u"Help", {4, 0, u""}},
      {u"Pause", {5, 0, u""}},
      {u"Go to first", {7, 0, u""}},
      {u"", {}},
      {u"exit", {}},
      {u"EXIT", {}},
      {u"Next Slide", {}},
      {u"Prev slide", {}},
      {u" Help", {}},
      {u"Pause ", {}},
      {u"Go to last", {}},
  };
  for (const auto& [word, expected] : words) {
    TTesActionInfo info{9, 9, u"stale"};
    TInputMappingClass::MOUSEACTIONNAME2ACTIONINFO(word, info);
    // Narrowing each UTF-16 unit to a char keeps the message readable because the words are plain
    // ASCII.
    EXPECT_EQ(info, expected) << std::string(word.begin(), word.end());
  }
}

TEST(InputMapping, UnknownMouseWordGivesNoAction) {
  TRef<TInputMappingClass> m = Mapping({{"opt_leftmouse", "Jump"}});
  TTesActionInfo info{9, 9, u"stale"};
  m->PROCESSMOUSE(0, 0, 0, 1, 2, info);
  EXPECT_EQ(info, DEFACTION);
}

TEST(InputMapping, ExitOnMoveEndsOnTheFirstRealMove) {
  TRef<TInputMappingClass> m = Mapping({{"opt_exitonmove", "1"}, {"opt_leftmouse", "Pause"}});
  ASSERT_NE(m->MoveDetector, nullptr);
  TTesActionInfo info;
  m->PROCESSMOUSE(0, 200, 200, 0, 0, info);
  EXPECT_EQ(info.Action, 0) << "the first position is only stored";
  // 3 + 2 = 5 pixels from the stored (200, 200) is not more than five, so the event is no move and
  // the release of the left button gives its own action.
  m->PROCESSMOUSE(0, 203, 202, 1, 2, info);
  EXPECT_EQ(info.Action, 5) << "jitter: the click's own binding";
  // Each axis differs by 2147483447, and the sum 4294966894 does not fit in 32 signed bits.
  // Wrapped, it would be -402 and would not count as a move.
  m->PROCESSMOUSE(0, 2147483647, 2147483647, 0, 0, info);
  EXPECT_EQ(info.Action, 1) << "the mouse left the window";
}

// A null project text must be accepted and act like one with no options set: control is permitted,
// End carries 0 for want of a slide count, and the left button has no action.
TEST(InputMapping, NilProjectTextGivesTheDefaults) {
  TRef<TInputMappingClass> m(new TInputMappingClass(nullptr));
  EXPECT_TRUE(m->ControlPermitted);
  EXPECT_EQ(KeyAction(*m, 0x27).Action, 3);
  EXPECT_EQ(KeyAction(*m, 0x23).IntParam, 0);
  EXPECT_EQ(m->LeftClick, DEFACTION);
}

}  // namespace
}  // namespace sp::test
