/*
 * Reads a show object's settings block into a tree of properties with key frames, and works out
 * the value of its animated fields at a given time. LOAD keeps what an earlier load made where it
 * can: key frames by position, children by GUID. SETTIME then finds, group by group, the two key
 * frames around the time and a fraction between them, lets mods change the fractions, interpolates
 * the fields and lets mods change the results. The field table drives reading, writing,
 * interpolation and formula names alike. The group cursors are kept between calls, so an edit of
 * the key frames has to raise their change count or the next SETTIME works from stale indexes.
 */
#include "presentation/objects/mvTesObjectProps.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/text/mvByteStringUtils.h"

namespace sp {

// --- tables ---

const std::u16string_view GROUPNAMES[GROUPCOUNT] = {u"Opacity", u"Pos",  u"Scale", u"Angle",
                                                    u"Center",  u"Blur", u"Color", u"Frame"};

// The columns are group, field index, name in formulas, key in the block, component and default.
// Row order matters: a row stands at its field index, the rows of a group are adjacent, and
// component 1 directly follows component 0. Component -1 means the key holds a single number.
// Frame.S must precede Frame.X and Frame.Y, whose interpolation reads the zoom already worked out
// for the same time. The Color group has no row, so it has cursors but no values here.
const TAniField ANIFIELDS[FIELDCOUNT] = {
    {grOpacity, afOpacity, u"Opacity", u"Opacity", -1, 100},
    {grPos, afPosX, u"Pos.X", u"Position", 0, 0},
    {grPos, afPosY, u"Pos.Y", u"Position", 1, 0},
    {grPos, afPosZ, u"Pos.Z", u"ZPos", -1, 0},
    {grScale, afScaleX, u"Scale.X", u"ScaleX", -1, 100},
    {grScale, afScaleY, u"Scale.Y", u"ScaleY", -1, 100},
    {grAngle, afAngle, u"Angle", u"Angle", -1, 0},
    {grAngle, afAngleX, u"Angle.X", u"AngleX", -1, 0},
    {grAngle, afAngleY, u"Angle.Y", u"AngleY", -1, 0},
    {grCenter, afCenterX, u"Center.X", u"CenterPos", 0, 0},
    {grCenter, afCenterY, u"Center.Y", u"CenterPos", 1, 0},
    {grBlur, afBlur, u"Blur", u"Blur", -1, 0},
    {grFrame, afFrameS, u"Frame.S", u"Zoom", -1, 100},
    {grFrame, afFrameX, u"Frame.X", u"OffsX", -1, 0},
    {grFrame, afFrameY, u"Frame.Y", u"OffsY", -1, 0},
};

namespace {

// Indexed by type; AniImage has no name of its own.
const std::u16string_view typeNames[] = {u"",      u"Frame",    u"Box",         u"Splitter",
                                         u"Image", u"",         u"Text",        u"Button",
                                         u"Video", u"ViewPort", u"MaskStencil", u"MaskContent"};

// The position of a name is cast to TKeyFrameOrigin in SETSRC, so the order here must follow that
// enum.
const std::u16string_view originNames[] = {u"SlideBegin", u"PrevEffectEnd", u"NextEffectBegin",
                                           u"SlideEnd"};

// Segments shorter than this interpolate with fraction 0.
constexpr double MINSEGMENT = 0.0001;

TByteString Utf8(std::u16string_view s) {
  return STRINGTOBYTESTRING(s, 1, static_cast<int32_t>(s.size()));
}

bool SameClass(const TByteString& name, std::u16string_view className) {
  return name.COMPARESTRINGFOLDCASE(className, 1, static_cast<int32_t>(className.size())) == 0;
}

// The fields' keys as UTF-8, so that every interpolation looks them up without encoding.
const TByteString& KeyBytes(int32_t field) {
  // Built once, on first use, in table order, which is what lets a field index pick its key
  // directly. The index is not checked here; GETVALUE does that before it calls.
  static const std::vector<TByteString> keys = [] {
    std::vector<TByteString> result;
    for (const TAniField& row : ANIFIELDS) result.push_back(Utf8(row.Key));
    return result;
  }();
  return keys[field];
}

// Which of the two comma lists a two-part field reads.
int32_t ListOf(int32_t field) {
  // TwoPartKeys holds the field indexes of the component 0 rows, here 1 (Pos.X) and 9 (Center.X).
  // Center.Y is field 10 with component 1, so 10 - 1 = 9 finds list 1, the one SETSRC fills from
  // CenterPos. Call this for two-part fields only: Opacity, field 0 with component -1, would give
  // 1 and pass for Pos.X.
  const std::vector<int32_t>& keys = ANIFIELDLAYOUT().TwoPartKeys;
  const int32_t first = field - ANIFIELDS[field].Component;
  for (size_t i = 0; i < keys.size() && i < 2; ++i)
    if (keys[i] == first) return static_cast<int32_t>(i);
  return -1;
}

// Widens byte by byte, which is right for ASCII alone; the callers pass printed numbers.
std::u16string Ascii16(const char* text) {
  std::u16string result;
  for (; *text; ++text) result.push_back(static_cast<char16_t>(*text));
  return result;
}

// The group's fraction, for formulas.
class TTimeGetter : public TParamGetter {
 public:
  TTimeGetter(std::string_view name, TTesObjectProps* props, int32_t group)
      : TParamGetter(name), Props(props), Group(group) {}
  // Reads the fraction when the formula runs, not when it is built. Props is a plain pointer, so
  // the props must outlive the formulas that refer to them.
  void EXEC(TCalcStack& stack) override { stack.PUSH(Props->GroupInfo[Group].Frac); }
  double GETDEBUGVALUE() override { return Props->GroupInfo[Group].Frac; }
  void SETDEBUGVALUE(double value) override { Props->GroupInfo[Group].Frac = value; }

 private:
  TTesObjectProps* Props;
  int32_t Group;
};

// A field's current value, for formulas.
class TFieldGetter : public TParamGetter {
 public:
  TFieldGetter(std::string_view name, TTesObjectProps* props, int32_t field)
      : TParamGetter(name), Props(props), Field(field) {}
  // With two or more key frames, field mods run in field order after the interpolation: a formula
  // sees lower fields as already changed by their mods and higher ones as still plainly
  // interpolated.
  void EXEC(TCalcStack& stack) override { stack.PUSH(Props->Values[Field]); }
  double GETDEBUGVALUE() override { return Props->Values[Field]; }
  void SETDEBUGVALUE(double value) override { Props->Values[Field] = static_cast<float>(value); }

 private:
  TTesObjectProps* Props;
  int32_t Field;
};

// The view points into the bytes of text and is valid only while they stay unchanged.
std::string_view CharsOf(const TByteString& text, int32_t start, int32_t length) {
  const std::span<const uint8_t> bytes = text.VIEW(start, length);
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

TTesObjectType OBJECTNAME2TYPE(const TByteString& name) {
  if (name.ISEMPTY()) return otNone;
  // The index in the table is the type itself. AniImage has an empty entry there, so its name is
  // supplied here; an unknown name ends as otNone.
  for (size_t type = 1; type < std::size(typeNames); ++type) {
    const std::u16string_view candidate = type == otAniImage ? u"AniImage" : typeNames[type];
    if (SameClass(name, candidate)) return static_cast<TTesObjectType>(type);
  }
  return otNone;
}

TTesObjectType OBJECTNAME2TYPESTR(std::u16string_view name) { return OBJECTNAME2TYPE(Utf8(name)); }

// Gives an empty name for otAniImage and for a value beyond the table, so a caller has to allow
// for one.
std::u16string_view OBJECTTYPE2NAME(TTesObjectType type) {
  return type < std::size(typeNames) ? typeNames[type] : std::u16string_view();
}

void CHECKOBJECTTYPENAMES() {
  for (size_t type = 1; type < std::size(typeNames); ++type) {
    const std::u16string_view name = OBJECTTYPE2NAME(static_cast<TTesObjectType>(type));
    if (name.empty()) continue;
    SP_ASSERT(OBJECTNAME2TYPESTR(name) == type, "Object type name mismatch");
  }
}

// Derives half-open field ranges per group: Scale has rows 4 and 5, so its first is 4 and its last
// is 6. While rows are read, -1 marks a group not met yet. A group without rows ends as 0 to 0, so
// that loops over its fields run no turn.
TAniFieldLayout CHECKANIFIELDS(const TAniField* rows, int32_t count) {
  TAniFieldLayout layout;
  std::fill(std::begin(layout.GroupFirst), std::end(layout.GroupFirst), -1);
  for (int32_t i = 0; i < count; ++i) {
    const TAniField& row = rows[i];
    SP_ASSERT(row.Field == i, "ANIFIELDS: row index differs from the field index");
    if (!SP_ASSERT(row.Group >= 0 && row.Group < GROUPCOUNT, "ANIFIELDS: group out of range"))
      continue;
    if (layout.GroupFirst[row.Group] < 0) {
      layout.GroupFirst[row.Group] = i;
    } else {
      // The group's end so far must be this very row; a gap would make the range take in fields of
      // another group.
      SP_ASSERT(layout.GroupLast[row.Group] == i, "ANIFIELDS: group fields not contiguous");
    }
    layout.GroupLast[row.Group] = i + 1;
    if (row.Component == 0) layout.TwoPartKeys.push_back(i);
  }
  for (int32_t g = 0; g < GROUPCOUNT; ++g)
    if (layout.GroupFirst[g] < 0) layout.GroupFirst[g] = layout.GroupLast[g] = 0;
  SP_ASSERT(layout.TwoPartKeys.size() == 2, "ANIFIELDS: two two-part keys expected");
  return layout;
}

const TAniFieldLayout& ANIFIELDLAYOUT() {
  static const TAniFieldLayout layout = CHECKANIFIELDS(ANIFIELDS, FIELDCOUNT);
  return layout;
}

// --- key frames ---

namespace {

// With EffectIn 1000, VisibleEnd 6000 and EffectOut 1500, the origins in enum order give 0, 1000,
// 4500 and 6000.
double OriginTime(const TTesSlideTimes& times, TKeyFrameOrigin origin) {
  switch (origin) {
    case koPrevEffectEnd:
      return times.EffectIn;
    case koNextEffectBegin:
      return double(times.VisibleEnd) - times.EffectOut;
    case koSlideEnd:
      return times.VisibleEnd;
    default:
      return 0;
  }
}

}  // namespace

double TTesKeyFrame::GETORIGINTIME(TKeyFrameOrigin origin) const {
  return OriginTime(Owner ? Owner->SlideTimes : TTesSlideTimes{}, origin);
}

// Needs the owner's type, so LOAD settles the type before it reads key frames. Splitters and the
// two mask types carry no group at all, whatever their block says.
void TTesKeyFrame::ReadGroups(TIniList* block) {
  const TTesObjectType type = Owner ? Owner->Type : otNone;
  switch (type) {
    case otSplitter:
    case otMaskStencil:
    case otMaskContent:
      Groups = 0;
      return;
    default:
      break;
  }
  // A block without "grps" carries every group. The bits of groups the type does not have are then
  // removed: images and videos keep all, animated images, texts and buttons lose Frame, and the
  // remaining types lose Color as well.
  Groups = static_cast<uint32_t>(TOINT(block->FINDIDENT(u"grps"), ALLGROUPS));
  switch (type) {
    case otImage:
    case otVideo:
      break;
    case otAniImage:
    case otText:
    case otButton:
      Groups &= ~(1u << grFrame);
      break;
    default:
      Groups &= ~((1u << grColor) | (1u << grFrame));
  }
}

// The block is kept by pointer and single numbers are read from it later, so it must outlive its
// use here. A null block leaves the earlier origin, time and groups as they were.
void TTesKeyFrame::SETSRC(TIniList* block, const TTesSlideTimes& times) {
  Src = block;
  if (!block) return;
  ReadGroups(block);
  Origin = static_cast<TKeyFrameOrigin>(
      SELECT(block->FINDIDENT(u"Origin"),
             {originNames[0], originNames[1], originNames[2], originNames[3]}, true, 0));
  // Only the digits before the first '.' count.
  const TByteString time = GETDATA(block->FINDIDENT(u"Time"));
  int32_t digits = 0;
  while (digits < time.GETLEN() && time.GETCHAR(digits) != '.') ++digits;
  // The stored time counts from the start of the slide: "500.75" after PrevEffectEnd with EffectIn
  // 1000 gives 1500. The origin's share is added once, here; SETSLIDETIMES later scales the sum.
  Time = time.TOINTDEF(0, 0, digits) + OriginTime(times, Origin);
  Lists[0] = GETCOMMALIST(block->FINDIDENT(u"Position"), ',');
  Lists[1] = GETCOMMALIST(block->FINDIDENT(u"CenterPos"), ',');
  ReadNested(block);
}

void TTesKeyFrame::ReadNested(TIniList* block) {
  // What the last read made is offered to the blocks again; what none accepts is freed.
  std::vector<TRef<TTesObjectMod>> oldMods;
  // The old mods are unlinked first, so that one taken over again enters its new chain without a
  // tail from the previous read.
  for (TTesObjectMod* mod : Mods) {
    mod->Next = nullptr;
    oldMods.emplace_back(mod);
  }
  Mods.clear();
  GroupMods = {};
  FieldMods = {};
  std::vector<TRef<TObjectFilter>> oldFilters;
  while (Filters) {
    // The next filter has to be fetched before the link is cleared, or the rest of the chain would
    // be lost.
    TObjectFilter* next = Filters->Next;
    Filters->Next = nullptr;
    oldFilters.emplace_back(Filters);
    Filters = next;
  }
  const TAniFieldLayout& layout = ANIFIELDLAYOUT();
  for (TIniObject* nested = block->FINDFIRSTOBJECT(); nested;
       nested = block->FINDNEXTOBJECT(nested)) {
    if (SameClass(nested->Data, u"Mod")) {
      // The target: a group and either ".T" (its time) or one of its fields.
      const TByteString dst = GETDATA(nested->FINDIDENT(u"dst"));
      const int32_t length = dst.GETLEN();
      const int32_t dot = DOTPOS(dst, 0, length);
      // The part before the dot chooses the group, then the whole text is compared with the names
      // of that group's fields: "Pos.X" finds Pos, then field 1. A mod with an unknown group or
      // field is skipped.
      const int32_t group = SELSTRING(dst, 0, dot, GROUPNAMES, GROUPCOUNT);
      if (group < 0) continue;
      bool timeSlot = false;
      int32_t field = -1;
      // "Pos.T" has its dot at 3 and a length of 5, so exactly one character follows the dot, and
      // a T there, in either case, aims at the group's fraction instead of a field.
      if (dot + 2 == length && (dst.GETCHAR(dot + 1) == 'T' || dst.GETCHAR(dot + 1) == 't')) {
        timeSlot = true;
      } else {
        for (int32_t f = layout.GroupFirst[group]; f < layout.GroupLast[group]; ++f)
          if (SameClass(dst, ANIFIELDS[f].Name)) field = f;
        if (field < 0) continue;
      }
      TRef<TTesObjectMod> mod;
      for (TRef<TTesObjectMod>& old : oldMods)
        if (old && old->UPDATESRC(nested)) {
          // The move leaves an empty reference in oldMods, so the same mod is not offered to a
          // later block.
          mod = std::move(old);
          break;
        }
      if (!mod) {
        mod = MakeRef<TTesObjectMod>();
        TTesObjectProps* owner = Owner;
        // The callback captures the owner, not this key frame, because formula names refer to the
        // object's current values. It is set before UPDATESRC so that it is in place when the
        // source is read.
        mod->OnGetParam = [owner](const TByteString& text, int32_t start, int32_t len,
                                  bool groupTime) -> TRef<TCalcFunc> {
          return owner ? owner->ONGETPARAM(text, start, len, groupTime) : TRef<TCalcFunc>();
        };
        mod->UPDATESRC(nested);
      }
      TTesObjectMod* taken = mod.get();
      // The slot is a group index for a fraction mod and a field index for a value mod. If the
      // list refuses the mod, the reference still holds it and frees it at the end of this turn.
      if (MODLISTADD(timeSlot ? GroupMods : FieldMods, timeSlot ? group : field, taken)) {
        mod.Detach();
        Mods.push_back(taken);
      }
    } else if (SameClass(nested->Data, u"Filter")) {
      TRef<TObjectFilter> filter;
      for (TRef<TObjectFilter>& old : oldFilters)
        if (old && old->UPDATESRC(nested)) {
          filter = std::move(old);
          break;
        }
      if (!filter) filter = GETOBJECTFILTER(nested);
      if (filter) Filters = BINDTO(filter.Detach(), Filters);
    }
  }
}

// Sets value on every path, to the default when the key frame does not carry the group, so callers
// may pass an uninitialised variable. The result tells whether the group is carried, not whether
// the block has the key: a carried field without one gives true and the default.
bool TTesKeyFrame::GETVALUE(int32_t field, float& value) const {
  if (!SP_ASSERT(field >= 0 && field < FIELDCOUNT, "TTesKeyFrame.GetValue: field out of range")) {
    value = 0;
    return false;
  }
  const TAniField& row = ANIFIELDS[field];
  value = row.Default;
  if (!Carries(row.Group)) return false;
  if (row.Component < 0) {
    if (!Src) return true;
    const TByteString& key = KeyBytes(field);
    if (const TIniItem* item = Src->FINDIDENTEX(key, 0, key.GETLEN()))
      value = static_cast<float>(item->Data.TOFLOATDEF(row.Default, 0, item->Data.GETLEN()));
  } else {
    // Two-part fields come from the lists split in SETSRC, not from the block, which is why a
    // write has to renew the list.
    const int32_t list = ListOf(field);
    if (list >= 0) value = static_cast<float>(Lists[list].TOFLOAT(row.Component, row.Default));
  }
  return true;
}

// Writes to the block first and then brings the split lists, the group bits and the change count
// into line with it. Without a block or an owner it does nothing.
void TTesKeyFrame::SETVALUE(int32_t field, float value) {
  if (!SP_ASSERT(field >= 0 && field < FIELDCOUNT, "TTesKeyFrame.SetValue: field out of range"))
    return;
  if (!Src || !Owner) return;
  const TTesObjectType type = Owner->Type;
  // These types carry no groups; a bit set here would be dropped by ReadGroups on the next load.
  if (type == otSplitter || type == otMaskStencil || type == otMaskContent) return;
  const TAniField& row = ANIFIELDS[field];
  // Room enough for the largest float with six decimals: a sign, 39 digits, the point and 6 digits
  // make 47 characters.
  char number[64];
  std::u16string text;
  const int32_t list = row.Component < 0 ? -1 : ListOf(field);
  if (list < 0) {
    std::snprintf(number, sizeof number, "%.6f", double(value));
    text = Ascii16(number);
  } else {
    // The other component keeps its value; a missing one is written as its default.
    const int32_t first = field - row.Component;
    // At least two components are written and further ones are kept. Setting Pos.Y to 35 turns
    // "10,20" into "10,35", and an empty list into "0,35".
    const int32_t count = std::max(Lists[list].GETCOUNT(), 2);
    for (int32_t i = 0; i < count; ++i) {
      const double component =
          i == row.Component ? double(value)
                             : Lists[list].TOFLOAT(i, i < 2 ? ANIFIELDS[first + i].Default : 0);
      std::snprintf(number, sizeof number, "%.16g", component);
      if (i > 0) text.push_back(u',');
      text += Ascii16(number);
    }
  }
  TIniItem* item = Src->GETIDENT(row.Key);
  ::sp::SETVALUE(item, text);
  if (list >= 0) Lists[list] = GETCOMMALIST(item, ',');
  // Without this bit GETVALUE would go on returning the default. It is stored in the block too, so
  // that a reload finds the group carried.
  Groups |= 1u << row.Group;
  SETINT(Src->GETIDENT(u"grps"), static_cast<int32_t>(Groups));
  // The group may be newly carried, which changes its first and last key frame; the raised count
  // makes the next SETTIME look for them again.
  Owner->KeyFrames.MODIFIED();
}

void TTesKeyFrame::ClearMods() {
  Mods.clear();
  MODLISTCLEAR(GroupMods);
  MODLISTCLEAR(FieldMods);
}

void TTesKeyFrame::DISPOSE() {
  if (Owner) {
    std::vector<TTesKeyFrame*>& items = Owner->KeyFrames.Items;
    const bool atIndex =
        Index >= 0 && Index < static_cast<int32_t>(items.size()) && items[Index] == this;
    SP_ASSERT(atIndex, "Index mismatch");
    // With a wrong Index the frame is searched for instead, so that the owner's list does not keep
    // a pointer to a frame being freed.
    auto it = atIndex ? items.begin() + Index : std::find(items.begin(), items.end(), this);
    if (it != items.end()) {
      const auto from = it - items.begin();
      items.erase(it);
      for (size_t i = static_cast<size_t>(from); i < items.size(); ++i)
        items[i]->Index = static_cast<int32_t>(i);
    }
    // The cursors hold indexes into the list: the next SETTIME must rebuild them.
    Owner->KeyFrames.MODIFIED();
    // With fewer than two frames SETTIME no longer renews the cursors of most groups, so they are
    // cleared here rather than left on frames that may be gone.
    if (items.size() < 2) Owner->RESETKFGROUPS();
    Owner = nullptr;
  }
  ClearMods();
  FREEFILTERS(Filters);
  TRefObject::DISPOSE();
}

// --- the children list ---

void TTesObjectPropsList::Add(TTesObjectProps* props) {
  Items.push_back(props);
  Changed();
}

// The pointers cut off are the caller's from then on, to free or to put into another list. An
// index out of range is clamped: 0 empties the list, Count() or more returns nothing.
std::vector<TTesObjectProps*> TTesObjectPropsList::Split(int32_t index) {
  index = std::clamp(index, 0, Count());
  std::vector<TTesObjectProps*> rest(Items.begin() + index, Items.end());
  Items.resize(static_cast<size_t>(index));
  Changed();
  return rest;
}

// One array serves two purposes: the first half holds the next link of each item, the second half
// the bucket heads. Links are index + 1 and 0 ends a chain. Ten items give capacity 16 and 32
// entries; if items 2 and 7 both fall into bucket 21, the walk is entry 21 = 3, entry 2 = 8, entry
// 7 = 0. The capacity is a power of two so that a mask can replace the division.
void TTesObjectPropsList::BuildHash() const {
  size_t capacity = 8;
  while (capacity < Items.size()) capacity *= 2;
  Hash.assign(capacity * 2, 0);
  // Linked from the back, so that every chain runs in list order.
  for (size_t i = Items.size(); i-- > 0;) {
    const TTesObjectProps* props = Items[i];
    if (!props || props->Guid.ISEMPTY()) continue;
    const size_t bucket =
        capacity + (props->Guid.GETUTF8HASH(0, props->Guid.GETLEN()) & (capacity - 1));
    Hash[i] = Hash[bucket];
    Hash[bucket] = static_cast<int32_t>(i + 1);
  }
}

// Returns the first match at or after start, also among duplicate GUIDs, or -1. An empty GUID
// matches nothing.
int32_t TTesObjectPropsList::FINDGUID(const TByteString& guid, int32_t start) const {
  if (guid.ISEMPTY()) return -1;
  start = std::max(start, 0);
  auto matches = [&](int32_t i) {
    const TTesObjectProps* props = Items[i];
    return props && props->Guid.GETLEN() == guid.GETLEN() &&
           props->Guid.ISEQUAL(guid, 0, guid.GETLEN());
  };
  // For fewer than four candidates a plain scan is enough and no hash is built.
  if (Count() - start < 4) {
    for (int32_t i = start; i < Count(); ++i)
      if (matches(i)) return i;
    return -1;
  }
  // Built on first need, so a lookup may write to the list although the method is const. A hash
  // from before a change of Items must not survive until here, since its links are positions.
  if (Hash.empty()) BuildHash();
  const size_t capacity = Hash.size() / 2;
  for (int32_t link = Hash[capacity + (guid.GETUTF8HASH(0, guid.GETLEN()) & (capacity - 1))];
       link > 0; link = Hash[link - 1])
    if (link - 1 >= start && matches(link - 1)) return link - 1;
  return -1;
}

// --- the props ---

void TTesObjectProps::DISPOSE() {
  CLEAR();
  TRefObject::DISPOSE();
}

void TTesObjectProps::CLEAR() {
  // Split empties the list before the first child is freed, so nothing reached from a child finds
  // half-freed siblings in it.
  for (TTesObjectProps* child : Children.Split(0)) Free(child);
  FreeKeyFramesFrom(0);
  Src = nullptr;
  RESETKFGROUPS();
}

// The loop ends because a frame's DISPOSE takes it out of the list. Going from the back spares
// renumbering the frames that stay.
void TTesObjectProps::FreeKeyFramesFrom(int32_t count) {
  while (KeyFrames.Count() > std::max(count, 0)) Free(KeyFrames.Items.back());
}

// The list takes over the new frame. The change count is left to the caller; LOAD raises it once
// the frame has been read.
TTesKeyFrame* TTesObjectProps::ALLOCKEYFRAME() {
  auto* key = new TTesKeyFrame();
  key->Owner = this;
  key->Index = KeyFrames.Count();
  KeyFrames.Items.push_back(key);
  return key;
}

void TTesObjectProps::REORDERKEYFRAMES() {
  std::vector<TTesKeyFrame*>& items = KeyFrames.Items;
  if (items.size() < 2) return;
  // std::sort is not stable, so equal times are ordered by Index, which still holds the earlier
  // position. The indexes are renumbered after the sort, since they must match the positions.
  std::sort(items.begin(), items.end(), [](const TTesKeyFrame* a, const TTesKeyFrame* b) {
    return a->Time < b->Time || (a->Time == b->Time && a->Index < b->Index);
  });
  for (size_t i = 0; i < items.size(); ++i) items[i]->Index = static_cast<int32_t>(i);
}

// Needs ClassName and Src set beforehand: an image block becomes an animated image through its
// AnimEnable flag, not through its class name.
void TTesObjectProps::UPDATEOBJTYPE() {
  Type = OBJECTNAME2TYPE(ClassName);
  if (Type == otImage && Src && Src->GETBOOL(u"AnimEnable", false)) Type = otAniImage;
}

void TTesObjectProps::RESETKFGROUPS() {
  for (TKFGroupInfo& info : GroupInfo) info = TKFGroupInfo{};
  // The next SETTIME rebuilds the cursors.
  SeenChange = -1;
}

// Joins the mod slots used by any key frame into one range for groups and one for fields, so that
// SETTIME can pass over slots outside them.
void TTesObjectProps::UPDATEMODRANGES() {
  GroupModRange = EMPTYBYTERANGE;
  FieldModRange = EMPTYBYTERANGE;
  for (const TTesKeyFrame* key : KeyFrames.Items) {
    EXPANDRANGEBYLIST(GroupModRange, key->GroupMods);
    EXPANDRANGEBYLIST(FieldModRange, key->FieldMods);
  }
}

std::u16string TTesObjectProps::GETSTRING(std::u16string_view name,
                                          std::u16string_view defaultValue) const {
  return Src ? Src->GETSTRING(name, defaultValue) : std::u16string(defaultValue);
}

TIniItem* TTesObjectProps::FINDIDENT(std::u16string_view name) const {
  return Src ? Src->FINDIDENT(name) : nullptr;
}

TByteString TTesObjectProps::GETFIELD(std::u16string_view name) const {
  return GETDATA(FINDIDENT(name));
}

// Serves a first load and a reload alike. Type and slide times are set before the nested blocks
// are read, because key frames need both.
void TTesObjectProps::LOAD(TIniList* block, const TTesSlideTimes& times) {
  Src = block;
  SlideTimes = times;
  ClassName = block ? block->Data : TByteString();
  UPDATEOBJTYPE();
  if (block) {
    const TByteString guid = GETDATA(block->FINDIDENT(u"GUID"));
    if (!guid.ISEMPTY()) Guid = guid;
    DeltaTime1 = TOINT(block->FINDIDENT(u"DeltaTime1"), 0);
    DeltaTime2 = TOINT(block->FINDIDENT(u"DeltaTime2"), 0);
    TreeNode = TOINT(block->FINDIDENT(u"TreeNode"), 1);
  }

  int32_t keyCount = 0;
  bool unsorted = false;
  int32_t childCount = 0;
  bool movedAside = false;
  TTesObjectPropsList aside;
  for (TIniObject* nested = block ? block->FINDFIRSTOBJECT() : nullptr; nested;
       nested = block->FINDNEXTOBJECT(nested)) {
    if (SameClass(nested->Data, u"KeyPoint")) {
      // A frame from the last load is reused by position, which gives SETSRC its old mods and
      // filters to offer to the new block.
      TTesKeyFrame* key =
          keyCount < KeyFrames.Count() ? KeyFrames.Items[keyCount] : ALLOCKEYFRAME();
      key->SETSRC(nested, times);
      if (keyCount > 0 && key->Time < KeyFrames.Items[keyCount - 1]->Time) unsorted = true;
      ++keyCount;
      KeyFrames.MODIFIED();
      continue;
    }
    TByteString guid = GETDATA(nested->FINDIDENT(u"GUID"));
    if (guid.ISEMPTY()) {
      SP_ASSERT(false, "TesObject GUID not Assigned");
      TGUID made;
      COCREATEGUID(made);
      guid = GUIDTOBYTESTRING(made);
      // The new GUID is written back to the block, so that reading the same block again finds this
      // child instead of making another.
      nested->GETIDENT(u"GUID")->Data = guid;
    }
    TTesObjectProps* child = nullptr;
    // Children stay in place while the order is unchanged; the first difference moves the rest
    // aside. With A, B, C loaded and A, C, D in the block, A stays, B and C go aside, C is taken
    // back, D is made new, and B is freed at the end.
    if (!movedAside && childCount < Children.Count() &&
        Children.Items[childCount]->Guid.GETLEN() == guid.GETLEN() &&
        Children.Items[childCount]->Guid.ISEQUAL(guid, 0, guid.GETLEN())) {
      child = Children.Items[childCount];
    } else {
      if (!movedAside) {
        // Assigned without Changed, which is fine for a list that has had no lookup yet and so has
        // no hash.
        aside.Items = Children.Split(childCount);
        movedAside = true;
      }
      const int32_t found = aside.FINDGUID(guid, 0);
      if (found >= 0) {
        child = aside.Items[found];
        aside.Take(found);
      } else {
        child = new TTesObjectProps();
      }
      Children.Add(child);
    }
    child->Parent = this;
    child->Index = childCount++;
    child->Guid = guid;
    child->LOAD(nested, times);
  }
  for (TTesObjectProps* left : movedAside ? aside.Items : Children.Split(childCount)) Free(left);
  // Surplus frames go before sorting; afterwards old frames would be mixed with new ones and the
  // wrong ones cut off. Sorting waits until the end too, since frames are matched by position
  // while blocks are read.
  FreeKeyFramesFrom(keyCount);
  if (unsorted) REORDERKEYFRAMES();

  KeyFrames.ChangeCount = 1;
  KeyFrames.SavedCount = 0;
  // Has to go with restarting the count at 1: SeenChange may already be 1 from the previous load,
  // and SETTIME would then keep the old cursors.
  RESETKFGROUPS();
  UPDATEMODRANGES();
  if (KeyFrames.Count() == 0) {
    // Without key frames SETTIME leaves the values alone, so the defaults set here last.
    for (int32_t f = 0; f < FIELDCOUNT; ++f) Values[f] = ANIFIELDS[f].Default;
  } else {
    SetFromKeyFrame(KeyFrames.Items[0]);
  }
  Time = -1;
  // No recursion is needed: the children did the same at the end of their own LOAD.
  SETTIME(0, false);
}

void TTesObjectProps::SetFromKeyFrame(const TTesKeyFrame* key) {
  for (int32_t f = 0; f < FIELDCOUNT; ++f) key->GETVALUE(f, Values[f]);
}

// Fits the loaded times to a new slide length without reading the block again or writing to it.
// The factor applies to the whole time from the slide's start, so with 0.5 a frame at 3000 moves
// to 1500 whatever its origin.
void TTesObjectProps::SETSLIDETIMES(const TTesSlideTimes& times, float factor, bool flag) {
  SlideTimes = times;
  // A factor that is no number at all counts as 1 too: it would leave the times unordered.
  if (!(factor >= 0.0001f) || !std::isfinite(factor)) factor = 1;
  const double k = factor;
  // Times stay whole numbers, and an exact half goes to the even neighbour in the default rounding
  // mode: 0.5 * 1501 = 750.5 becomes 750.
  DeltaTime1 = std::nearbyint(k * DeltaTime1);
  DeltaTime2 = std::nearbyint(k * DeltaTime2);
  double previous = -2147483647;
  bool unsorted = false;
  for (TTesKeyFrame* key : KeyFrames.Items) {
    key->Time = std::nearbyint(k * key->Time);
    if (key->Time < previous) unsorted = true;
    previous = key->Time;
  }
  // The counts are put back after sorting, so that a change of slide times does not pass for an
  // edit. The cursors are renewed all the same, because RESETKFGROUPS clears what SETTIME last
  // saw.
  const uint32_t changeCount = KeyFrames.ChangeCount;
  const uint32_t savedCount = KeyFrames.SavedCount;
  if (unsorted) REORDERKEYFRAMES();
  KeyFrames.ChangeCount = changeCount;
  KeyFrames.SavedCount = savedCount;
  RESETKFGROUPS();
  for (TTesObjectProps* child : Children.Items)
    if (child) child->SETSLIDETIMES(times, factor, flag);
}

void TTesObjectProps::SETFRAMINGSIZE(TFloatSize size) {
  // 0.01 turns a zoom in percent into a factor. With a fixed aspect one axis gets more: size 1600
  // x 900 with aspect 1 is wider than the aspect, so FramingX becomes 1600 / 900 * 0.01, about
  // 0.0178, and FramingY stays at 0.01.
  FramingX = 0.01f;
  FramingY = 0.01f;
  if (!Src || !Src->GETBOOL(u"EnableAspect", false)) return;
  const float aspect = static_cast<float>(TOFLOAT(Src->FINDIDENT(u"Aspect"), 0));
  // Written as negated comparisons so that a NaN is turned away along with zero and negative
  // values.
  if (!(aspect > 0) || !(size.Width > 0) || !(size.Height > 0)) return;
  if (size.Width / size.Height <= aspect)
    FramingY = size.Height * (aspect / size.Width) * FramingY;
  else
    FramingX = (size.Width / (aspect * size.Height)) * FramingX;
}

// Changes the current value, not a key frame. With two or more frames the next SETTIME replaces
// it; with none it stays.
void TTesObjectProps::SETKF(int32_t field, float value) {
  if (SP_ASSERT(field >= 0 && field < FIELDCOUNT, "TTesObjectProps.SetKF: field out of range"))
    Values[field] = value;
}

// Resolves a name in a mod's formula. "Opacity" names both a group and a field: with groupTime it
// gives the group's fraction, otherwise the field's value. An unknown name gives an empty
// reference.
TRef<TCalcFunc> TTesObjectProps::ONGETPARAM(const TByteString& text, int32_t start, int32_t length,
                                            bool groupTime) {
  start = std::max(start, 0);
  length = text.GETSUBLEN(start, length);
  const std::string_view name = CharsOf(text, start, length);
  if (groupTime) {
    const int32_t group = SELSTRING(text, start, length, GROUPNAMES, GROUPCOUNT);
    if (group >= 0) return TRef<TCalcFunc>(new TTimeGetter(name, this, group));
  }
  const int32_t dot = DOTPOS(text, start, length);
  const int32_t group = SELSTRING(text, start, dot - start, GROUPNAMES, GROUPCOUNT);
  if (group < 0) return {};
  const TAniFieldLayout& layout = ANIFIELDLAYOUT();
  for (int32_t f = layout.GroupFirst[group]; f < layout.GroupLast[group]; ++f) {
    const std::u16string_view fieldName = ANIFIELDS[f].Name;
    if (text.COMPARESUBSTRINGFOLDCASE(fieldName, 1, static_cast<int32_t>(fieldName.size()), start,
                                      length) == 0)
      return TRef<TCalcFunc>(new TFieldGetter(name, this, f));
  }
  return {};
}

// --- interpolation ---

int32_t TTesObjectProps::NextCarrying(int32_t index, int32_t group) const {
  // Returns the index it was given when no later frame carries the group, so callers must compare
  // the two to notice the end.
  for (int32_t i = index + 1; i < KeyFrames.Count(); ++i)
    if (KeyFrames.Items[i]->Carries(group)) return i;
  return index;
}

int32_t TTesObjectProps::PrevCarrying(int32_t index, int32_t group) const {
  for (int32_t i = index - 1; i >= 0; --i)
    if (KeyFrames.Items[i]->Carries(group)) return i;
  return index;
}

// After a group's last frame the fraction runs from 0 there to 1 at VisibleEnd: a frame at 2000
// with VisibleEnd 6000 gives 0.25 at 3000. The value itself holds still, so this serves mods and
// formulas. A rest too short to divide by gives 0.
double TTesObjectProps::TailRcp(int32_t index) const {
  const double rest = SlideTimes.VisibleEnd - KeyTime(index);
  return rest > MINSEGMENT ? 1 / rest : 0;
}

// Last stays negative for a group no frame carries, which is the test used elsewhere. Both cursors
// start on the first carrying frame, from where UPDGROUPTIME moves them.
void TTesObjectProps::UPDGROUPINFO(int32_t group) {
  TKFGroupInfo& info = GroupInfo[group];
  info = TKFGroupInfo{};
  for (int32_t i = 0; i < KeyFrames.Count(); ++i) {
    if (!KeyFrames.Items[i]->Carries(group)) continue;
    if (info.Last < 0) info.First = i;
    info.Last = i;
  }
  info.Prev = info.Next = info.First;
}

// Moves the cursors from where the last call left them, so playing on within a segment costs one
// multiplication. Prev < Next means between two frames; equal cursors mean before the first frame
// or after the last.
void TTesObjectProps::UPDGROUPTIME(int32_t group, double t) {
  TKFGroupInfo& info = GroupInfo[group];
  if (info.Last < 0) return;
  if (info.First == info.Last) {
    info.Prev = info.Next = info.First;
    const double time = KeyTime(info.First);
    info.Rcp = t < time ? 0 : TailRcp(info.First);
    info.Frac = t < time ? 0 : (t - time) * info.Rcp;
    return;
  }
  auto segmentRcp = [&] {
    const double length = KeyTime(info.Next) - KeyTime(info.Prev);
    return info.Prev < info.Next && length > MINSEGMENT ? 1 / length : 0.0;
  };
  // With frames at 0, 1000 and 4000 and t = 1500 from a fresh start, Next passes 1000 and stops at
  // 4000. Prev is then 1000, Rcp 1 / 3000 and the fraction about 0.167. If even the last frame is
  // not later than t, both cursors end on it and the tail rate applies.
  if (t >= KeyTime(info.Prev) && t >= KeyTime(info.Next)) {
    if (info.Next < info.Last) {
      info.Prev = info.Next;
      while (info.Next < info.Last) {
        info.Next = NextCarrying(info.Next, group);
        if (KeyTime(info.Next) > t) break;
        info.Prev = info.Next;
      }
      info.Rcp = info.Prev < info.Next ? segmentRcp() : TailRcp(info.Prev);
    } else if (info.Prev != info.Next) {
      info.Prev = info.Next;
      info.Rcp = TailRcp(info.Prev);
    }
  } else if (t < KeyTime(info.Prev)) {
    if (info.Prev > info.First) {
      info.Next = info.Prev;
      while (info.Prev > info.First) {
        info.Prev = PrevCarrying(info.Prev, group);
        if (KeyTime(info.Prev) <= t) break;
        info.Next = info.Prev;
      }
      info.Rcp = segmentRcp();
    } else if (info.Next != info.Prev) {
      info.Next = info.Prev;
      info.Rcp = 0;
    }
  }
  // Worked out on every call, also when no cursor moved, which undoes what group mods did to the
  // fraction the time before.
  info.Frac = (t - KeyTime(info.Prev)) * info.Rcp;
}

float TTesObjectProps::KeyValue(int32_t index, int32_t field) const {
  float value;
  KeyFrames.Items[index]->GETVALUE(field, value);
  return value;
}

// Equal cursors give the frame's own value, so a value holds before the first and after the last
// key frame. A group nobody carries gives the field's default.
float TTesObjectProps::GETVALUEBYGROUP(int32_t field, const TKFGroupInfo& info, double) const {
  if (info.Last < 0 || info.Prev >= KeyFrames.Count() || info.Next >= KeyFrames.Count())
    return ANIFIELDS[field].Default;
  const float p = KeyValue(info.Prev, field);
  if (info.Prev >= info.Next) return p;
  const float n = KeyValue(info.Next, field);
  const double frac = info.Frac;
  if ((field == afFrameX || field == afFrameY) && std::fabs(n - p) > MINSEGMENT) {
    // Offsets are measured in the zoomed frame: interpolate them compensated for the zoom.
    const float zp = KeyValue(info.Prev, afFrameS);
    const float zn = KeyValue(info.Next, afFrameS);
    if (std::fabs(zn - zp) > MINSEGMENT) {
      const double k = field == afFrameX ? FramingX : FramingY;
      const double d = k * Values[afFrameS] - 1;
      // Zoom 200 to 400 with offsets 10 to 20 and k = 0.01 gives a = 10 and b = 60. Halfway the
      // zoom is 300, so d = 2 and the offset is 35 / 2 = 17.5 rather than 15. At a zoom factor of
      // 1 or less there is nothing to divide by, and the plain formula below applies.
      if (d > 0) {
        const double a = (k * zp - 1) * p;
        const double b = (k * zn - 1) * n;
        return static_cast<float>((a + (b - a) * frac) / d);
      }
    }
  }
  return static_cast<float>(p + (n - p) * frac);
}

void TTesObjectProps::RunGroupMods(const TTesKeyFrame* key, int32_t group) {
  RUNMODCHAIN(MODLISTGET(key->GroupMods, group), GroupInfo[group].Frac);
}

void TTesObjectProps::RunFieldMod(const TTesKeyFrame* key, int32_t field) {
  RUNMODCHAIN(MODLISTGET(key->FieldMods, field), Values[field]);
}

// With a single key frame nothing is interpolated; values move only through its mods, from the
// frame's time on.
void TTesObjectProps::AnimateSingle(bool changed) {
  const TTesKeyFrame* key = KeyFrames.Items[0];
  const double k = key->Time;
  const double rest = SlideTimes.VisibleEnd - k;
  const bool active = MODENABLED && key->GETMODSCOUNT() > 0 && rest > MINSEGMENT;
  // Skips the work for a still object. SingleModified keeps the call going once more after mods
  // have run, so that going back to the frame's time restores its plain values.
  if (!changed && !active && !SingleModified) return;
  TKFGroupInfo& color = GroupInfo[grColor];
  color.First = color.Prev = color.Next = 0;
  color.Last = key->Carries(grColor) ? 0 : -1;
  SingleModified = active && Time > k;
  if (!SingleModified) {
    SetFromKeyFrame(key);
    return;
  }
  // For a frame at 1000, VisibleEnd 5000 and time 3000 this is 0.5. The fractions of the carried
  // groups are all set before the first group mod runs, so a formula reading another group's
  // fraction gets one for this time.
  const double frac = (Time - k) / rest;
  for (int32_t g = 0; g < GROUPCOUNT; ++g)
    if (key->Carries(g)) GroupInfo[g].Frac = frac;
  for (int32_t g = 0; g < GROUPCOUNT; ++g)
    if (key->Carries(g)) RunGroupMods(key, g);
  for (int32_t f = 0; f < FIELDCOUNT; ++f) {
    // A field whose group is not carried takes its default, and its mod is not run.
    if (!key->GETVALUE(f, Values[f])) continue;
    RunFieldMod(key, f);
  }
}

// The order is fixed: cursors and fractions, group mods, interpolation, field mods. Group mods act
// through the fraction, so they must come before the values are worked out; field mods change
// finished values, so an earlier run would be overwritten.
void TTesObjectProps::SETTIME(double t, bool recurse) {
  Time = t;
  const bool changed = SeenChange != KeyFrames.ChangeCount;
  SeenChange = KeyFrames.ChangeCount;
  const int32_t count = KeyFrames.Count();
  if (count >= 2) {
    if (changed) {
      UPDATEMODRANGES();
      for (int32_t g = 0; g < GROUPCOUNT; ++g) UPDGROUPINFO(g);
    }
    // Outside the slide's visible time the animation stands at its start or end; Time itself keeps
    // the value passed in.
    const double clamped = std::max(0.0, std::min(t, double(SlideTimes.VisibleEnd)));
    for (int32_t g = 0; g < GROUPCOUNT; ++g) UPDGROUPTIME(g, clamped);
    if (MODENABLED)
      for (int32_t g = GroupModRange.First; g < std::min<int32_t>(GroupModRange.Last, GROUPCOUNT);
           ++g)
        if (GroupInfo[g].Last >= 0) RunGroupMods(KeyFrames.Items[GroupInfo[g].Prev], g);
    const TAniFieldLayout& layout = ANIFIELDLAYOUT();
    for (int32_t g = 0; g < GROUPCOUNT; ++g)
      for (int32_t f = layout.GroupFirst[g]; f < layout.GroupLast[g]; ++f)
        Values[f] = GETVALUEBYGROUP(f, GroupInfo[g], clamped);
    // The mods come from the frame at the start of the current segment, so a mod holds from its
    // own key frame until the next one carrying the group. The same goes for the group mods above.
    if (MODENABLED)
      for (int32_t f = FieldModRange.First; f < std::min<int32_t>(FieldModRange.Last, FIELDCOUNT);
           ++f) {
        const TKFGroupInfo& info = GroupInfo[ANIFIELDS[f].Group];
        if (info.Last >= 0) RunFieldMod(KeyFrames.Items[info.Prev], f);
      }
  } else if (count == 1) {
    AnimateSingle(changed);
  }
  if (recurse)
    for (TTesObjectProps* child : Children.Items)
      if (child) child->SETTIME(t, true);
}

namespace mvTesObjectProps {

void InitUnit() {
  CHECKOBJECTTYPENAMES();
  // Called for its effect: it builds the layout and runs the table checks at start-up rather than
  // at the first load.
  ANIFIELDLAYOUT();
}

void DoneUnit() {}

}  // namespace mvTesObjectProps

}  // namespace sp
