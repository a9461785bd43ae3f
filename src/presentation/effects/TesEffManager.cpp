/*
 * Answers questions about transitions from the project's ini data. A TEffectProp wraps either a
 * catalogue record, which defines an effect, or a slide's record, which points to a definition
 * through "ref" and may override its values; most lookups on a slide's record fall back to that
 * definition. The manager makes these records on demand and caches them, adds virtual records for
 * built-in ids the catalogue lacks, and holds the project they all read. For custom effects a
 * combination number is translated into an item name, then a project section, then a completed
 * copy of that section. After the catalogue changes, CLEARCACHE must run before cached answers can
 * be relied on.
 */
#include "presentation/effects/TesEffManager.h"

#include <algorithm>
#include <array>

#include "base/text/wpStringUtils.h"
#include "presentation/show/mvTesSlideRandom.h"

namespace sp {

namespace {

// The position in this list also indexes kBuiltInNumbers and the manager's BuiltIns, so the three
// must stay in step.
constexpr std::array<std::u16string_view, 3> kBuiltInIds = {u"default", u"defowntime", u"quick"};
// The standard numbers a slide's id has when the catalogue does not define it.
constexpr std::array<int32_t, 3> kBuiltInNumbers = {0, 1, 3};
// The number for a slide whose id is neither in the catalogue nor built in.
constexpr int32_t kOtherIdNumber = 2;

int32_t BuiltInIndex(std::u16string_view id) {
  for (size_t b = 0; b < kBuiltInIds.size(); ++b)
    if (SAMEEFFECTID(id, kBuiltInIds[b])) return static_cast<int32_t>(b);
  return -1;
}

std::u16string Decimal(int64_t n) {
  const std::string digits = std::to_string(n);
  return std::u16string(digits.begin(), digits.end());
}

std::vector<std::u16string> Split(std::u16string_view text, char16_t separator) {
  // Empty text gives no parts at all, but empty pieces inside a text are kept: "a,,b" gives three
  // parts and "a," gives two.
  std::vector<std::u16string> parts;
  if (text.empty()) return parts;
  size_t from = 0;
  for (;;) {
    const size_t at = text.find(separator, from);
    parts.emplace_back(text.substr(from, at == std::u16string_view::npos ? at : at - from));
    if (at == std::u16string_view::npos) return parts;
    from = at + 1;
  }
}

// The id a user property declares: the text after the first ':' of its field "id", up to the
// next ':'.
std::u16string UserPropId(std::u16string_view value) {
  // For "x:1;id:color:red" the second field matches, its rest is "color:red" and the answer is
  // "color". Without a second colon the whole rest is the id.
  for (const std::u16string& field : Split(value, u';')) {
    const size_t colon = field.find(u':');
    if (colon == std::u16string::npos || !SAMEEFFECTID(field.substr(0, colon), u"id")) continue;
    const std::u16string rest = field.substr(colon + 1);
    return rest.substr(0, rest.find(u':'));
  }
  return {};
}

// The numbers k of the items "prop" + k in 1 .. limit, ascending: walking the items instead of
// counting to a "userprops" that may be huge.
std::vector<int32_t> UserPropNumbers(const TIniList* list, int32_t limit) {
  std::vector<int32_t> numbers;
  for (const TIniItem* item : list->Items) {
    if (!item->ISIDENT()) continue;
    const std::u16string name = GETNAME(item);
    // "prop" plus one to ten digits: enough for the largest int32_t, and short enough that k
    // cannot overflow its 64 bits.
    if (name.size() < 5 || name.size() > 14 || !SAMEEFFECTID(name.substr(0, 4), u"prop")) continue;
    int64_t k = 0;
    bool digits = true;
    for (size_t c = 4; c < name.size() && digits; ++c) {
      digits = name[c] >= u'0' && name[c] <= u'9';
      k = k * 10 + (name[c] - u'0');
    }
    if (digits && k >= 1 && k <= limit) numbers.push_back(static_cast<int32_t>(k));
  }
  std::sort(numbers.begin(), numbers.end());
  // "prop7" and "prop07" both give 7, so repeated numbers are dropped.
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  return numbers;
}

}  // namespace

bool SAMEEFFECTID(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && WIDELOWERCASE(a) == WIDELOWERCASE(b);
}

// "11" is checked, "00" and the empty text are unchecked, and "10" or "01" is mixed. A character
// other than "1" counts as not set.
TCheckBoxState GETFIELDSTATE(std::u16string_view flags) {
  if (flags.empty() || flags[0] != u'1') {
    for (char16_t c : flags.substr(flags.empty() ? 0 : 1))
      if (c == u'1') return cbMixed;
    return cbUnchecked;
  }
  for (char16_t c : flags.substr(1))
    if (c != u'1') return cbMixed;
  return cbChecked;
}

// ---- TEffectProp

TEffectProp::TEffectProp(TIniList* data, TTESEffectManager* manager)
    : Manager(manager), Data(data) {
  // The record keeps its own reference to the data, so it can outlive the caller's; DISPOSE gives
  // it back.
  sp::_ADDREF(Data);
}

void TEffectProp::DISPOSE() {
  FreeAndNil(Data);
  TRefObject::DISPOSE();
}

bool TEffectProp::ISSLIDERECORD() {
  // The answer is worked out once and kept in SlideKind, so a later change of the record's text is
  // not noticed.
  if (SlideKind < 0) SlideKind = Data->Data.COMPARESTRINGFOLDCASE(u"AnEffect", 1, 8) == 0;
  return SlideKind == 1;
}

// The catalogue record that answers for this one: itself for a catalogue record, the one named by
// "ref" for a slide's record. Callers must expect nil when the id leads nowhere.
TEffectProp* TEffectProp::Definition() {
  if (!ISSLIDERECORD()) return this;
  // A catalogue child written like a slide's record defines nothing: following it could lead
  // back to the record itself.
  TEffectProp* definition = Manager->FINDEFFECT(GETEFFID());
  return definition && !definition->ISSLIDERECORD() ? definition : nullptr;
}

// A slide's record gives the id it refers to as written, a catalogue record its own id in lower
// case; compare the result with SAMEEFFECTID unless the record is known to be from the catalogue.
std::u16string TEffectProp::GETEFFID() {
  if (ISSLIDERECORD()) return GETVALUE(Data->FINDIDENT(u"ref"));
  return WIDELOWERCASE(Data->Id.TOSTRING(0, INT32_MAX));
}

std::u16string TEffectProp::GETEFFTYPE() {
  if (!ISSLIDERECORD()) return Data->Data.TOSTRING(0, INT32_MAX);
  TEffectProp* definition = Definition();
  return definition ? definition->GETEFFTYPE() : std::u16string();
}

int32_t TEffectProp::GETSTDEFFECTNUM() {
  if (!ISSLIDERECORD()) return TOINT(Data->FINDIDENT(u"stdidx"), -1);
  const std::u16string id = GETEFFID();
  // The catalogue is searched directly rather than through Definition, because a virtual record
  // carries no "stdidx". An undefined "quick" therefore gets 3 from kBuiltInNumbers.
  const int32_t index = Manager->INDEXOFEFFECT(id);
  TEffectProp* defined = index >= 0 ? Manager->GETEFFECT(index) : nullptr;
  if (defined && !defined->ISSLIDERECORD()) return defined->GETSTDEFFECTNUM();
  const int32_t builtIn = BuiltInIndex(id);
  return builtIn >= 0 ? kBuiltInNumbers[static_cast<size_t>(builtIn)] : kOtherIdNumber;
}

// A slide's record is searched first, then its definition. The catalogue object itself is asked
// only when there is no definition, so an item the definition lacks is not looked for there.
const TIniItem* TEffectProp::FINDPROPITEM(std::u16string_view name) {
  if (!ISSLIDERECORD()) {
    // The catalogue record "defowntime" has no time of its own here: it shows the catalogue's
    // general time.
    if (SAMEEFFECTID(name, u"time") && GETEFFID() == u"defowntime")
      return Manager->EFFECTSINI()->FINDIDENT(u"time");
    return Data->FINDIDENT(name);
  }
  // A caption written in a slide's record is ignored, since the name belongs to the definition.
  if (SAMEEFFECTID(name, u"caption")) {
    TEffectProp* definition = Definition();
    return definition ? definition->FINDPROPITEM(name) : nullptr;
  }
  if (const TIniItem* own = Data->FINDIDENT(name)) return own;
  if (TEffectProp* definition = Definition()) return definition->FINDPROPITEM(name);
  return Manager->EFFECTSINI()->FINDIDENT(name);
}

std::u16string TEffectProp::GETPROPVALUE(std::u16string_view name) {
  return GETVALUE(FINDPROPITEM(name));
}

TIniItem* TEffectProp::FINDPROPIDENT(std::u16string_view name, bool create) {
  // With create set, a missing item is added to this record's own data; definitions are not
  // consulted either way.
  return create ? Data->GETIDENT(name) : Data->FINDIDENT(name);
}

int32_t TEffectProp::GETTIME() {
  const TIniItem* own = Data->FINDIDENT(u"time");
  if (!ISSLIDERECORD()) return own ? TOINT(own, 0) : Manager->GETTIME();
  const std::u16string id = GETEFFID();
  // The default transition lasts the general time only if at least one catalogue effect is fully
  // or partly checked; otherwise the slide changes at once.
  if (SAMEEFFECTID(id, u"default")) return Manager->HASRANDOMEFFECTS() ? Manager->GETTIME() : 0;
  if (SAMEEFFECTID(id, u"quick")) return 0;
  if (SAMEEFFECTID(id, u"defowntime")) {
    if (!Manager->HASRANDOMEFFECTS()) return 0;
    if (own) return TOINT(own, 0);
    Data->SETSTRING(u"time", Manager->GETEFFECTTIME());
    return 0;
  }
  return TOINT(own, 0);
}

TCheckBoxState TEffectProp::GETCHECKED() {
  // "key" names the properties that hold flag strings. With "action,direction" and the values "11"
  // and "010" the states are checked and mixed, so the whole is mixed. Without "key" the single
  // property "checked" decides, and only the exact text "1" counts.
  const std::u16string keys = GETPROPVALUE(u"key");
  if (keys.empty()) return GETPROPVALUE(u"checked") == u"1" ? cbChecked : cbUnchecked;
  bool allChecked = true;
  bool allUnchecked = true;
  for (const std::u16string& key : Split(keys, u',')) {
    const TCheckBoxState state = GETFIELDSTATE(GETPROPVALUE(key));
    allChecked = allChecked && state == cbChecked;
    allUnchecked = allUnchecked && state == cbUnchecked;
  }
  return allChecked ? cbChecked : allUnchecked ? cbUnchecked : cbMixed;
}

bool TEffectProp::ISCUSTOM() { return SAMEEFFECTID(GETEFFTYPE(), u"custom"); }

// The names of the flag strings that together select a resource section. An empty result from a
// custom definition means it has one section, which is also what the value "checked" stands for.
std::vector<std::u16string> TEffectProp::GETSECTIONKEYS() {
  if (ISSLIDERECORD()) {
    TEffectProp* definition = Definition();
    return definition ? definition->GETSECTIONKEYS() : std::vector<std::u16string>();
  }
  if (!ISCUSTOM()) return {};
  const TIniItem* field = Data->FINDIDENT(u"sectionfield");
  if (!field) return {};
  const std::u16string value = GETVALUE(field);
  if (SAMEEFFECTID(value, u"checked")) return {};
  return Split(value, u',');
}

int32_t TEffectProp::GETSECTIONSCOUNT() {
  if (ISSLIDERECORD()) {
    TEffectProp* definition = Definition();
    return definition ? definition->GETSECTIONSCOUNT() : 0;
  }
  if (!ISCUSTOM()) return 0;
  // Flag strings come from the project text: the product is taken wide and bounded.
  int64_t count = 1;
  // Each key contributes the length of its flag string, set or not: lengths 2 and 4 give 8
  // combinations. No keys give 1, and an empty or absent string counts as 1.
  for (const std::u16string& key : GETSECTIONKEYS()) {
    const int64_t length = static_cast<int64_t>(GETVALUE(Data->FINDIDENT(key)).size());
    count *= std::max<int64_t>(length, 1);
    // Checking after every factor keeps the product from overflowing; a definition beyond the
    // limit is treated as having no sections.
    if (count > MAXEFFECTSECTIONS) return 0;
  }
  return static_cast<int32_t>(count);
}

bool TEffectProp::BitSetByKeys(int32_t j, const std::vector<std::u16string>& keys) {
  bool set = true;
  int64_t r = j;
  // j is read as a number whose digits have the flag strings' lengths as bases, the last key
  // changing fastest. With lengths 2 and 4, j = 5 gives 5 % 4 = 1 for the last key and 5 / 4 = 1
  // for the first, so character 1 of both must be "1". GETSECTIONREF uses the same order and must
  // keep it.
  for (size_t k = keys.size(); k-- > 0;) {
    const TIniItem* item = Data->FINDIDENT(keys[k]);
    if (!item) {
      set = r == 0;
      continue;
    }
    const std::u16string flags = GETVALUE(item);
    // An empty flag string selects nothing.
    if (flags.empty()) return false;
    const auto length = static_cast<int64_t>(flags.size());
    const int64_t d = r % length;
    r /= length;
    set = set && flags[static_cast<size_t>(d)] == u'1';
  }
  return set;
}

bool TEffectProp::ISBITSETCHECKED(int32_t j) {
  const bool slide = ISSLIDERECORD();
  TEffectProp* definition = Definition();
  if (!definition || !definition->ISCUSTOM()) return false;
  if (j < 0 || j >= definition->GETSECTIONSCOUNT()) return false;
  const std::vector<std::u16string> keys = definition->GETSECTIONKEYS();
  // With a single section there is no flag to test: a slide that refers to the effect has chosen
  // it already, while a catalogue record must be at least partly checked.
  if (keys.empty()) return slide || GETCHECKED() != cbUnchecked;
  // The flags come from the definition, so flag strings in the slide's own record do not change
  // which combinations are allowed.
  return definition->BitSetByKeys(j, keys);
}

TIniItem* TEffectProp::GETSECTIONREF(int32_t j) {
  if (ISSLIDERECORD()) {
    TEffectProp* definition = Definition();
    return definition ? definition->GETSECTIONREF(j) : nullptr;
  }
  const std::vector<std::u16string> keys = GETSECTIONKEYS();
  // A definition without keys has only combination 0, held in "slide_1". If that item is missing
  // it is created with the effect's own id as its value, so this lookup can write to the
  // catalogue.
  if (keys.empty() || keys[0].empty()) {
    if (j != 0) return nullptr;
    TIniItem* ref = Data->FINDIDENT(u"slide_1");
    if (!ref) {
      ref = Data->GETIDENT(u"slide_1");
      SETVALUE(ref, GETEFFID());
    }
    return ref;
  }
  if (j < 0) return nullptr;
  std::vector<std::u16string> parts(keys.size());
  int64_t r = j;
  for (size_t k = keys.size(); k-- > 0;) {
    const TIniItem* item = Data->FINDIDENT(keys[k]);
    if (!item) return nullptr;
    const auto length = static_cast<int64_t>(GETVALUE(item).size());
    // An empty flag string names no combination.
    if (length == 0) return nullptr;
    // Each key becomes a string of zeros with a single "1" at its digit. For lengths 2 and 4, j =
    // 5 gives "01" and "0100", and the item looked up is "slide_01_0100".
    std::u16string part(static_cast<size_t>(length), u'0');
    part[static_cast<size_t>(r % length)] = u'1';
    r /= length;
    parts[k] = std::move(part);
  }
  std::u16string name = u"slide_";
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) name += u'_';
    name += parts[k];
  }
  return Data->FINDIDENT(name);
}

TIniSection* TEffectProp::GETRESOURCE(int32_t j, bool create) {
  const TIniItem* ref = GETSECTIONREF(j);
  return ref ? GETRESOURCEEX(GETVALUE(ref), create) : nullptr;
}

TIniSection* TEffectProp::GETRESOURCEEX(std::u16string_view name, bool create) {
  // The reference's value is only the tail of the section's name: "abc" leads to the project
  // section "effect_abc".
  const std::u16string section = u"effect_" + std::u16string(name);
  TIniFile* project = Manager->SOURCE();
  return create ? project->GETSECTION(section) : project->FINDSECTION(section);
}

TIniSection* TEffectProp::GETEFFECTSECTION(int32_t j) {
  const TIniSection* resource = GETRESOURCE(j, false);
  if (!resource) return nullptr;
  // The project's section must stay as it is, so the additions go into a duplicate, which the
  // caller owns. User properties and background come from this record and its definition.
  auto* copy = static_cast<TIniSection*>(resource->DUP());
  UPDATEEFFECTPROPS(copy);
  UPDATECUSTOMIZE(copy);
  return copy;
}

void TEffectProp::UPDATEEFFECTPROPS(TIniSection* section) {
  TIniObject* root = section->FINDOBJECTEX(u"Root", u"Container");
  if (!root) root = TIniObject::CREATE(section, u"Root", u"Container");
  // The user properties are declared by the catalogue record; a slide may override their values.
  TEffectProp* definition = Definition();
  if (!definition) return;
  const TIniList* declared = definition->Data;
  // The properties that select the section have done their work once the section is chosen, so
  // they are left out of the copy below.
  const std::vector<std::u16string> sectionIds =
      Split(GETVALUE(declared->FINDIDENT(u"sectionfield")), u',');
  const int32_t count = TOINT(declared->FINDIDENT(u"userprops"), 0);
  // "userprops" only bounds the numbers; gaps in the numbering are allowed, and an item numbered
  // above it is ignored.
  for (int32_t k : UserPropNumbers(declared, count)) {
    const std::u16string value = GETVALUE(declared->FINDIDENTNUM(u"prop", k));
    if (value.empty()) continue;
    const std::u16string id = UserPropId(value);
    const bool selectsSection =
        std::any_of(sectionIds.begin(), sectionIds.end(),
                    [&](const std::u16string& s) { return SAMEEFFECTID(s, id); });
    if (selectsSection) continue;
    // The declaration is copied under its number, then the value under its id. The value is looked
    // up through this record, so a slide's setting wins over the definition's.
    root->SETSTRING(u"prop" + Decimal(k), value);
    // A property without an id has no value item to carry.
    if (!id.empty()) root->SETSTRING(id, GETPROPVALUE(id));
  }
}

void TEffectProp::UPDATECUSTOMIZE(TIniSection* section) {
  if (ISSLIDERECORD()) {
    // The background is described by the definition alone; the slide's record has no say in it.
    if (TEffectProp* definition = Definition()) definition->UPDATECUSTOMIZE(section);
    return;
  }
  auto own = [this](std::u16string_view name, std::u16string_view otherwise) {
    const TIniItem* item = Data->FINDIDENT(name);
    return item ? GETVALUE(item) : std::u16string(otherwise);
  };
  const int32_t style = TOINT(Data->FINDIDENT(u"bstyle"), 0);
  // Written before the switch because style 4 replaces it with a value of its own.
  section->SETSTRING(u"CustomEffBg", u"0");
  switch (style) {
    case 1:
      section->SETSTRING(u"bstyle", u"1");
      section->SETSTRING(u"bcolor", own(u"bcolor", u"0"));
      break;
    case 2:
      section->SETSTRING(u"bstyle", u"2");
      // Unlike the other background items this one has no default, so it is copied only when the
      // record has it.
      if (Data->FINDIDENT(u"bfn")) section->SETSTRING(u"bfn", own(u"bfn", u""));
      section->SETSTRING(u"bsize", own(u"bsize", u"100"));
      break;
    case 3:
      section->SETSTRING(u"bstyle", u"3");
      section->SETSTRING(u"bcolor1", own(u"bcolor1", u"16711680"));
      section->SETSTRING(u"bcolor2", own(u"bcolor2", u"0"));
      section->SETSTRING(u"bcolorStyle", own(u"bcolorStyle", u"1"));
      break;
    case 4:
      section->SETSTRING(u"bstyle", u"4");
      section->SETSTRING(u"CustomEffBg", own(u"CustomEffBg", u"3"));
      break;
    default:
      break;
  }
  section->SETSTRING(u"TransparentBg", own(u"TransparentBg", u"0"));
  section->SETSTRING(u"CoverMode", u"1");
  // The size the manager works with replaces whatever the resource section had stored.
  section->SETSTRING(u"opt_scr_width", Decimal(Manager->GETWIDTH()));
  section->SETSTRING(u"opt_scr_height", Decimal(Manager->GETHEIGHT()));
}

// ---- TTESEffectManager

TTESEffectManager::TTESEffectManager(TIniFile* project, int32_t width, int32_t height)
    : Project(project) {
  // Without a project the manager works on an empty one of its own, so the other methods need no
  // nil check; OwnsProject makes DISPOSE free just that one.
  if (!SP_ASSERT(project != nullptr, "There is no IniFile for EffectRuller")) {
    Project = new TIniFile;
    OwnsProject = true;
  }
  // A size that is not positive means "take it from the project", with 1920 by 1080 if the project
  // names none.
  Width = width > 0 ? width : Project->READINTEGER(u"Main", u"opt_scr_width", 1920);
  Height = height > 0 ? height : Project->READINTEGER(u"Main", u"opt_scr_height", 1080);
  Records = new TList;
  SlideRecords = new TList;
}

void TTESEffectManager::DISPOSE() {
  // The cached records go first, while the lists that hold them still exist, and an owned project
  // goes last.
  CLEARCACHE();
  FreeAndNil(Records);
  FreeAndNil(SlideRecords);
  if (OwnsProject) FreeAndNil(Project);
  TRefObject::DISPOSE();
}

// Drops the manager's cached records and the remembered answer of HASRANDOMEFFECTS. A record
// pointer obtained earlier must not be used afterwards unless the caller holds a reference of its
// own.
void TTESEffectManager::CLEARCACHE() {
  if (Records) Records->CLEARANDFREEITEMS();
  if (SlideRecords) SlideRecords->CLEARANDFREEITEMS();
  for (TEffectProp*& record : BuiltIns) FreeAndNil(record);
  RandomEffects = -1;
}

int32_t TTESEffectManager::GETSLIDESCOUNT() { return READSLIDESCOUNT(Project); }

TEffectProp* TTESEffectManager::CREATEEFFECTPROP(TIniList* data, TTESEffectManager* manager) {
  return new TEffectProp(data, manager);
}

TIniObject* TTESEffectManager::EFFECTSINI() {
  TIniSection* main = Project->GETSECTION(u"Main");
  TIniObject* catalogue = main->FINDOBJECTEX(u"TheEffect", u"AnEffect");
  // Reading can therefore change the project: the first call on one without a catalogue creates
  // it, with a general time of 2000. Callers may rely on the result not being nil.
  if (!catalogue) {
    catalogue = TIniObject::CREATE(main, u"TheEffect", u"AnEffect");
    catalogue->SETSTRING(u"time", u"2000");
  }
  return catalogue;
}

std::u16string TTESEffectManager::GETEFFECTTIME() {
  return GETVALUE(EFFECTSINI()->FINDIDENT(u"time"));
}

int32_t TTESEffectManager::GETTIME() { return TOINT(EFFECTSINI()->FINDIDENT(u"time"), 0); }

// Positions in kBuiltInIds of the ids the catalogue does not define, in list order. GETCOUNTEX and
// GETEFFECT both number the virtual records after it, so their indexes agree.
std::vector<int32_t> TTESEffectManager::MissingBuiltIns() {
  std::vector<int32_t> missing;
  if (!VirtualEnabled) return missing;
  for (size_t b = 0; b < kBuiltInIds.size(); ++b)
    if (INDEXOFEFFECT(kBuiltInIds[b]) < 0) missing.push_back(static_cast<int32_t>(b));
  return missing;
}

int32_t TTESEffectManager::GETCOUNTEX(bool withBuiltIns) {
  const TIniObject* catalogue = EFFECTSINI();
  const int32_t own = catalogue->Objects ? catalogue->Objects->Count() : 0;
  return own + (withBuiltIns ? static_cast<int32_t>(MissingBuiltIns().size()) : 0);
}

TEffectProp* TTESEffectManager::GETEFFECT(int32_t index) {
  const TIniObject* catalogue = EFFECTSINI();
  const int32_t own = catalogue->Objects ? catalogue->Objects->Count() : 0;
  if (index >= 0 && index < own) {
    TIniList* data = catalogue->Objects->Items[static_cast<size_t>(index)];
    auto* record = static_cast<TEffectProp*>(Records->GETITEMS(index));
    // A catalogue changed behind the cache gets a fresh record.
    if (!record || record->Data != data) {
      Free(record);
      record = CREATEEFFECTPROP(data, this);
      Records->PUT(index, record);
    }
    return record;
  }
  // Indexes past the catalogue's own records go to the missing built-ins. With 5 own records, one
  // of them "quick", index 5 is "default", 6 is "defowntime" and 7 gives nil.
  const std::vector<int32_t> missing = MissingBuiltIns();
  const int64_t k = static_cast<int64_t>(index) - own;
  if (index < 0 || k >= static_cast<int64_t>(missing.size())) return nullptr;
  return GETVIRTUALEFFECT(kBuiltInIds[static_cast<size_t>(missing[static_cast<size_t>(k)])]);
}

int32_t TTESEffectManager::INDEXOFEFFECT(std::u16string_view id) {
  const TIniObject* found = EFFECTSINI()->FINDOBJECT(id);
  return found ? found->ObjectIndex : -1;
}

TEffectProp* TTESEffectManager::FINDEFFECT(std::u16string_view id) {
  const int32_t index = INDEXOFEFFECT(id);
  // A catalogue record takes precedence over the virtual one of the same id, so a project can
  // redefine a built-in.
  if (index >= 0) return GETEFFECT(index);
  return VirtualEnabled ? GETVIRTUALEFFECT(id) : nullptr;
}

TEffectProp* TTESEffectManager::GETVIRTUALEFFECT(std::u16string_view id) {
  const int32_t b = BuiltInIndex(id);
  if (b < 0) return nullptr;
  TEffectProp*& record = BuiltIns[b];
  if (!record) {
    const std::u16string_view name = kBuiltInIds[static_cast<size_t>(b)];
    // The object belongs to no section, so nothing of it reaches the project. The TRef gives up
    // its reference at the end of the block, and the record's own keeps the object alive.
    TRef<TIniObject> object(TIniObject::CREATE(nullptr, name, u""));
    object->SETSTRING(u"caption", name);
    object->SETSTRING(u"group", u"GroupFromProjectOptions");
    object->SETSTRING(u"islocal", u"1");
    record = CREATEEFFECTPROP(object.get(), this);
  }
  return record;
}

TEffectProp* TTESEffectManager::ALLOCSLIDEEFFECT(int32_t slide) {
  // The returned record is new on every call and belongs to the caller; GETSLIDEEFFECT puts it in
  // its cache.
  TIniSection* section = GETSLIDESECTION(Project, slide);
  TIniObject* object = section ? section->FINDOBJECTEX(u"TheEffect", u"AnEffect") : nullptr;
  if (object) return CREATEEFFECTPROP(object, this);
  // A slide without a section of its own gets a stand-alone record rather than a new section
  // that would make the show grow a slide.
  object = TIniObject::CREATE(section, u"TheEffect", u"AnEffect");
  object->SETSTRING(u"ref", u"default");
  TEffectProp* record = CREATEEFFECTPROP(object, this);
  // With no section to own the object, the creator's reference is released here; the record took
  // its own in its constructor.
  if (!section) Free(object);
  return record;
}

TEffectProp* TTESEffectManager::GETSLIDEEFFECT(int32_t slide) {
  // Checked before the cache is touched, so a slide number outside the show gives nil and leaves
  // no entry behind.
  if (slide < 0 || slide >= GETSLIDESCOUNT()) return nullptr;
  auto* record = static_cast<TEffectProp*>(SlideRecords->GETITEMS(slide));
  if (!record) {
    record = ALLOCSLIDEEFFECT(slide);
    SlideRecords->PUT(slide, record);
  }
  return record;
}

int32_t TTESEffectManager::GETEFFECTTIMEEX(int32_t slide) {
  TEffectProp* record = GETSLIDEEFFECT(slide);
  return record ? record->GETTIME() : 0;
}

bool TTESEffectManager::HASRANDOMEFFECTS() {
  if (RandomEffects < 0) {
    // Must be 0 before the loop, whose condition stops at any other value; the initial -1 would
    // keep it from running.
    RandomEffects = 0;
    // Virtual built-ins are not counted. A mixed state is enough, and the answer is kept until
    // CLEARCACHE, so a changed check mark shows only after that.
    const int32_t own = GETCOUNTEX(false);
    for (int32_t i = 0; i < own && !RandomEffects; ++i)
      RandomEffects = GETEFFECT(i)->GETCHECKED() != cbUnchecked;
  }
  return RandomEffects == 1;
}

}  // namespace sp
