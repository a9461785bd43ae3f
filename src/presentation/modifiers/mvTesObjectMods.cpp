/*
 * Turns the formula text of a project block into calculator commands and runs them to replace an
 * animated number. INIT parses the text and resolves each name through FINDFUNC, which tries
 * built-ins, time names, the block's own keys and then the owner's callback. EXECINT only replays
 * the compiled commands, so INIT has to come first. Modifiers sharing a slot are chained newest
 * first, and RUNMODCHAIN walks them from the oldest so that the newest result stays. A slot table
 * keeps its array and its range of used slots in step.
 */
#include "presentation/modifiers/mvTesObjectMods.h"

#include <algorithm>

#include "base/core/MVLOCAL.h"
#include "base/text/mvByteStringLists.h"
#include "presentation/curves/mvCalcSplines.h"

namespace sp {

namespace {

// The result borrows the bytes of text, so it must not be kept longer than text itself.
std::string_view CharsOf(const TByteString& text, int32_t start, int32_t length) {
  const std::span<const uint8_t> bytes = text.VIEW(start, length);
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

bool IsLetterT(uint8_t c) { return c == 'T' || c == 't'; }

// The position found in this table is stored as TFilterParamInfo::Type, so its order has to agree
// with the FILTERPARAM_ constants.
const std::u16string_view paramTypeNames[] = {u"String", u"Int", u"Float", u"Color", u"Combo"};

std::u16string Localised(const std::u16string& key) {
  return LANG(u"Objects", u"filter_" + key, key);
}

}  // namespace

// --- ranges and slot tables ---

bool INBYTERANGE(int32_t i, TByteRange range) { return range.First <= i && i < range.Last; }

// The result covers the gap between the two ranges as well: {3, 5} widened by {8, 9} becomes {3,
// 9}, so a slot inside a range may still hold nil.
void UNIONRANGE(TByteRange& a, TByteRange b) {
  if (a.First >= a.Last) {
    a = b;
    return;
  }
  // Without this test a null range (0, 0) would pull First down to 0.
  if (b.First >= b.Last) return;
  a.First = std::min(a.First, b.First);
  a.Last = std::max(a.Last, b.Last);
}

void EXPANDRANGEBYLIST(TByteRange& range, const TModList& list) {
  if (!list.Items.empty()) UNIONRANGE(range, list.Range);
}

int32_t DOTPOS(const TByteString& text, int32_t start, int32_t length) {
  start = std::max(start, 0);
  length = text.GETSUBLEN(start, length);
  // Searching from the end splits off the last part only: in "Spin.T" the dot is found at 4.
  // Without a dot the end comes back, so a caller starting at 0 can use the result as the length
  // of the group name.
  for (int32_t i = start + length - 1; i >= start; --i)
    if (text.GETCHAR(i) == '.') return i;
  return start + length;
}

int32_t SELSTRING(const TByteString& text, int32_t start, int32_t length,
                  const std::u16string_view* strings, int32_t count) {
  for (int32_t i = 0; i < count; ++i)
    if (text.COMPARESUBSTRINGFOLDCASE(strings[i], 1, static_cast<int32_t>(strings[i].size()), start,
                                      length) == 0)
      return i;
  return -1;
}

int32_t SELSTRING(const TByteString& text, std::initializer_list<std::u16string_view> strings) {
  return SELSTRING(text, 0, text.GETLEN(), strings.begin(), static_cast<int32_t>(strings.size()));
}

bool MODLISTADD(TModList& list, int32_t slot, TTesObjectMod* mod) {
  // Slot 254 is the highest allowed, because the exclusive end, slot + 1, has to fit into the byte
  // of TByteRange. A nil modifier is refused as well.
  if (!SP_ASSERT(slot >= 0 && slot < 255, "MODLISTADD: slot out of range") || !mod) return false;
  if (static_cast<size_t>(slot) >= list.Items.size()) {
    // The array starts at four slots and doubles until the slot fits: slot 9 takes an empty table
    // through 4 and 8 to 16. New slots hold nil.
    size_t size = list.Items.empty() ? 4 : list.Items.size();
    while (size <= static_cast<size_t>(slot)) size *= 2;
    list.Items.resize(size, nullptr);
  }
  UNIONRANGE(list.Range, {static_cast<uint8_t>(slot), static_cast<uint8_t>(slot + 1)});
  list.Items[slot] = static_cast<TTesObjectMod*>(BINDTO(mod, list.Items[slot]));
  return true;
}

TTesObjectMod* MODLISTGET(const TModList& list, int32_t slot) {
  if (slot < 0 || static_cast<size_t>(slot) >= list.Items.size()) return nullptr;
  return list.Items[slot];
}

// Only slots inside Range are freed, which is enough because MODLISTADD widens the range for each
// slot it fills. The empty range (255, 0) gives no turn of the loop.
void MODLISTCLEAR(TModList& list) {
  for (int32_t i = list.Range.First; i < list.Range.Last; ++i)
    if (static_cast<size_t>(i) < list.Items.size()) Free(list.Items[i]);
  list.Items.clear();
  list.Range = EMPTYBYTERANGE;
}

void RUNMODCHAIN(TTesObjectMod* head, double& value) {
  if (!head) return;
  if (!head->Next) {
    if (!head->Disabled && !head->Failed) value = head->EXECINT();
    return;
  }
  // Chains are short: the oldest member is the last one.
  std::vector<TObjectFilter*> chain;
  // Next leads from the newest member to the oldest, so the chain is collected first and then run
  // backwards. Each result overwrites value; if the newest member is disabled or failed, the
  // result of the one before it remains.
  for (TObjectFilter* f = head; f; f = f->Next) chain.push_back(f);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    if (!(*it)->Disabled && !(*it)->Failed) value = (*it)->EXECINT();
}

void RUNMODCHAIN(TTesObjectMod* head, float& value) {
  double v = value;
  RUNMODCHAIN(head, v);
  value = static_cast<float>(v);
}

// --- the modifier ---

void TTesObjectMod::DISPOSE() {
  Cmds.CLEAR();
  TimeGetter.Reset();
  TObjectFilter::DISPOSE();
}

bool TTesObjectMod::INIT() {
  // What the last compile left is dropped first, so an early return leaves neither commands nor a
  // time getter behind. FINDFUNC sets TimeGetter again while the parser runs.
  TimeGetter.Reset();
  Cmds.CLEAR();
  const TByteString formula = GETDATA(Key(u"fn"));
  // DstName has to be read before parsing, because FINDFUNC resolves "T" and "value" through it.
  DstName = GETDATA(Key(u"dst"));
  if (formula.ISEMPTY() || DstName.ISEMPTY() || formula.GETLEN() > MAXMODFORMULA) return false;
  TExpressionParser parser;
  parser.Text = formula;
  const bool compiled = parser.PARSEEX(
      0, formula.GETLEN(), [this](const TByteString& text, int32_t start, int32_t length) {
        return FINDFUNC(text, start, length);
      });
  // The commands are taken over whatever the outcome; only the returned flag tells whether they
  // are complete.
  Cmds = std::move(parser.Cmds);
  return compiled;
}

double TTesObjectMod::EXECINT() {
  // The stack is a member reused from run to run. A value left from the previous run would make
  // Count differ from 1 and turn the result into 0.0.
  Stack.CLEAR();
  if (Cmds.EXEC(Stack) && Stack.Count == 1) return Stack.Top;
  return 0.0;
}

TRef<TCalcFunc> TTesObjectMod::GroupTime(const TByteString& text, int32_t start, int32_t length) {
  if (!OnGetParam) return {};
  TRef<TCalcFunc> getter = OnGetParam(text, start, length, true);
  // A formula that names several group times keeps the getter resolved last; a name that is not
  // found leaves the earlier one in place.
  if (getter) TimeGetter = getter;
  return getter;
}

// The order of the lookups is the order of precedence: a block key or field named like a built-in
// function is not reached.
TRef<TCalcFunc> TTesObjectMod::FINDFUNC(const TByteString& text, int32_t start, int32_t length) {
  if (TRef<TCalcFunc> builtIn = FINDMATHFUNCEX(text, start, length)) return builtIn;
  // With DstName "Spin.Angle", "T" asks for the time of "Spin", while "Move.T" passes the first
  // four characters, "Move". Other names that merely end in "t", such as "Height", fall through to
  // the lookups below.
  if (length > 0 && IsLetterT(text.GETCHAR(start + length - 1))) {
    // "T" is the time of the modifier's own group, "Group.T" that of another group.
    if (length == 1) return GroupTime(DstName, 0, DOTPOS(DstName, 0, DstName.GETLEN()));
    if (length >= 3 && text.GETCHAR(start + length - 2) == '.')
      return GroupTime(text, start, length - 2);
  }
  if (text.COMPARESUBSTRINGFOLDCASE(u"value", 1, 5, start, length) == 0)
    return OnGetParam ? OnGetParam(DstName, 0, DstName.GETLEN(), false) : TRef<TCalcFunc>();
  // A parameter of the block, frozen: changing it changes "$rev" and compiles again.
  if (TIniItem* key = Src ? Src->FINDIDENTEX(text, start, length) : nullptr) {
    const TByteString& data = key->Data;
    return ALLOCCONST(CharsOf(text, start, length), data.TOFLOATDEF(0, 0, data.GETLEN()));
  }
  // Only names that nothing above has claimed get here, so a key of the block hides a field of the
  // owner with the same name.
  return OnGetParam ? OnGetParam(text, start, length, false) : TRef<TCalcFunc>();
}

void TTesObjectMod::INITPARAMS() {
  if (ParamsRead) return;
  ParamsRead = true;
  ParamsInfo.clear();
  if (!Src) return;
  // The count comes from the text: no more declarations can exist than the block has keys.
  const int32_t count = std::min(TOINT(Key(u"pcount"), 0), Src->IdentCount);
  // The number given with each field is its index in the parsed list, which the reads of fields[0]
  // to fields[3] below rely on.
  TPListParser parser;
  parser.ADDFIELD(u"name", 0);
  parser.ADDFIELD(u"id", 1);
  parser.ADDFIELD(u"type", 2);
  parser.ADDFIELD(u"range", 3);
  for (int32_t i = 0; i < count; ++i) {
    TByteStringList fields;
    if (parser.PARSE(fields, GETDATA(Src->FINDIDENTNUM(u"pinfo", i)), ':', ';') < 0) continue;
    const TByteString& typeName = fields[2];
    const int32_t type = SELSTRING(typeName, 0, typeName.GETLEN(), paramTypeNames,
                                   static_cast<int32_t>(std::size(paramTypeNames)));
    // A declaration of unknown type is left out, so ParamsInfo may be shorter than "pcount" says;
    // ParamsCount is therefore taken from the finished list.
    if (type < 0) continue;
    TFilterParamInfo info;
    info.Type = static_cast<uint8_t>(type);
    info.Caption = fields[0].TOSTRING(0, fields[0].GETLEN());
    info.Name = fields[1];
    if (type == FILTERPARAM_INT || type == FILTERPARAM_FLOAT) {
      // The range is read as minimum, maximum, default: "0,10,5" gives 0, 10 and 5. Missing parts
      // become 0, 100 and 0.
      const TCommaList range = COMMALIST(fields[3], ',');
      info.Min = range.TOFLOAT(0, 0);
      info.Max = range.TOFLOAT(1, 100);
      info.Default = range.TOFLOAT(2, 0);
    }
    ParamsInfo.push_back(std::move(info));
  }
  ParamsCount = static_cast<int32_t>(ParamsInfo.size());
}

int32_t TTesObjectMod::GETPARAMSCOUNT() {
  INITPARAMS();
  return ParamsCount;
}

std::vector<TFilterParamInfo> TTesObjectMod::GETPARAMSINFO() {
  INITPARAMS();
  return ParamsInfo;
}

int32_t TTesObjectMod::SETPARAM(int32_t index, std::u16string_view text) {
  const int32_t changes = TObjectFilter::SETPARAM(index, text);
  // Zero and negative answers of the base pass through unchanged, and the preset is then kept.
  if (changes <= 0) return changes;
  Free(Key(u"Preset"));
  return changes + 1;
}

std::u16string TTesObjectMod::GETCAPTION() {
  // For "Spin.T" the dot is at 4 and the length is 6, so dot + 2 matches and this is a time
  // modifier. Without a dot DOTPOS gives the length itself, which cannot match.
  const int32_t dot = DOTPOS(DstName, 0, DstName.GETLEN());
  const bool timeModifier =
      dot + 2 == DstName.GETLEN() && IsLetterT(DstName.GETCHAR(DstName.GETLEN() - 1));
  const std::u16string caption = Localised(Caption);
  if (!timeModifier) {
    // "Spin.Angle" is shown by its last part, "Angle"; a name without a dot is shown whole.
    const int32_t from = dot < DstName.GETLEN() ? dot + 1 : 0;
    return Localised(DstName.TOSTRING(from, DstName.GETLEN() - from)) + u": " + caption;
  }
  std::u16string preset = GETVALUE(Key(u"Preset"));
  // A preset written as text#key shows the translation of key, text by default.
  const size_t hash = preset.find(u'#');
  if (hash != std::u16string::npos)
    preset = LANG(u"Objects", preset.substr(hash + 1), preset.substr(0, hash));
  return caption + u": " + preset;
}

namespace mvTesObjectMods {

void InitUnit() { ADDQSPLINETOMATH("QSplineGraph"); }

void DoneUnit() {}

}  // namespace mvTesObjectMods

}  // namespace sp
