/*
 * Turns the flag strings and numbers of a transition record into the flags and parameters of a new
 * effect. EFFECTKINDOFID gives the kind number, READKINDEFFECT reads that kind's options in a
 * fixed order and counts the possible combinations, and NARROWTOVARIANT keeps one of them. Flag
 * positions link the last two: what one appends the other finds by index, so both must change
 * together.
 */
#include "presentation/effects/SlideEffectReaders.h"

#include <algorithm>
#include <array>
#include <string>

namespace sp {

namespace {

// The position plus one is the kind number in both EFFECTKINDOFID and READKINDEFFECT, so the order
// must follow the ek constants.
constexpr std::array<std::u16string_view, 11> kKindIds = {
    u"dissolve", u"hourhand", u"shapes",  u"gates", u"page", u"mosaic",
    u"push",     u"slide",    u"curling", u"flip",  u"swap"};

// Push, slide, flip and swap take the direction characters in this order.
constexpr std::array<int32_t, 4> kFourDirections = {2, 1, 3, 4};

// Character k (from 1) of a flag string is "1".
bool FlagAt(const std::u16string& flags, int32_t k) {
  return k >= 1 && static_cast<size_t>(k) <= flags.size() &&
         flags[static_cast<size_t>(k) - 1] == u'1';
}

// Appends characters first .. last of the option's flag string.
void AddFlags(TTesEffect* e, TEffectProp* record, std::u16string_view name, int32_t first,
              int32_t last) {
  // One flag is added for each requested character even when the string is shorter, so the flags
  // that follow keep their indexes.
  const std::u16string flags = record->GETPROPVALUE(name);
  for (int32_t k = first; k <= last; ++k) e->Flags.push_back(FlagAt(flags, k));
}

void AddFourDirections(TTesEffect* e, TEffectProp* record) {
  // The text "1000" becomes the flags 0, 1, 0, 0, because character 2 is taken first.
  const std::u16string flags = record->GETPROPVALUE(u"direction");
  for (int32_t k : kFourDirections) e->Flags.push_back(FlagAt(flags, k));
}

int32_t IntOption(TEffectProp* record, std::u16string_view name, int32_t otherwise) {
  return TOINT(record->FINDPROPITEM(name), otherwise);
}

float FloatOption(TEffectProp* record, std::u16string_view name, double otherwise) {
  return static_cast<float>(TOFLOAT(record->FINDPROPITEM(name), otherwise));
}

void SmoothOption(TTesEffect* e, TEffectProp* record, double otherwise) {
  e->SETSMOOTH(TOFLOAT(record->FINDPROPITEM(u"smoothline"), otherwise));
}

int32_t SetFlags(const TTesEffect* e, size_t from, size_t to) {
  return static_cast<int32_t>(std::count(e->Flags.begin() + static_cast<ptrdiff_t>(from),
                                         e->Flags.begin() + static_cast<ptrdiff_t>(to), true));
}

// Kinds with an action group (flags 0 and 1) and a direction group (flags 2 .. end - 1).
int32_t ActionTimesDirection(const TTesEffect* e, size_t end) {
  // Two actions and three directions set give 2 * 3 = 6 combinations; a group with nothing set
  // gives 0.
  return SetFlags(e, 0, 2) * SetFlags(e, 2, end);
}

// The end of the direction group of the kinds that have an action group, else 0.
size_t DirectionGroupEnd(int32_t kind) {
  // Two action flags plus 9, 3 or 8 directions; for curling the end at 10 leaves out the two
  // option flags stored after them.
  switch (kind) {
    case ekHourHand:
      return 11;
    case ekShapes:
      return 5;
    case ekCurling:
      return 10;
    default:
      return 0;
  }
}

void ReadCustom(TTesEffect* e, TEffectProp* record) {
  e->Flags = {true};
  e->VariantCount = 1;
  const int32_t sections = record->GETSECTIONSCOUNT();
  for (int32_t j = 0; j < sections; ++j) {
    // The first checked combination ends the search, even when it has no resource section.
    if (!record->ISBITSETCHECKED(j)) continue;
    TRef<TIniSection> section(record->GETEFFECTSECTION(j));
    e->SetSection(section.get());
    return;
  }
}

}  // namespace

int32_t EFFECTKINDOFID(std::u16string_view id) {
  for (size_t k = 0; k < kKindIds.size(); ++k)
    if (SAMEEFFECTID(id, kKindIds[k])) return static_cast<int32_t>(k) + 1;
  return 0;
}

TTesEffect* READKINDEFFECT(TEffectProp* record, int32_t kind) {
  TRef<TTesEffect> e(new TTesEffect(kind));
  if (kind >= ekDissolve && kind <= ekSwap) e->Name = kKindIds[static_cast<size_t>(kind) - 1];
  switch (kind) {
    case ekDissolve:
    case ekMosaic: {
      const bool checked = TOBOOL(record->FINDPROPITEM(u"checked"), true);
      e->Flags = {checked};
      e->VariantCount = checked ? 1 : 0;
      if (kind == ekMosaic)
        e->IntParams = {IntOption(record, u"cols", 1), IntOption(record, u"rows", 1),
                        IntOption(record, u"appearence", 0)};
      break;
    }
    case ekHourHand:
      AddFlags(e.get(), record, u"action", 1, 2);
      AddFlags(e.get(), record, u"direction", 1, 9);
      e->FloatParams = {FloatOption(record, u"offset", 0)};
      SmoothOption(e.get(), record, 0.35);
      e->VariantCount = ActionTimesDirection(e.get(), 11);
      break;
    case ekShapes:
      AddFlags(e.get(), record, u"action", 1, 2);
      AddFlags(e.get(), record, u"direction", 1, 3);
      e->IntParams = {IntOption(record, u"centerx", 50), IntOption(record, u"centery", 50)};
      SmoothOption(e.get(), record, 0);
      e->VariantCount = ActionTimesDirection(e.get(), 5);
      break;
    case ekGates:
    case ekPage:
      AddFlags(e.get(), record, u"direction", 1, 8);
      SmoothOption(e.get(), record, 0);
      e->VariantCount = SetFlags(e.get(), 0, 8);
      break;
    case ekPush:
    case ekSlide:
      AddFourDirections(e.get(), record);
      e->VariantCount = SetFlags(e.get(), 0, 4);
      break;
    case ekCurling:
      AddFlags(e.get(), record, u"action", 1, 2);
      AddFlags(e.get(), record, u"direction", 1, 8);
      // Flags 10 and 11 are options rather than choices, so they come after the directions and
      // stay out of the count.
      e->Flags.push_back(TOBOOL(record->FINDPROPITEM(u"usecolor"), false));
      e->Flags.push_back(TOBOOL(record->FINDPROPITEM(u"usevolume"), false));
      e->IntParams = {IntOption(record, u"pipe", 1), IntOption(record, u"color", 0)};
      e->FloatParams = {FloatOption(record, u"radius", 0), FloatOption(record, u"3dvolume", 0.125)};
      e->VariantCount = ActionTimesDirection(e.get(), 10);
      break;
    case ekFlip:
      AddFourDirections(e.get(), record);
      e->Flags.push_back(TOBOOL(record->FINDPROPITEM(u"spin_center"), false));
      e->Flags.push_back(TOBOOL(record->FINDPROPITEM(u"nonlinear_speed"), false));
      e->FloatParams = {FloatOption(record, u"3dvolume", 0.5)};
      e->VariantCount = SetFlags(e.get(), 0, 4);
      break;
    case ekSwap:
      AddFourDirections(e.get(), record);
      e->FloatParams = {FloatOption(record, u"depth", 4.0), FloatOption(record, u"distance", 0),
                        FloatOption(record, u"angle", 60.0)};
      e->VariantCount = SetFlags(e.get(), 0, 4);
      break;
    default:
      // Any number outside the built-in kinds ends up here, so the kind is set to custom whatever
      // was passed in.
      e->Kind = ekCustom;
      ReadCustom(e.get(), record);
      break;
  }
  return e.Detach();
}

void NARROWTOVARIANT(TTesEffect* effect, int32_t v) {
  std::vector<bool>& flags = effect->Flags;
  // c numbers the set combinations in the order they are met; the one whose number equals v
  // survives, and a v past the last clears them all.
  int32_t c = 0;
  const size_t groupEnd = std::min(DirectionGroupEnd(effect->Kind), flags.size());
  if (groupEnd > 2) {
    // One row of directions per action; only the rows of actions that were set count, so a
    // single action narrows its directions too.
    std::vector<bool> rows[2] = {std::vector<bool>(groupEnd, false),
                                 std::vector<bool>(groupEnd, false)};
    // With both actions and directions 2 and 4 set, action 0 gives the numbers 0 and 1 and action
    // 1 gives 2 and 3. So v = 2 leaves flags 1 and 2 set.
    for (size_t a = 0; a < 2; ++a) {
      if (!flags[a]) continue;
      flags[a] = false;
      for (size_t d = 2; d < groupEnd; ++d) {
        if (!flags[d]) continue;
        rows[a][d] = c == v;
        if (c == v) flags[a] = true;
        ++c;
      }
    }
    // The directions are written back only now, because the pass for the second action still had
    // to read the original ones.
    for (size_t d = 2; d < groupEnd; ++d) flags[d] = rows[0][d] || rows[1][d];
    return;
  }
  // Flip keeps its options in flags 4 and 5, which must survive the choice of a direction.
  const size_t end = effect->Kind == ekFlip ? std::min<size_t>(4, flags.size()) : flags.size();
  for (size_t k = 0; k < end; ++k) {
    if (!flags[k]) continue;
    flags[k] = c == v;
    ++c;
  }
}

}  // namespace sp
