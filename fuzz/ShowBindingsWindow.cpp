/*
 * Drives one show through a slide cache and its producer, and aborts as soon as a result breaks a
 * rule. BuildSlideWindow is the driver: it collects times from the producer, then for each one
 * sets the shared timing, updates the cache until it settles, and compares the window with what
 * the producer computes for the same time. One cache serves the whole list, so each time acts as a
 * seek from the state the last one left. Dialogs are drawn afterwards, and the viewport is then
 * rechecked at awkward view sizes.
 */
#include "ShowBindingsWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "ImageCacheFixtures.h"
#include "RecordingDrawer.h"
#include "base/text/wpTypes.h"
#include "engine/dialogs/mvTesDialogs.h"
#include "engine/slides/mvTesSlideUtils3.h"
#include "presentation/objects/mvTesObjects4.h"
#include "presentation/show/mvTesSource2.h"

// The condition is evaluated in every build, unlike assert, so it may carry side effects such as
// the pass counter's increment.
#define CHECK(cond) \
  if (!(cond)) std::abort()

namespace sp::fuzz {

namespace {

// The first slides and passes are looked at; beyond them a show only repeats the same shapes.
constexpr int32_t kSlidesLooked = 40;

struct TReceiver {
  // Borrowed pointers: no reference is taken, so the cache side must keep the containers alive
  // until the next list arrives.
  std::vector<TDrawContainer*> Held;
  int32_t Lists = 0;
  // Reads what the engine reads of the containers it holds; ASan catches one freed too early.
  double Touch() const {
    double sum = 0;
    for (TDrawContainer* item : Held) sum += item->AbsIndex + item->Times.Start + item->RepOffset;
    return sum;
  }
};

std::vector<double> SpreadOfTimes(TSlideProducer& producer, const TTesSource& source) {
  std::vector<double> times = {0,
                               -1,
                               1,
                               0.5,
                               -1e12,
                               1e9,
                               1e15,
                               std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::quiet_NaN(),
                               -std::numeric_limits<double>::infinity()};
  const int32_t slides = std::min(source.SlidesCount, kSlidesLooked);
  // Starts before the first slide and runs into a second pass: 3 slides give the indices -2 to 7.
  for (int32_t i = -2; i < slides * 2 + 2; ++i) {
    const TSlideTimes t = producer.GETTIMESWITHOFFS(i);
    for (double time : {t.Start, t.End, t.VisibleEnd, t.Start + t.EffectIn, t.VisibleEnd + 1})
      times.push_back(time);
  }
  // A seek back to the start, then far on.
  times.push_back(0);
  times.push_back(source.Duration * 1000 + 5);
  return times;
}

// Call only once UPDATEONE has returned false for t, since the closing checks expect a full
// window.
void CheckWindow(TSlideCache& cache, TSlideProducer& producer, double t) {
  const int32_t count = cache.GETITEMCOUNT();
  CHECK(count >= 0 && count <= 3);
  for (int32_t i = 0; i < count; ++i) {
    TDrawContainer* item = cache.GETITEM(i);
    CHECK(item && item->Timing.get() == producer.Timing.get());
    if (i > 0) CHECK(cache.GETITEM(i - 1)->AbsIndex < item->AbsIndex);
    const TSlideTimes expected = producer.GETTIMESWITHOFFS(item->AbsIndex);
    // The bytes are compared first because a NaN field never equals itself; the == then accepts
    // values that differ only in representation, such as 0 and -0.
    CHECK(std::memcmp(&item->Times, &expected, sizeof expected) == 0 || item->Times == expected);
    // An infinite or NaN t has no usable offset within the slide, so 0 is passed instead.
    if (item->Slide) item->Slide->SETTIME(std::isfinite(t) ? t - item->RepOffset : 0, true);
  }
  // Settled, the window is the slide at t and the ones after it.
  if (producer.GETSOURCE()->SlidesCount <= 0) {
    CHECK(count == 0);
    return;
  }
  int32_t first = 0, last = 0;
  // At most two slides are visible together. If the interval is 4 to 5, the window must hold 4, 5
  // and 6.
  producer.GETVISIBLEINTERVAL(t, first, last);
  CHECK(last == first || last == first + 1);
  CHECK(count == 3);
  for (int32_t i = 0; i < 3; ++i) CHECK(cache.GETITEM(i)->AbsIndex == first + i);
}

void Dialogs(TSlideProducer& producer, TTesSource& source) {
  std::vector<std::u16string> names = {u"help", u"About", u"NotFound", u"1", u""};
  // A missing key yields NotFound, so that name is merely asked for again.
  if (TIniList* main = source.MainSection)
    for (int32_t k = 1; k <= 4; ++k)
      names.push_back(main->GETSTRING(u"custom_dialog" + INTTOSTR(k), u"NotFound"));
  TRef<test::TRecordingDrawer> drawer(new test::TRecordingDrawer);
  for (const std::u16string& name : names) {
    TRef<TTesDialog> dialog(producer.GETTESDIALOG(name));
    if (!dialog) continue;
    CHECK(dialog->Name == name && dialog->Opacity == 0);
    for (float opacity : {0.0f, 100.0f}) {
      dialog->Opacity = opacity;
      drawer->Calls.clear();
      drawer->DRAWITEM(dialog.get());
    }
  }
}

}  // namespace

TFileAccessor* EmptyFileAccessor() {
  TRef<test::TMemoryFileSource> files(new test::TMemoryFileSource);
  return new TFileAccessor(files.get());
}

void BuildSlideWindow(TTesSource* source) {
  // The cache owns the producer.
  auto* producer = new TSlideProducer(source, nullptr, {}, false);
  producer->Timing.Reset(new TTiming);
  TRef<TSlideCache> cache(new TSlideCache(producer, true, 3));
  TReceiver receiver;
  cache->OnSlideSynch = [&receiver](TSlideCache*, TDrawContainer* const* items, int32_t count) {
    CHECK(count >= 0 && count <= 3);
    // Touches the previous list before replacing it, so a container freed before its successor
    // list was delivered is caught here.
    receiver.Touch();
    receiver.Held.assign(items, items + count);
    ++receiver.Lists;
    return true;
  };
  // Parity picks the mode and the later view loop uses the opposite, so every show meets both: 5
  // slides start with cover on.
  const bool cover = source->SlidesCount % 2 == 1;
  producer->SETSIZE({320, 240}, 100, 100, cover);
  const TRect viewport = producer->GETVIEWPORTRECT();
  CHECK(viewport.IsEmpty() || (viewport.Left >= 0 && viewport.Top >= 0 && viewport.Right <= 320 &&
                               viewport.Bottom <= 240));
  for (double t : SpreadOfTimes(*producer, *source)) {
    // Must precede the updates, as the containers share this timing object.
    producer->Timing->Time = t;
    int32_t passes = 0;
    while (cache->UPDATEONE(t)) CHECK(++passes <= 3);
    CheckWindow(*cache, *producer, t);
  }
  receiver.Touch();
  Dialogs(*producer, *source);
  // Odd and empty views: the geometry stays inside the view.
  for (TSize view : {TSize{0, 0}, TSize{1, 1}, TSize{333, 0}, TSize{1023, 767}}) {
    producer->SETSIZE(view, 100, 100, !cover);
    const TRect r = producer->GETVIEWPORTRECT();
    CHECK(r.IsEmpty() || (r.Left >= 0 && r.Top >= 0 && r.Right <= view.cx && r.Bottom <= view.cy));
  }
}

}  // namespace sp::fuzz
