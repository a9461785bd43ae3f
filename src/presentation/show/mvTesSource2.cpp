/*
 * Turns the parsed project text into a table of slide times and a supply of transitions. The
 * constructor works in a fixed order: options and slide count first, then the pool of effects,
 * then the times, which need the count and the end action. Time queries are answered from that
 * table, later passes by adding whole multiples of Duration. A transition request starts from the
 * slide's record and goes either to the reader for its kind or to the pool, whose counter and
 * parity flag advance with each draw unless FixedChoice is set.
 */
#include "presentation/show/mvTesSource2.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/core/wpCommandLine.h"
#include "base/files/WPFILEUTILS.h"
#include "base/math/RunTimeRandom.h"
#include "base/text/wpStringUtils.h"
#include "base/threads/QuitRequest.h"
#include "presentation/effects/SlideEffectReaders.h"
#include "presentation/show/PresentationPaths.h"
#include "presentation/show/ProjectClips.h"
#include "presentation/show/mvTesSlideRandom.h"

namespace sp {

namespace {

// The standard numbers of the catalogue's records (READEFFECT).
constexpr int32_t kStdDefault = 0;
constexpr int32_t kStdDefOwnTime = 1;
constexpr int32_t kStdDissolve = 2;
constexpr int32_t kStdQuick = 3;
constexpr int32_t kStdLastBuiltIn = 13;

// Steps to the next variant, and from the last back to 0, so the result stays below count: of 4
// variants, 1 gives 2 and 3 gives 0.
int32_t WrapVariant(int32_t v, int32_t count) { return v + 1 == count ? 0 : v + 1; }

}  // namespace

// ---- Construction

TTesSource::TTesSource(TFileAccessor* accessor, TIniFile* ini, bool ownsIni)
    : Ini(ini), OwnsIni(ownsIni), Accessor(accessor) {
  SP_ASSERT(accessor != nullptr && ini != nullptr, "TTesSource.Create - Accessor or Ini is nil");
  if (!Ini) {
    Ini = new TIniFile;
    OwnsIni = true;
  }
  EffectManager = new TTESEffectManager(Ini, Ini->READINTEGER(u"Main", u"opt_scr_width", 1920),
                                        Ini->READINTEGER(u"Main", u"opt_scr_height", 1080));
  // Runs ahead of ReadOptions, which reads opt_repeat from the same section: in a screen saver the
  // forced value has to be in place by then.
  WriteScreenSaverKeys();
  MainSection = Ini->FINDSECTION(u"Main");
  TimesSection = Ini->FINDSECTION(u"Times");
  ReadOptions();
  RandomEffects = new TList;
  READGLOBALEFF();
  PRELOADTIMES();
  GiveEverySlideItsRoot();
}

void TTesSource::GiveEverySlideItsRoot() {
  // A slide loads from its root object, made when missing; made here, before the threads share
  // the project, the loader never adds to a section that the engine's music reader is reading.
  const int32_t count = READSLIDESCOUNT(Ini);
  for (int32_t i = 0; i < count; ++i) {
    POLLQUITREQUEST();
    GETROOTOBJECTINSLIDESECTION(GETSLIDESECTION(Ini, i));
  }
}

void TTesSource::DISPOSE() {
  // The effects are freed before the list that holds them, and the effect manager, which was built
  // on Ini, before Ini itself.
  if (RandomEffects) RandomEffects->CLEARANDFREEITEMS();
  FreeAndNil(RandomEffects);
  FreeAndNil(EffectManager);
  if (OwnsIni) FreeAndNil(Ini);
  if (OwnsAccessor) FreeAndNil(Accessor);
  TRefObject::DISPOSE();
}

void TTesSource::WriteScreenSaverKeys() {
  IsScreenSaver = WIDELOWERCASE(EXTRACTFILEEXT(PROGRAMFILE())) == u".scr";
  TIniSection* main = Ini->GETSECTION(u"Main");
  if (!IsScreenSaver) {
    main->SETSTRING(u"opt_ssaver", u"0");
    return;
  }
  main->SETSTRING(u"opt_ssaver", u"1");
  main->SETSTRING(u"opt_fcp", u"0");
  main->SETSTRING(u"opt_hidecursor", u"1");
  main->SETSTRING(u"opt_scr_full", u"1");
  main->SETSTRING(u"opt_repeat", u"repeat");
}

void TTesSource::ReadOptions() {
  const TIniSection* main = MainSection;
  auto item = [main](std::u16string_view name) { return main ? main->FINDIDENT(name) : nullptr; };
  PauseWhenInactive = TOBOOL(item(u"opt_pausewheninactive"), true);
  // The order of the words must match the values of TShowEndAction, because the position found is
  // cast to it.
  EndAction = static_cast<uint8_t>(
      SELECT(item(u"opt_repeat"), {u"repeat", u"close", u"stop"}, true, eaRepeat));
  HiderColor = INTTOFCOLOR(static_cast<uint32_t>(TOINT(item(u"opt_scr_hidercolor"), 0)));
  UnsharpAmount = static_cast<float>(TOFLOAT(item(u"opt_scr_unsharpamount"), 0));
  SlidesCount = READSLIDESCOUNT(Ini);
  SlideInfo.assign(static_cast<size_t>(SlidesCount), TSlideInfo{});
}

// Prefers the slide's own id and falls back to its picture's file name, cut at the last dot only:
// "sea.view.jpg" becomes "sea.view".
std::u16string TTesSource::SlideName(int32_t index) const {
  const TIniSection* section = GETSLIDESECTION(Ini, index);
  if (!section) return {};
  std::u16string name = GETVALUE(section->FINDIDENT(u"slideid"));
  if (!name.empty()) return name;
  name = PresentationPaths::EXTRACTFN4PRESENTATION(GETVALUE(section->FINDIDENT(u"Picture")));
  const size_t dot = name.rfind(u'.');
  return dot == std::u16string::npos ? name : name.substr(0, dot);
}

void TTesSource::PRELOADTIMES() {
  double previous = 0;
  for (int32_t i = 0; i < SlidesCount; ++i) {
    // A show of many slides takes seconds to prepare.
    POLLQUITREQUEST();
    // The entries are numbered from 1, so slide 0 reads number 1; a missing entry counts as 0.
    const double end =
        TOINT(TimesSection ? TimesSection->FINDIDENTNUM(u"opt_synchpos", i + 1) : nullptr, 0);
    SP_ASSERT(end >= previous, "TTesSource.PreloadTimes - slide ends before it starts");
    TSlideTimes& t = SlideInfo[static_cast<size_t>(i)].Times;
    // With ends at 5000 and 9000 and transitions of 1000 and 2000, slide 0 gets Start 0, End 5000
    // and VisibleEnd 7000, as it stays visible while slide 1 comes in.
    t.EffectIn = GETEFFECTTIME(i);
    t.NextEffect = GETEFFECTTIME(i + 1);
    t.Start = previous;
    t.End = end;
    if (t.EffectIn > t.End - t.Start) t.EffectIn = t.End - t.Start;
    t.VisibleEnd = end + t.NextEffect;
    Duration = end;
    SlideInfo[static_cast<size_t>(i)].Name = SlideName(i);
    previous = end;
  }
}

// ---- Times

double TTesSource::GETEFFECTTIME(int32_t index) {
  if (SlidesCount == 0 || index < 0) return 0;
  if (EndAction != eaRepeat && index >= SlidesCount) return 0;
  return EffectManager->GETEFFECTTIMEEX(index % SlidesCount);
}

int32_t TTesSource::GETSLIDETIMESWITHREP(int32_t index, TSlideTimes& times) const {
  // A show without slides is all blank stretch.
  if (index == -1 || SlidesCount == 0) {
    const double next = SlidesCount > 0 ? SlideInfo[0].Times.EffectIn : 0;
    times = {BEFORESHOWSTART, 0, 0, next, next};
    return -1;
  }
  if (index < -1) {
    times = {FARBEFORESHOWSTART, BEFORESHOWSTART, 0, 0, BEFORESHOWSTART};
    return -1;
  }
  // With 3 slides, index 7 is slide 1 in repetition 2, so its positions move by 2 * Duration; the
  // transition lengths stay as they are.
  const int32_t repetition = index / SlidesCount;
  times = SlideInfo[static_cast<size_t>(index - repetition * SlidesCount)].Times;
  const double offset = repetition * Duration;
  times.Start += offset;
  times.End += offset;
  times.VisibleEnd += offset;
  return repetition;
}

int32_t TTesSource::GETSLIDEINDEX(double time) const {
  // Index -1 covers everything up to 0; earlier times, and no time at all, are before the show.
  if (!(time > 0) || SlidesCount == 0) return -1;
  if (!(Duration > 0)) {
    // Passes of no length never reach a later time: the scan ends with the first pass.
    for (int32_t i = 0; i < SlidesCount; ++i) {
      const TSlideTimes& t = SlideInfo[static_cast<size_t>(i)].Times;
      if (t.Start <= time && time <= t.End) return i;
    }
    return SlidesCount - 1;
  }
  // The first index in scan order: for each slide, the first pass whose copy of it reaches the
  // time, then the smallest index over the slides.
  constexpr int64_t kLastIndex = std::numeric_limits<int32_t>::max();
  // With ends at 5000 and 9000, time 12000 lies in slide 0's second copy (9000 to 14000), giving 1
  // * 2 + 0 = 2, while slide 1's copy starts too late at 14000. On a shared boundary such as 5000
  // both slides match and the smaller index wins.
  int64_t best = kLastIndex;
  for (int32_t i = 0; i < SlidesCount; ++i) {
    const TSlideTimes& t = SlideInfo[static_cast<size_t>(i)].Times;
    if (t.Start > t.End) continue;
    const double passes = std::ceil((time - t.End) / Duration);
    // Tested in floating point before the cast, so a huge or infinite time cannot overflow the
    // integer; if no slide qualifies, the answer is the largest index.
    if (passes * SlidesCount > static_cast<double>(kLastIndex)) continue;
    int64_t r = std::max<int64_t>(0, static_cast<int64_t>(passes));
    // Rounding of the division may leave r one pass off either way.
    for (int step = 0; step < 2 && r > 0 && t.End + (r - 1) * Duration >= time; ++step) --r;
    for (int step = 0; step < 2 && t.End + r * Duration < time; ++step) ++r;
    if (t.End + r * Duration < time || t.Start + r * Duration > time) continue;
    best = std::min(best, r * SlidesCount + i);
  }
  return static_cast<int32_t>(best);
}

// Takes an index of the first pass only; a repeated index answers false, so the caller reduces it
// first.
bool TTesSource::ISSLIDEREPSTOP(int32_t index, double& loopTime) const {
  loopTime = 0;
  if (index < 0 || index >= SlidesCount) return false;
  const TIniSection* section = GETSLIDESECTION(Ini, index);
  const TIniItem* action = section ? section->FINDIDENT(u"Pers_EndAction") : nullptr;
  if (!action) return false;
  const std::u16string value = GETVALUE(action);
  // A key that is present but empty leaves the decision to the show's manual mode, whereas a
  // missing key means no halt at all.
  if (value.empty()) return MainSection && TOBOOL(MainSection->FINDIDENT(u"opt_manualshow"), false);
  if (SAMEEFFECTID(value, u"pause")) return true;
  if (!SAMEEFFECTID(value, u"loop")) return false;
  loopTime = GETINTTIME(SlideInfo[static_cast<size_t>(index)].Times);
  return true;
}

bool TTesSource::ISITEMRUNACTION(int32_t index, std::u16string& program) const {
  program.clear();
  const TIniSection* section = index >= 0 ? GETSLIDESECTION(Ini, index) : nullptr;
  if (!section || GETVALUE(section->FINDIDENT(u"Pers_RunApp")) != u"1") return false;
  program = GETVALUE(section->FINDIDENT(u"RunAppFN"));
  return !program.empty();
}

// ---- Transitions

TTesEffect* TTesSource::GETEFFPARAMS(int32_t index, double& time, double& smooth) {
  time = 0;
  smooth = 0;
  if (SlidesCount == 0) return nullptr;
  if (index >= SlidesCount) index %= SlidesCount;
  TEffectProp* record = EffectManager->GETSLIDEEFFECT(index);
  if (!record) return nullptr;
  time = TOFLOAT(record->FINDPROPIDENT(u"time", false), 0);
  smooth = TOFLOAT(record->FINDPROPITEM(u"smoothline"), 0);
  const std::u16string id = record->GETEFFID();
  TRef<TTesEffect> effect;
  if (SAMEEFFECTID(id, u"default") || SAMEEFFECTID(id, u"defowntime")) {
    effect.Reset(GETRANDOMEFFNUM(index));
    if (SAMEEFFECTID(id, u"default")) time = DefaultEffectTime;
    smooth = effect ? effect->Smooth : 0;
  } else if (!SAMEEFFECTID(id, u"quick")) {
    const int32_t kind = EFFECTKINDOFID(id);
    effect.Reset(READKINDEFFECT(record, kind ? kind : ekCustom));
  }
  if (!effect) time = 0;
  if (effect && effect->Kind == ekMosaic)
    effect->IntParams.push_back(FixedChoice ? FixedSeed ^ index : RNDDWORD());
  if (time == 0) return nullptr;
  return effect.Detach();
}

TTesEffect* TTesSource::READEFFECT(TEffectProp* record, int32_t index) {
  const int32_t number = record->GETSTDEFFECTNUM();
  // READGLOBALEFF passes -1 while it fills the pool, so a record that itself asks for a random
  // effect yields nil instead of drawing from an unfinished pool.
  if (number == kStdDefault || number == kStdDefOwnTime)
    return index >= 0 ? GETRANDOMEFFNUM(index) : nullptr;
  // A record without a standard number names no kind.
  if (number < 0 || number == kStdQuick) return nullptr;
  if (number == kStdDissolve) return READKINDEFFECT(record, ekDissolve);
  if (number > kStdLastBuiltIn) return READKINDEFFECT(record, ekCustom);
  // 4 hour hand .. 13 swap follow the kinds 2 .. 11.
  return READKINDEFFECT(record, number - 2);
}

void TTesSource::READGLOBALEFF() {
  RandomEffects->CLEARANDFREEITEMS();
  DefaultEffectTime = TOFLOAT(EffectManager->EFFECTSINI()->FINDIDENT(u"time"), 0);
  const int32_t count = EffectManager->GETCOUNT();
  for (int32_t i = 0; i < count; ++i) {
    TEffectProp* record = EffectManager->GETEFFECT(i);
    if (!record || record->GETCHECKED() == cbUnchecked) continue;
    if (!record->ISCUSTOM()) {
      TRef<TTesEffect> effect(READEFFECT(record, -1));
      // An effect whose options allow no combination could never be drawn.
      if (effect && effect->VariantCount > 0) RandomEffects->ADD(effect.Detach());
      continue;
    }
    const int32_t sections = record->GETSECTIONSCOUNT();
    // Each checked section becomes a pool entry of its own, so a custom record with 3 checked
    // sections is drawn three times as often as an effect with one entry.
    for (int32_t j = 0; j < sections; ++j) {
      if (!record->ISBITSETCHECKED(j) || !record->GETSECTIONREF(j)) continue;
      TRef<TTesEffect> effect(new TTesEffect(ekCustom));
      effect->VariantCount = 1;
      effect->Flags = {true};
      TRef<TIniSection> section(record->GETEFFECTSECTION(j));
      effect->SetSection(section.get());
      RandomEffects->ADD(effect.Detach());
    }
  }
  const int32_t n = RandomEffects->GetCount();
  // RandomOrder holds positions in RandomEffects, so it is rebuilt whenever the pool is; a stale
  // order could point past the end of the list.
  RandomOrder.resize(static_cast<size_t>(n));
  for (int32_t k = 0; k < n; ++k) RandomOrder[static_cast<size_t>(k)] = k;
  RANDOMIZEARRAY(RandomOrder, n);
}

TTesEffect* TTesSource::GETRANDOMEFFNUM(int32_t index) {
  const int32_t n = RandomEffects->GetCount();
  if (n == 0) return nullptr;
  int32_t p;
  if (FixedChoice) {
    // The second remainder keeps a negative index in range: -1 with 4 effects gives 3.
    p = (index % n + n) % n;
  } else {
    p = static_cast<int32_t>(RandomCounter % static_cast<uint32_t>(n));
    ++RandomCounter;
    // Every pass through the pool has an order of its own.
    if (p == 0) RANDOMIZEARRAY(RandomOrder, n);
  }
  const auto* base =
      static_cast<const TTesEffect*>(RandomEffects->GETITEMS(RandomOrder[static_cast<size_t>(p)]));
  const int32_t variants = base->VariantCount;
  int32_t v;
  if (FixedChoice) {
    v = static_cast<int32_t>(static_cast<uint32_t>(FixedSeed ^ index) %
                             static_cast<uint32_t>(variants));
    // Neighbouring slides ask for opposite parities. With seed 1, index 4 and 4 variants, 5 % 4
    // gives 1, but an even one is wanted, so v becomes 2. AlternateParity is only read here, which
    // keeps the answer the same for repeated calls.
    if ((v & 1) != ((index & 1) ^ static_cast<int32_t>(AlternateParity)))
      v = WrapVariant(v, variants);
  } else {
    v = Random(variants);
    // A false flag asks for an odd variant and a true one for an even: with 4 variants and the
    // flag false, 2 becomes 3.
    if ((v % 2 == 0) != AlternateParity) v = WrapVariant(v, variants);
    AlternateParity = !AlternateParity;
  }
  // The pool's effect keeps its whole set of variants for later draws; only the copy, which the
  // caller owns, is narrowed.
  TTesEffect* result = COPYEFFECT(base);
  NARROWTOVARIANT(result, v);
  return result;
}

void RANDOMIZEARRAY(std::vector<int32_t>& a, int32_t n) {
  // A count above the array's size is cut down to it. Entries are only swapped, so every position
  // in the pool remains present exactly once.
  n = std::min(n, static_cast<int32_t>(a.size()));
  Randomize();
  for (int32_t k = 0; k + 1 < n; ++k) {
    const int32_t j = Random(n - k);
    if (j != k) std::swap(a[static_cast<size_t>(k)], a[static_cast<size_t>(j)]);
  }
}

// Joins two draws of 12 bits, one as the high half: 2 and 5 give 2 * 4096 + 5 = 8197.
int32_t RNDDWORD() { return 4096 * Random(4096) + Random(4096); }

}  // namespace sp
