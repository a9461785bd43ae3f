#include "engine/slides/mvTesSlideUtils3.h"

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "base/core/AssertHook.h"
#include "base/log/FrameTrace.h"
#include "base/log/StartupTrace.h"
#include "base/log/wpLog.h"
#include "base/text/wpTypes.h"
#include "engine/dialogs/mvTesDialogs.h"
#include "presentation/drawing/mvDrawManager2.h"
#include "presentation/objects/mvTesObjectProps.h"
#include "presentation/objects/mvTesObjects4.h"
#include "presentation/show/mvTesSlideRandom.h"

namespace sp {

THook<TSlideHostReleaseProc> SLIDEHOSTRELEASE;

namespace {

// The window search never goes below the stretch before everything, nor so high that the window
// after the cursor would leave the 32-bit range.
constexpr int32_t kLowestIndex = -2;
constexpr int32_t kHighestIndex = std::numeric_limits<int32_t>::max() - 8;
// Sides of a slide are kept far below the 32-bit range, so that sums of them cannot overflow.
constexpr double kLargestSide = 1 << 30;

// A side in whole pixels, nearest first (halves to even); what is not a number gives 0.
int32_t RoundSide(double value) {
  if (!(value > 0)) return 0;
  return static_cast<int32_t>(std::nearbyint(std::min(value, kLargestSide)));
}

int32_t ClampToInt(double value) {
  if (std::isnan(value)) return 0;
  value = std::clamp(value, -kLargestSide, kLargestSide);
  return static_cast<int32_t>(std::nearbyint(value));
}

// A scale percentage that cannot divide by zero: anything not positive counts as 100.
float UsableScale(float scale) { return scale > 0 && std::isfinite(scale) ? scale : 100.0f; }

}  // namespace

void TDrawContainer::DISPOSE() {
  FreeAndNil(Slide);
  Effect.Reset();
  Timing.Reset();
  TRefObject::DISPOSE();
}

// ---- TSlideProducer

TSlideProducer::TSlideProducer(TTesSource* source, TTesSlideHost* host, TSize virtualSize,
                               bool ownsSource)
    : Source(source), OwnsSource(ownsSource), VirtSize(virtualSize) {
  if (!SP_ASSERT(source != nullptr, "TSlideProducer - Source=nil")) return;
  TIniList* main = Main();
  ButtonsPath = main ? main->GETSTRING(u"PathToButtons", u"") : std::u16string();
  FixedSize = TOBOOL(main ? main->FINDIDENT(u"opt_scr_fullfixedsize") : nullptr, false);
  // Without a size from the caller, the show's own design size.
  if (VirtSize.cx <= 0 || VirtSize.cy <= 0)
    VirtSize = {TOINT(main ? main->FINDIDENT(u"opt_scr_width") : nullptr, 0),
                TOINT(main ? main->FINDIDENT(u"opt_scr_height") : nullptr, 0)};
  if (host) {
    Host = TRef<TTesSlideHost>::Share(host);
  } else {
    MadeHost = true;
    Host.Reset(new TTesSlideHost(
        source->Accessor, false, ButtonsPath, [this] { return ONGETSIZE(); },
        [this] { return ONGETCAMERA(); },
        [this](const std::u16string& name) { return ONGETPROJSECT(name); }, nullptr));
  }
  // A borrowed host (the custom transition's producer builds on the loader's) belongs to its
  // owner, whose thread reads these while this producer runs on another.
  if (MadeHost) {
    Host->SlidesCount = source->SlidesCount;
    Host->EffectResourceSize = VirtSize;
  }
  // The extremes of the first pass's full ends, so that a search far away can skip whole passes.
  const size_t slides =
      std::min(source->SlideInfo.size(), static_cast<size_t>(source->SlidesCount));
  for (size_t i = 0; i < slides; ++i) {
    const double end = std::nearbyint(source->SlideInfo[i].Times.VisibleEnd);
    if (i == 0 || end < PassMinFullEnd) PassMinFullEnd = end;
    if (i == 0 || end > PassMaxFullEnd) PassMaxFullEnd = end;
  }
  // A skip ahead may start before the show: the indices there count for the largest full end.
  for (int32_t before : {-2, -1})
    PassMaxFullEnd = std::max(PassMaxFullEnd, std::nearbyint(GETTIMESWITHOFFS(before).VisibleEnd));
}

void TSlideProducer::DISPOSE() {
  if (MadeHost && Host && SLIDEHOSTRELEASE) SLIDEHOSTRELEASE(Host.get());
  Host.Reset();
  if (OwnsSource) FreeAndNil(Source);
  Source = nullptr;
  Timing.Reset();
  TRefObject::DISPOSE();
}

TIniList* TSlideProducer::Main() const {
  if (!Source) return nullptr;
  if (Source->MainSection) return Source->MainSection;
  return Source->Ini ? Source->Ini->FINDSECTION(u"Main") : nullptr;
}

TIniList* TSlideProducer::ONGETPROJSECT(const std::u16string& name) const {
  return Source && Source->Ini ? Source->Ini->FINDSECTION(name) : nullptr;
}

TSize TSlideProducer::ONGETSIZE() const {
  const TRect viewport = GETVIEWPORTRECT();
  return {viewport.Width(), viewport.Height()};
}

T3DPoint TSlideProducer::ONGETCAMERA() const {
  // One view height in front of the view centre at scale 100.
  return {ViewSize.cx * 0.5f, ViewSize.cy * 0.5f, -(ViewSize.cy / ScaleY) * 100.0f};
}

// ---- Times and the window search

TSlideTimes TSlideProducer::GETTIMESWITHOFFS(int32_t absIndex) const {
  const int32_t count = Source ? Source->SlidesCount : 0;
  const bool haveSlides = count > 0 && Source->SlideInfo.size() >= static_cast<size_t>(count);
  if (absIndex < -1) return {FARBEFORESHOWSTART, BEFORESHOWSTART, 0, 0, BEFORESHOWSTART};
  // A show without slides is all blank stretch: no index divides by its count.
  if (absIndex == -1 || !haveSlides) {
    const double next = haveSlides ? Source->SlideInfo[0].Times.EffectIn : 0;
    return {BEFORESHOWSTART, 0, 0, next, next};
  }
  TSlideTimes times = Source->SlideInfo[static_cast<size_t>(absIndex % count)].Times;
  const double offset = GETREPOFFSET(absIndex);
  if (offset > 0) {
    times.Start += offset;
    times.End += offset;
    times.VisibleEnd += offset;
  }
  return times;
}

double TSlideProducer::GETREPOFFSET(int32_t absIndex) const {
  const int32_t count = Source ? Source->SlidesCount : 0;
  if (absIndex < 0 || count <= 0) return 0;
  const double offset = static_cast<double>(absIndex / count) * Source->Duration;
  return offset > 0 ? offset : 0;
}

double TSlideProducer::RoundedFullEnd(int32_t absIndex) const {
  return std::nearbyint(GETTIMESWITHOFFS(absIndex).VisibleEnd);
}

void TSlideProducer::GETVISIBLEINTERVAL(double t, int32_t& first, int32_t& last) {
  const int32_t count = Source ? Source->SlidesCount : 0;
  const double duration = Source ? Source->Duration : 0;
  // Passes of no length all have the same times: past the first pass the walk would never end.
  const int32_t highest = count <= 0 ? -1 : (duration > 0 ? kHighestIndex : count - 1);
  Cursor = std::clamp(Cursor, kLowestIndex, highest);
  const double time = std::nearbyint(t);

  // Far from the cursor, whole passes that the walk would cross anyway are skipped: a pass whose
  // every full end lies more than a ms beyond t (or before it) is walked through entirely. The
  // margin of one more pass keeps the skip short of where the walk itself would stop.
  // Endless times count as far ones.
  if (count > 0 && duration > 0 && !std::isnan(time)) {
    const double far = std::clamp(time, -1e300, 1e300);
    const double back = (std::floor((far + 1 - PassMinFullEnd) / duration) + 2) * count;
    if (back < Cursor) Cursor = static_cast<int32_t>(std::max(back, 0.0));
    const double ahead = std::ceil((far - 1 - PassMaxFullEnd) / duration) * count - count;
    if (ahead > Cursor) Cursor = static_cast<int32_t>(std::min<double>(ahead, highest));
  }

  // 1. Back while the slide before has not left the screen at t; 2. forward while the cursor's
  // slide has.
  while (Cursor > kLowestIndex && RoundedFullEnd(Cursor - 1) > time) --Cursor;
  while (Cursor < highest && RoundedFullEnd(Cursor) < time) ++Cursor;

  // 3. The next slide joins once it has started.
  first = last = Cursor;
  const TSlideTimes next = GETTIMESWITHOFFS(Cursor + 1);
  if (std::nearbyint(next.Start) <= time && time <= std::nearbyint(next.VisibleEnd))
    last = Cursor + 1;
}

// ---- Slides

TDrawContainer* TSlideProducer::GETDRAWCONTAINER(int32_t absIndex) {
  if (!SP_ASSERT(Timing, "GetDrawContainer - Timing=nil")) return nullptr;
  auto* container = new TDrawContainer;
  container->Timing = TRef<TTiming>::Share(Timing.get());
  container->AbsIndex = absIndex;
  container->Times = GETTIMESWITHOFFS(absIndex);
  container->RepOffset = GETREPOFFSET(absIndex);
  try {
    container->Slide = GETTESSLIDE(absIndex, container->Effect);
  } catch (...) {
    // A slide that cannot be built is skipped like a missing one; the window goes on.
    container->Slide = nullptr;
    container->Effect.Reset();
    LOG()->INT(u"TSlideProducer: slide failed to load ", absIndex, u"");
  }
  LOG()->INT(u"TSlideProducer: GetDrawContainer ", absIndex, u"");
  return container;
}

void TSlideProducer::PlaceSlide(TTesSlide* slide) const {
  slide->SETSIZE({SlideSize.cx * 100.0f / ScaleX, SlideSize.cy * 100.0f / ScaleY});
  slide->OriginPoint = Center;
}

namespace {

// After loading: the root's scale that brings the slide's own size to the slide size.
void ScaleToSlideSize(TTesSlide* slide, TSize slideSize) {
  const TFloatSize own = slide->OrigSize;
  slide->GETROOTPROPS()->SETKF(afScaleX, own.Width > 0 ? slideSize.cx * 100.0f / own.Width : 100);
  slide->GETROOTPROPS()->SETKF(afScaleY, own.Height > 0 ? slideSize.cy * 100.0f / own.Height : 100);
}

}  // namespace

TTesSlide* TSlideProducer::GETTESSLIDE(int32_t absIndex, TRef<TTesFilter>& effect) {
  effect.Reset();
  if (!Source || !Source->Ini) return nullptr;
  const int32_t count = Source->SlidesCount;
  if (!SP_ASSERT(count > 0 && Source->SlideInfo.size() >= static_cast<size_t>(count),
                 "GetTesSlide - no slides"))
    return nullptr;
  TIniList* main = Main();
  TIniList* timesSection = Source->TimesSection;

  if (absIndex < 0) {
    // The blank stretch before the show: the first slide's background only, no length of its own,
    // leaving while the first slide comes in.
    TIniSection* firstSection = GETSLIDESECTION(Source->Ini, 0);
    if (!firstSection) return nullptr;
    TRef<TTesSlide> slide(TTesObject::CREATE<TTesSlide>(Host.get(), -1, this));
    PlaceSlide(slide.get());
    slide->SlideStart = BEFORESHOWSTART;
    slide->SlideEnd = BEFORESHOWSTART;
    slide->EffectInLength = 0;
    slide->EffectOutLength = Source->SlideInfo[0].Times.EffectIn;
    slide->LOADNEW(main, nullptr, timesSection, false, -1, 0, 0, true);
    slide->LOADFONEPARAMSNEW(main, firstSection);
    ScaleToSlideSize(slide.get(), SlideSize);
    effect.Reset(new TTesFilter(nullptr, 0, 0));
    return slide.Detach();
  }

  const int32_t number = absIndex % count;
  TIniSection* section = GETSLIDESECTION(Source->Ini, number);
  if (!section) return nullptr;
  // The slide keeps the first pass's times; the container carries the repetition offset.
  const TSlideTimes& times = Source->SlideInfo[static_cast<size_t>(number)].Times;
  TRef<TTesSlide> slide(TTesObject::CREATE<TTesSlide>(Host.get(), absIndex / count, this));
  PlaceSlide(slide.get());
  slide->SlideStart = times.Start;
  slide->SlideEnd = times.End;
  slide->EffectInLength = times.EffectIn;
  slide->EffectOutLength = times.NextEffect;
  slide->LOADNEW(main, section, timesSection, false, number, times.EffectIn, times.NextEffect,
                 true);
  ScaleToSlideSize(slide.get(), SlideSize);

  // Every slide carries its incoming transition, one without effect too: at a cut the frame
  // composition keeps the outgoing slide up to the boundary itself (a halt there shows it).
  double length = 0, smooth = 0;
  TTesEffect* incoming = Source->GETEFFPARAMS(number, length, smooth);
  effect.Reset(new TTesFilter(incoming, times.EffectIn, smooth));
  if (incoming) slide->SETEFFECT(incoming);  // the slide takes our reference
  return slide.Detach();
}

TIniSection* TSlideProducer::DialogSection(const std::u16string& name) const {
  TIniFile* ini = Source ? Source->Ini : nullptr;
  if (!ini) return nullptr;
  if (name == u"help") {
    // The numbered dialogs in order, up to the first number that is missing.
    for (int32_t n = 1; n < std::numeric_limits<int32_t>::max(); ++n) {
      TIniSection* section = ini->FINDSECTION(u"dialog_" + INTTOSTR(n) + u"_");
      if (!section) return nullptr;
      if (TOBOOL(section->FINDIDENT(u"help"), false)) return section;
    }
    return nullptr;
  }
  TIniList* main = Main();
  // A damaged count cannot make the search run for ever: far more dialogs than any show has.
  const int32_t custom = std::min(
      TOINT(main ? main->FINDIDENT(u"opt_customdialogscount") : nullptr, 0), MAXSLIDESCOUNT);
  for (int32_t k = 1; k <= custom; ++k) {
    const std::u16string key = u"custom_dialog" + INTTOSTR(k);
    if (main->GETSTRING(key, u"NotFound") == name)
      return ini->FINDSECTION(u"dialog_" + INTTOSTR(k) + u"_");
  }
  return ini->FINDSECTION(u"dialog_" + name);
}

TTesDialog* TSlideProducer::GETTESDIALOG(const std::u16string& name) {
  TIniSection* section = DialogSection(name);
  if (!section) return nullptr;
  TRef<TTesDialog> dialog(TTesObject::CREATE<TTesDialog>(Host.get(), 0, this));
  PlaceSlide(dialog.get());
  dialog->Modal = TOBOOL(section->FINDIDENT(u"DialogPause"), false);
  dialog->Name = name;
  dialog->Opacity = 0;
  // The overlay may keep a dialog longer than the show's text: it reads copies.
  dialog->LOADNEW(Main(), section, Source->TimesSection, true, -1, 0, 0, true);
  ScaleToSlideSize(dialog.get(), SlideSize);
  dialog->SETTIME(0, true);
  return dialog.Detach();
}

TTesSlide* TSlideProducer::GETEFFECTSLIDE(TIniSection* section) {
  if (!section || !Source) return nullptr;
  TRef<TTesSlide> slide(TTesObject::CREATE<TTesSlide>(Host.get(), 0, this));
  PlaceSlide(slide.get());
  slide->SlideStart = 0;
  slide->SlideEnd = std::max(0.0, TOFLOAT(section->FINDIDENT(u"CustomEffTime"), 0));
  slide->LOADNEW(Main(), section, Source->TimesSection, false, -1, 0, 0, true);
  ScaleToSlideSize(slide.get(), SlideSize);
  return slide.Detach();
}

// ---- Geometry

void TSlideProducer::SETSIZE(TSize viewSize, float scaleX, float scaleY, bool cover) {
  ScaleX = UsableScale(scaleX);
  ScaleY = UsableScale(scaleY);
  Cover = cover;
  ScaleMode = cover ? smCover : smFit;
  SETVIEWSIZE(viewSize);
}

void TSlideProducer::SETVIEWSIZE(TSize viewSize) {
  ViewSize = {std::max(viewSize.cx, 0), std::max(viewSize.cy, 0)};
  Center = {ViewSize.cx * 0.5f, ViewSize.cy * 0.5f};
  UPDATESLIDESIZE();
}

void TSlideProducer::SETVIRTSIZE(TSize virtualSize) {
  VirtSize = virtualSize;
  if (Host && MadeHost) Host->EffectResourceSize = VirtSize;
  UPDATESLIDESIZE();
}

void TSlideProducer::UPDATESLIDESIZE() {
  TIniList* main = Main();
  const double viewRatio = ViewSize.cy < 1 ? 4.0 / 3.0 : double(ViewSize.cx) / ViewSize.cy;
  if (TOINT(main ? main->FINDIDENT(u"MinorVersion") : nullptr, 13) < 13)
    Ratio = TOFLOAT(main ? main->FINDIDENT(u"opt_scr_ratio") : nullptr, viewRatio);
  else
    Ratio = VirtSize.cx > 0 && VirtSize.cy > 0 ? double(VirtSize.cx) / VirtSize.cy : viewRatio;
  // Without a usable ratio (no virtual size, a damaged key) the slide takes the view's shape.
  if (!(Ratio > 0) || !std::isfinite(Ratio)) Ratio = viewRatio;

  if (FixedSize) {
    SlideSize = MINSIZEKEEPASPECT(VirtSize, ViewSize);
    return;
  }
  TSize size{RoundSide(ViewSize.cy * Ratio), ViewSize.cy};
  if (ScaleMode == smCover) {
    const double zoom = GETFITINZOOM(size, ViewSize);
    // An empty view (zoom 0) leaves nothing to cover.
    if (zoom != 1)
      size = zoom > 0 ? TSize{RoundSide(size.cx / zoom), RoundSide(size.cy / zoom)} : TSize{};
  } else {
    const double zoom = GETFITINZOOM(ViewSize, size);
    if (zoom != 1) size = {RoundSide(size.cx * zoom), RoundSide(size.cy * zoom)};
  }
  if (ScaleX != 100) size.cx = RoundSide(size.cx * (ScaleX / 100.0));
  if (ScaleY != 100) size.cy = RoundSide(size.cy * (ScaleY / 100.0));
  // Centred in the view, an odd side would fall on half pixels.
  if (size.cx % 2 != 0 && size.cx < ViewSize.cx) ++size.cx;
  if (size.cy % 2 != 0 && size.cy < ViewSize.cy) ++size.cy;
  SlideSize = size;
}

TRect TSlideProducer::GETVIEWPORTRECT() const {
  const int32_t left = ClampToInt(Center.X - SlideSize.cx / 2.0);
  const int32_t top = ClampToInt(Center.Y - SlideSize.cy / 2.0);
  const TRect slide{left, top, left + SlideSize.cx, top + SlideSize.cy};
  TRect viewport;
  INTERSECTRECT(viewport, slide, {0, 0, ViewSize.cx, ViewSize.cy});
  return viewport;
}

// ---- TSlideCache

TSlideCache::TSlideCache(TSlideProducer* producer, bool ownsProducer, int32_t preloadCount)
    : Producer(producer), OwnsProducer(ownsProducer) {
  SP_ASSERT(producer != nullptr, "TSlideCache - Producer=nil");
  SP_ASSERT(preloadCount >= 1 && preloadCount <= 3, "TSlideCache - PreloadCount out of 1..3");
  PreloadCount = std::clamp(preloadCount, 1, 3);
  CLEAR();
}

void TSlideCache::DISPOSE() {
  CLEAR();
  if (OwnsProducer) FreeAndNil(Producer);
  Producer = nullptr;
  TRefObject::DISPOSE();
}

void TSlideCache::CLEAR() {
  const int32_t count = std::exchange(ItemCount, 0);
  for (int32_t i = 0; i < count; ++i) FreeAndNil(Items[static_cast<size_t>(i)]);
}

TDrawContainer* TSlideCache::GETITEM(int32_t index) const {
  return index >= 0 && index < ItemCount ? Items[static_cast<size_t>(index)] : nullptr;
}

bool TSlideCache::Deliver() {
  // Blocks until the engine took the list, at its next pass.
  TTracedPhase phase("deliver");
  return !OnSlideSynch || OnSlideSynch(this, Items.data(), ItemCount);
}

bool TSlideCache::Holds(int32_t absIndex) const {
  for (int32_t i = 0; i < ItemCount; ++i)
    if (Items[static_cast<size_t>(i)]->AbsIndex == absIndex) return true;
  return false;
}

TDrawContainer* TSlideCache::Remove(int32_t index) {
  if (!SP_ASSERT(index >= 0 && index < ItemCount, "TSlideCache - removal beyond the count"))
    return nullptr;
  TDrawContainer* item = Items[static_cast<size_t>(index)];
  std::move(Items.begin() + index + 1, Items.begin() + ItemCount, Items.begin() + index);
  Items[static_cast<size_t>(--ItemCount)] = nullptr;
  return item;
}

void TSlideCache::Insert(TDrawContainer* container) {
  int32_t at = 0;
  while (at < ItemCount && Items[static_cast<size_t>(at)]->AbsIndex < container->AbsIndex) ++at;
  std::move_backward(Items.begin() + at, Items.begin() + ItemCount, Items.begin() + ItemCount + 1);
  Items[static_cast<size_t>(at)] = container;
  ++ItemCount;
}

bool TSlideCache::UPDATEONE(double t) {
  // A show without slides keeps an empty window.
  if (!Producer || !Producer->GETSOURCE() || Producer->GETSOURCE()->SlidesCount <= 0) return false;
  int32_t first = 0, last = 0;
  Producer->GETVISIBLEINTERVAL(t, first, last);
  // The window always spans PreloadCount slides from the current one, once the first frame is
  // on screen; before, the slides on screen come alone.
  const TTiming* timing = Producer->Timing.get();
  if (!timing || timing->PrepareAhead.load()) last = first + PreloadCount - 1;

  // Items that left the window go one by one, each only after a list without it was delivered;
  // the last one stays until another arrives, so that the engine always has something to draw.
  bool freed = false;
  for (int32_t i = 0; ItemCount > 1 && i < ItemCount;) {
    const int32_t index = Items[static_cast<size_t>(i)]->AbsIndex;
    if (index >= first && index <= last) {
      ++i;
      continue;
    }
    TDrawContainer* gone = Remove(i);
    if (!Deliver()) {
      // The reader may still draw it: it stays in the window until the cache is cleared.
      Insert(gone);
      return false;
    }
    TTracedPhase phase("free");
    Free(gone);
    freed = true;
  }
  // A slide frees megabytes of pictures and textures at once, on several threads' heaps. glibc
  // keeps such holes (its mmap threshold rises with the first big free), and the next slide's
  // buffers rarely fit them: hand the free pages back before preparing it.
  if (freed) {
    TTracedPhase phase("trim");
    malloc_trim(0);
  }

  // The nearest missing slide of the window, one per pass.
  int32_t k = first;
  while (k <= last && Holds(k)) ++k;
  if (k > last) return false;
  if (!SP_ASSERT(ItemCount < static_cast<int32_t>(Items.size()), "TSlideCache - Items overflow"))
    return false;
  TDrawContainer* container;
  {
    TTracedPhase phase("prepare");
    container = Producer->GETDRAWCONTAINER(k);
    if (container && OnPreload) OnPreload(this, container);
  }
  if (!container) return false;
  STARTUPSTAGE("slide");
  Insert(container);
  Deliver();
  return true;
}

}  // namespace sp
