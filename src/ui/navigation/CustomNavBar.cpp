/*
 * Turns text from a skin's ini document into the values a navigation bar needs, and holds the part
 * of a bar that does not depend on how it is drawn. EXTRACTPARAMS splits a value at its commas,
 * and the readers turn the items into numbers through NAVVALUETOINT, so a bad number falls back to
 * a default. Action names are matched in lower case against a fixed list.
 */
#include "ui/navigation/CustomNavBar.h"

#include <algorithm>
#include <limits>
#include <string>

#include "base/core/AssertHook.h"
#include "base/ini/mvIni.h"
#include "base/text/mvStringUtils.h"

namespace sp {

constinit THook<TAllocNavBarProc> ALLOCNAVBAR = nullptr;

namespace {

// Control characters such as tab count as blanks too.
bool IsBlank(char16_t c) { return c <= u' '; }

std::u16string_view TrimBlanks(std::u16string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; }

std::u16string LowerAscii(std::u16string_view s) {
  std::u16string out(s);
  for (char16_t& c : out) c = Lower(c);
  return out;
}

int32_t Saturate(int64_t v) {
  return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                     std::numeric_limits<int32_t>::max()));
}

}  // namespace

// Commas decide the count, not content: "1,,3" gives three items with an empty middle one, and
// "1,2," ends with an empty third. A quote that is not closed keeps the rest of the text in one
// item.
std::vector<std::u16string> EXTRACTPARAMS(std::u16string_view text) {
  std::vector<std::u16string> items;
  if (text.empty()) return items;
  std::u16string current;
  bool quoted = false;
  for (char16_t c : text) {
    if (c == u'"') quoted = !quoted;
    if (c == u',' && !quoted) {
      items.emplace_back(TrimBlanks(current));
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  items.emplace_back(TrimBlanks(current));
  return items;
}

int32_t NAVVALUETOINT(std::u16string_view item, int32_t defaultValue) {
  return STRTOINTDEF(TrimBlanks(item), defaultValue);
}

TRect GETRECTFROMLIST(const std::vector<std::u16string>& list) {
  if (list.size() != 4) {
    SP_ASSERT(false, "Bounds should contains 4 values. For example: "
                     "BtnTextureNormalBounds=0,0,20,20. But TES found only " +
                         std::to_string(list.size()) + " values.");
    return {};
  }
  const int32_t x = NAVVALUETOINT(list[0], 0), y = NAVVALUETOINT(list[1], 0);
  // A skin's negative size is no size; the sums stay inside 32 bits.
  const int64_t w = std::max(NAVVALUETOINT(list[2], 0), 0);
  const int64_t h = std::max(NAVVALUETOINT(list[3], 0), 0);
  // The items 10, 5, 20, 30 give (10, 5, 30, 35).
  return {x, y, Saturate(x + w), Saturate(y + h)};
}

void READMAINCELL(TIniFile* skin, int32_t& column, int32_t& row) {
  // Set before the check, so that the early return leaves 0, 0.
  column = row = 0;
  const std::vector<std::u16string> items =
      EXTRACTPARAMS(skin->READSTRING(u"CellWithObjects", u"Cell", u""));
  if (!SP_ASSERT(items.size() == 2,
                 "Incorrect number of parameters in field \"Cell\" in [CellWithObjects]"))
    return;
  column = NAVVALUETOINT(items[0], 1);
  row = NAVVALUETOINT(items[1], 1);
}

std::vector<std::u16string> READACTIONNAMES(TIniFile* skin) {
  std::vector<std::u16string> names;
  static constexpr std::u16string_view kPrefix = u"action-";
  for (TIniItem* item : skin->Items) {
    if (!dynamic_cast<TIniSection*>(item)) continue;
    const std::u16string section = GETNAME(item);
    const std::u16string_view trimmed = TrimBlanks(section);
    if (trimmed.size() < kPrefix.size() || LowerAscii(trimmed.substr(0, kPrefix.size())) != kPrefix)
      continue;
    // The rest is not trimmed after the prefix: "Action-Home" gives home, while "Action- Home"
    // keeps its blank and matches none of the names.
    const std::u16string name = LowerAscii(trimmed.substr(kPrefix.size()));
    if (std::find(std::begin(NAVACTIONNAMES), std::end(NAVACTIONNAMES), name) ==
        std::end(NAVACTIONNAMES))
      continue;
    // The first section of a name is the one every lookup of it finds.
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  return names;
}

TCustomNavBar::TCustomNavBar() : ActionNames(new TStringList) {}

void TCustomNavBar::SETORDER(const std::vector<int32_t>& order, int32_t count) {
  // A negative count keeps nothing, and a count beyond the list keeps the whole list.
  const size_t n = size_t(std::clamp<int64_t>(count, 0, int64_t(order.size())));
  Order.assign(order.begin(), order.begin() + std::ptrdiff_t(n));
}

void TCustomNavBar::DISPOSE() {
  Bitmap.Reset();
  ExitBitmap.Reset();
  ActionNames.Reset();
  TRefObject::DISPOSE();
}

}  // namespace sp
