/*
 * Turns the options of the project text into bindings once, in the constructor, and answers input
 * events from them. Keys go into chains indexed by key code, which PROCESSKEY walks from the head;
 * mouse clicks have one action each, which PROCESSMOUSE copies out. Screen-saver mode is checked
 * before either, and a counted mouse move comes before the click actions. The mapping owns its
 * chains, the exit binding and the move detector, and frees them in DISPOSE.
 */
#include "engine/input/mvTesInputMapping.h"

#include <utility>

namespace sp {

namespace {

// Action codes of the bindings.
constexpr TTesAction kExit = 1;
constexpr TTesAction kPrevious = 2;
constexpr TTesAction kNext = 3;
constexpr TTesAction kHelp = 4;
constexpr TTesAction kPause = 5;
constexpr TTesAction kGoTo = 7;
constexpr TTesAction kStop = 13;

constexpr TKeyAction kKeyDown = 1;
constexpr TMouseAction kMouseDown = 1;
constexpr TMouseAction kMouseUp = 2;
constexpr TMouseAction kDoubleClick = 3;
constexpr int32_t kLeftButton = 1;
constexpr int32_t kRightButton = 4;

TTesActionInfo Action(TTesAction action, int32_t param = 0) { return {action, param, {}}; }

}  // namespace

void TKeyMap::DISPOSE() {
  // The chain is freed link by link: a long chain must not recurse.
  TKeyMap* next = std::exchange(Next, nullptr);
  while (next) {
    // Cutting the link first leaves this binding with no chain, so its own DISPOSE has nothing to
    // loop over.
    TKeyMap* after = std::exchange(next->Next, nullptr);
    Free(next);
    next = after;
  }
  TRefObject::DISPOSE();
}

TInputMappingClass::TInputMappingClass(const TIniFile* ini) {
  TRef<TIniFile> empty;
  if (!ini) {
    empty.Reset(new TIniFile);
    ini = empty.get();
  }
  MOUSEACTIONNAME2ACTIONINFO(ini->READSTRING(u"main", u"opt_leftmouse", u""), LeftClick);
  MOUSEACTIONNAME2ACTIONINFO(ini->READSTRING(u"main", u"opt_rightmouse", u""), RightClick);
  MOUSEACTIONNAME2ACTIONINFO(ini->READSTRING(u"main", u"opt_dblclick", u""), DoubleClick);

  ScreenSaver = ini->READBOOL(u"main", u"opt_ssaver", false);
  if (ScreenSaver) {
    ExitEntry = new TKeyMap;
    ExitEntry->KeyAction = kKeyDown;
    ExitEntry->Info = Action(kExit);
  } else if (ini->READBOOL(u"main", u"opt_exitonmove", false)) {
    // Not made in screen-saver mode, even with this option on, so movement alone does not end a
    // screen saver.
    MoveDetector = new TMouseMoveDetector;
  }
  ControlPermitted = ini->READBOOL(u"main", u"opt_synchpermitcontrol", true);

  auto bind = [this](TTesActionInfo action, uint16_t key, TShiftState state = 0) {
    REGKEYACTION(action, key, kKeyDown, state, KEYBINDINGMASK);
  };
  // Bound outside the ControlPermitted block, so Escape still ends the show when control is not
  // permitted.
  bind(Action(kExit), 0x1B);
  if (ControlPermitted) {
    bind(Action(kPause), 0x20);
    bind(Action(kPause), 0x13);
    bind(Action(kPause), 0x50, 8);
    bind(Action(kPause), 0xB3);
    bind(Action(kStop), 0xB2);
    // Left, Page Up, Browser Back, Previous Track and Up; the next line binds their opposites.
    for (uint16_t key : {0x25, 0x21, 0xA6, 0xB1, 0x26}) bind(Action(kPrevious), key);
    for (uint16_t key : {0x27, 0x22, 0xA7, 0xB0, 0x28}) bind(Action(kNext), key);
    bind(Action(kGoTo, 0), 0x24);
    // The End key's target is fixed here, when the mapping is built; without the entry it is 0,
    // the same as for Home.
    bind(Action(kGoTo, ini->READINTEGER(u"Times", u"opt_slidescount", 0)), 0x23);
  }
  if (!ini->READBOOL(u"Main", u"opt_lockf1", false)) bind(Action(kHelp), 0x70);
}

void TInputMappingClass::DISPOSE() {
  for (TKeyMap*& chain : Keys) FreeAndNil(chain);
  FreeAndNil(MoveDetector);
  FreeAndNil(ExitEntry);
  TRefObject::DISPOSE();
}

TKeyMap* TInputMappingClass::REGKEYACTION(const TTesActionInfo& action, uint16_t key,
                                          TKeyAction keyAction, TShiftState state,
                                          TShiftState mask) {
  if (!SP_ASSERT(key < KEYCOUNT, "key code out of range")) return nullptr;
  auto* map = new TKeyMap;
  map->Info = action;
  map->KeyAction = keyAction;
  map->State = state;
  map->Mask = mask;
  map->Next = Keys[key];
  Keys[key] = map;
  return map;
}

TKeyMap* TInputMappingClass::PROCESSKEY(TShiftState shift, uint16_t& key, TKeyAction keyAction) {
  // The key action is not looked at either, so a key release gets the exit binding too.
  if (ScreenSaver) return ExitEntry;
  if (key >= KEYCOUNT) return nullptr;
  for (TKeyMap* map = Keys[key]; map; map = map->Next) {
    // The constructor's bindings use mask 14, so bit 1 does not matter: a shift of 9 gives 8 and
    // matches the 0x50 binding, while a shift of 0 does not.
    if (map->KeyAction == keyAction && (shift & map->Mask) == map->State) return map;
  }
  return nullptr;
}

void TInputMappingClass::PROCESSMOUSE(TShiftState shift, int32_t x, int32_t y, int32_t button,
                                      TMouseAction mouseAction, TTesActionInfo& info) {
  // The windows deliver mouse events with an empty shift state, so a screen saver ends on the
  // button going down itself; a held button still ends it.
  if (ScreenSaver && (shift != 0 || mouseAction == kMouseDown || mouseAction == kDoubleClick)) {
    info = Action(kExit);
    return;
  }
  // Tested for clicks as well as moves: a click more than 5 pixels from the last counted position
  // exits instead of giving its button's action. The first event just stores its position.
  if (MoveDetector && MoveDetector->MOVEDETECT(x, y)) {
    info = Action(kExit);
    return;
  }
  info = DEFACTION;
  if (mouseAction == kMouseUp && button == kLeftButton) {
    info = LeftClick;
  } else if (mouseAction == kMouseUp && button == kRightButton) {
    info = RightClick;
  } else if (mouseAction == kDoubleClick && button == kLeftButton) {
    info = DoubleClick;
  }
}

void TInputMappingClass::MOUSEACTIONNAME2ACTIONINFO(const std::u16string& name,
                                                    TTesActionInfo& info) {
  static const std::pair<std::u16string_view, TTesActionInfo> kWords[] = {
      {u"Exit", {kExit, 0, {}}},
      {u"Next slide", {kNext, 0, {}}},
      {u"Prev. slide", {kPrevious, 0, {}}},
      {u"Help", {kHelp, 0, {}}},
      {u"Pause", {kPause, 0, {}}},
      {u"Go to first", {kGoTo, 0, {}}},
  };
  // Set before the search, so that a word missing from the table clears what info held.
  info = DEFACTION;
  for (const auto& [word, action] : kWords) {
    if (name == word) {
      info = action;
      return;
    }
  }
}

}  // namespace sp
