// Stands on GDK's key values (gdk/gdkkeysyms.h).
#include "platform/gtk/MACINPUTTYPES.h"

#include <gdk/gdk.h>

#include <unordered_map>

namespace sp {
namespace {

// One row of the key table. Several key values may share a code, as Return and the keypad's Enter
// share 0x0D, so the table cannot be read backwards without a choice.
struct TKeyEntry {
  uint32_t KeyValue;
  // Must not be 0, which lookups return for a key without a code.
  uint8_t VirtualKey;
};

// Lower-case key values only: lookups lower the key value first.
// clang-format off
constexpr TKeyEntry kKeys[] = {
    {GDK_KEY_a, 0x41}, {GDK_KEY_b, 0x42}, {GDK_KEY_c, 0x43}, {GDK_KEY_d, 0x44},
    {GDK_KEY_e, 0x45}, {GDK_KEY_f, 0x46}, {GDK_KEY_g, 0x47}, {GDK_KEY_h, 0x48},
    {GDK_KEY_i, 0x49}, {GDK_KEY_j, 0x4A}, {GDK_KEY_k, 0x4B}, {GDK_KEY_l, 0x4C},
    {GDK_KEY_m, 0x4D}, {GDK_KEY_n, 0x4E}, {GDK_KEY_o, 0x4F}, {GDK_KEY_p, 0x50},
    {GDK_KEY_q, 0x51}, {GDK_KEY_r, 0x52}, {GDK_KEY_s, 0x53}, {GDK_KEY_t, 0x54},
    {GDK_KEY_u, 0x55}, {GDK_KEY_v, 0x56}, {GDK_KEY_w, 0x57}, {GDK_KEY_x, 0x58},
    {GDK_KEY_y, 0x59}, {GDK_KEY_z, 0x5A},
    {GDK_KEY_0, 0x30}, {GDK_KEY_1, 0x31}, {GDK_KEY_2, 0x32}, {GDK_KEY_3, 0x33},
    {GDK_KEY_4, 0x34}, {GDK_KEY_5, 0x35}, {GDK_KEY_6, 0x36}, {GDK_KEY_7, 0x37},
    {GDK_KEY_8, 0x38}, {GDK_KEY_9, 0x39},
    {GDK_KEY_equal, 0xBB}, {GDK_KEY_minus, 0xBD}, {GDK_KEY_bracketright, 0xDD},
    {GDK_KEY_bracketleft, 0xDB}, {GDK_KEY_apostrophe, 0xDE}, {GDK_KEY_semicolon, 0xBA},
    {GDK_KEY_backslash, 0xDC}, {GDK_KEY_comma, 0xBC}, {GDK_KEY_slash, 0xBF},
    {GDK_KEY_period, 0xBE},
    // Shift+Tab arrives as ISO_Left_Tab: still the Tab key.
    {GDK_KEY_Return, 0x0D}, {GDK_KEY_Tab, 0x09}, {GDK_KEY_ISO_Left_Tab, 0x09},
    {GDK_KEY_space, 0x20}, {GDK_KEY_BackSpace, 0x08}, {GDK_KEY_Escape, 0x1B},
    {GDK_KEY_KP_0, 0x60}, {GDK_KEY_KP_1, 0x61}, {GDK_KEY_KP_2, 0x62}, {GDK_KEY_KP_3, 0x63},
    {GDK_KEY_KP_4, 0x64}, {GDK_KEY_KP_5, 0x65}, {GDK_KEY_KP_6, 0x66}, {GDK_KEY_KP_7, 0x67},
    {GDK_KEY_KP_8, 0x68}, {GDK_KEY_KP_9, 0x69}, {GDK_KEY_KP_Decimal, 0x6E},
    {GDK_KEY_KP_Multiply, 0x6A}, {GDK_KEY_KP_Add, 0x6B}, {GDK_KEY_KP_Subtract, 0x6D},
    {GDK_KEY_KP_Divide, 0x6F}, {GDK_KEY_KP_Enter, 0x0D}, {GDK_KEY_Num_Lock, 0x90},
    {GDK_KEY_F1, 0x70}, {GDK_KEY_F2, 0x71}, {GDK_KEY_F3, 0x72}, {GDK_KEY_F4, 0x73},
    {GDK_KEY_F5, 0x74}, {GDK_KEY_F6, 0x75}, {GDK_KEY_F7, 0x76}, {GDK_KEY_F8, 0x77},
    {GDK_KEY_F9, 0x78}, {GDK_KEY_F10, 0x79}, {GDK_KEY_F11, 0x7A}, {GDK_KEY_F12, 0x7B},
    {GDK_KEY_Print, 0x2C}, {GDK_KEY_Insert, 0x2D}, {GDK_KEY_Home, 0x24},
    {GDK_KEY_Prior, 0x21}, {GDK_KEY_Delete, 0x2E}, {GDK_KEY_End, 0x23}, {GDK_KEY_Next, 0x22},
    {GDK_KEY_Left, 0x25}, {GDK_KEY_Right, 0x27}, {GDK_KEY_Down, 0x28}, {GDK_KEY_Up, 0x26},
    // Browser and media keys, which the input mapping binds.
    {GDK_KEY_Back, 0xA6}, {GDK_KEY_Forward, 0xA7}, {GDK_KEY_AudioPrev, 0xB1},
    {GDK_KEY_AudioNext, 0xB0}, {GDK_KEY_AudioStop, 0xB2}, {GDK_KEY_AudioPlay, 0xB3},
};
// clang-format on

// Indexed by GDK's button number.
constexpr int32_t kMouseButtons[4] = {0, 1, 5, 4};

// Filled once at start-up, read-only afterwards.
std::unordered_map<uint32_t, uint8_t>* gKeyCodes = nullptr;

// Must run once before lookups begin; a second call without DoneUnit between would lose the first
// map.
void INITMACCODES() {
  gKeyCodes = new std::unordered_map<uint32_t, uint8_t>;
  // emplace keeps the first entry for a key value, so a repeated one further down the table has no
  // effect.
  for (const TKeyEntry& entry : kKeys) gKeyCodes->emplace(entry.KeyValue, entry.VirtualKey);
}

}  // namespace

// Lowering folds the two cases of a letter: GDK_KEY_A becomes GDK_KEY_a and gives 0x41. Before
// InitUnit and after DoneUnit the answer is 0.
uint8_t MACTOWINKEYCODE(uint32_t KeyValue) {
  if (!gKeyCodes) return 0;
  // find, unlike the index operator, adds nothing for an unknown key, which keeps concurrent
  // lookups free of writes.
  auto found = gKeyCodes->find(gdk_keyval_to_lower(KeyValue));
  return found == gKeyCodes->end() ? 0 : found->second;
}

int32_t MACTOMVMOUSEBUTTON(int16_t Button) {
  // The range test keeps the index inside the four-entry table; a higher button number, such as 8,
  // gives 0.
  return Button >= 1 && Button <= 3 ? kMouseButtons[Button] : 0;
}

void MACMOUSEINFOTOMVMOUSE(TMouseEventAction Action, const TMouseEventInfo& Info,
                           TMouseAction& MouseAction, int32_t& Button, bool& DoubleClick) {
  // Action 2 is passed on as up, 3 as down, and other values count as a move. The value 3 of
  // TMouseAction is not produced here: a double click is reported as a down with the flag set.
  MouseAction = Action == 2 ? 2 : Action == 3 ? 1 : 0;
  Button = MACTOMVMOUSEBUTTON(static_cast<int16_t>(Info.Button));
  // Counts 1, 2, 3, 4 give false, true, false, true. A count of 0 is even too, which the first
  // comparison rules out; a release does not set the flag whatever its count.
  DoubleClick = MouseAction == 1 && Info.ClickCount > 1 && Info.ClickCount % 2 == 0;
}

namespace MACINPUTTYPES {

void InitUnit() { INITMACCODES(); }

// No other thread may still be translating keys when the map is deleted.
void DoneUnit() {
  delete gKeyCodes;
  gKeyCodes = nullptr;
}

}  // namespace MACINPUTTYPES
}  // namespace sp
