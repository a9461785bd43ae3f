// A project text from arbitrary bytes made into a show source: every slide's times, the slide
// index at and around the slides' ends over several passes, every slide's transition and the
// resource section of every combination of every custom record. A slide index must name a slide
// whose times hold the time asked for.
#include <cmath>
#include <cstdlib>
#include <limits>
#include <span>

#include "FuzzSetup.h"
#include "presentation/show/mvTesLoader2.h"
#include "presentation/show/mvTesSource2.h"

using namespace sp;

#define CHECK(cond) \
  if (!(cond)) std::abort()

namespace {

// Far more than any seed needs; keeps one input from running for minutes.
constexpr int32_t kSlidesAsked = 2000;

void AskIndex(const TTesSource& source, double time) {
  const int32_t index = source.GETSLIDEINDEX(time);
  CHECK(index >= -1);
  if (!(time > 0) || source.SlidesCount == 0) {
    CHECK(index == -1);
    return;
  }
  if (!(source.Duration > 0)) {
    CHECK(index < source.SlidesCount);
    return;
  }
  if (index == std::numeric_limits<int32_t>::max()) return;
  TSlideTimes t;
  source.GETSLIDETIMESWITHREP(index, t);
  CHECK(t.Start <= time && time <= t.End);
  if (index > 0) {
    source.GETSLIDETIMESWITHREP(index - 1, t);
    CHECK(!(t.Start <= time && time <= t.End));
  }
}

void AskTimes(TTesSource& source) {
  const int32_t slides = std::min(source.SlidesCount, kSlidesAsked);
  TSlideTimes t;
  for (int32_t pass = 0; pass < 3; ++pass) {
    for (int32_t i = -2; i < slides; ++i) {
      const int32_t index = pass * source.SlidesCount + i;
      source.GETSLIDETIMESWITHREP(index, t);
      for (double time : {t.Start, t.Start + 0.5, t.End - 0.5, t.End, t.End + 0.5})
        AskIndex(source, time);
    }
  }
  for (double time : {-1e300, 1e300, 1e12, std::nan("")}) AskIndex(source, time);
}

void AskTransitions(TTesSource& source) {
  const int32_t slides = std::min(source.SlidesCount, kSlidesAsked);
  for (int32_t i = 0; i < slides + 2; ++i) {
    double time = 0, smooth = 0;
    TRef<TTesEffect> effect(source.GETEFFPARAMS(i, time, smooth));
    if (!effect) continue;
    CHECK(time != 0);
    CHECK(effect->Kind >= ekDissolve && effect->Kind <= ekCustom);
  }
  const int32_t records = source.EffectManager->GETCOUNT();
  for (int32_t r = 0; r < records; ++r) {
    TEffectProp* record = source.EffectManager->GETEFFECT(r);
    const int32_t sections = record->GETSECTIONSCOUNT();
    CHECK(sections >= 0 && sections <= MAXEFFECTSECTIONS);
    for (int32_t j = 0; j < sections; ++j) {
      record->ISBITSETCHECKED(j);
      TRef<TIniSection> section(record->GETEFFECTSECTION(j));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::InitializePresentationOnce();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TRef<TMemoryStream> stream = fuzz::StreamOf(data, size);
  TRef<TIniFile> ini(new TIniFile);
  if (!ini->LOADFROMSTREAM(stream.get())) return 0;
  TRef<TTesSource> source(new TTesSource(ALLOCMAPPEDFILEACCESSOR(), ini.Detach(), true));
  source->OwnsAccessor = true;
  AskTimes(*source);
  AskTransitions(*source);
  source->FixedChoice = true;
  source->FixedSeed = static_cast<int32_t>(size);
  AskTransitions(*source);
  return 0;
}
