/*
 * Composes one frame from the slide list and then draws it. SETPARAMS empties the slots, picks the
 * slides for the current show time, moves them to their own times and refills the slots, while
 * SETITEM and SETFILTER compare the new content with the previous frame's. GETMODIFIED, DRAWTO and
 * PERFORMENDDRAW read those same slots, so they belong after SETPARAMS. The slots borrow their
 * items; nothing here frees them.
 */
#include "engine/frame/TesRootItem.h"

#include <algorithm>
#include <exception>

#include "base/log/wpLog.h"
#include "base/text/mvUTF8.h"
#include "engine/slides/mvTesSlideUtils3.h"
#include "presentation/objects/mvTesObjects4.h"

namespace sp {

// --- TContainerSlide

TContainerSlide::TContainerSlide(TDrawContainer* container, TTesSlide* slide, TTesFilter* effect)
    : Container(container), Slide(slide), Effect(effect) {}

const TSlideTimes& TContainerSlide::GETTIMES() const { return Container->Times; }

double TContainerSlide::GETTIME() const {
  return Container->Timing ? Container->Timing->GETTIME() : 0;
}

TDrawItem* TContainerSlide::GETSLIDE() const { return Slide; }

void TContainerSlide::SETITEMTIME(double time) {
  // Times already has the repetition offset added, so the slide's own time needs it taken off,
  // while the transition's phase needs just the start. With RepOffset 60, Start 70 and time 72,
  // the slide goes to 12 and the transition to 2.
  if (Slide) Slide->SETTIME(time - Container->RepOffset, true);
  if (Effect) Effect->Time = time - Container->Times.Start;
}

// --- TRootItem

TRootItem::TRootItem(bool hiderEnabled) : HiderEnabled(hiderEnabled) {}

void TRootItem::CLEAR() {
  // Kept for SETITEM to compare with. FilterTime is left as it is for the same reason: SETFILTER
  // still needs the old value.
  PreviousItems = Items;
  Items.clear();
  Filter = nullptr;
  Modified = false;
}

void TRootItem::SETITEM(int32_t index, TDrawItem* item) {
  if (index < 0) return;
  const auto at = static_cast<size_t>(index);
  if (!Modified) Modified = (at < PreviousItems.size() ? PreviousItems[at] : nullptr) != item;
  if (Items.size() <= at) Items.resize(at + 1, nullptr);
  Items[at] = item;
}

TDrawItem* TRootItem::GETITEM(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= Items.size()) return nullptr;
  return Items[static_cast<size_t>(index)];
}

void TRootItem::SETFILTER(TFilterParams* params) {
  auto* filter = dynamic_cast<TTesFilter*>(params);
  if (filter && !Modified) Modified = filter->Time != FilterTime;
  FilterTime = filter ? filter->Time : 0;
  Filter = filter;
}

bool TRootItem::SETPARAMS(std::span<TComposedSlide* const> slides, TDrawItem* overlay) {
  CLEAR();
  if (slides.empty()) {
    SETFILTER(nullptr);
    return false;
  }
  // The last slide that has started.
  int32_t i = static_cast<int32_t>(slides.size()) - 1;
  // Relies on the slides being in order of start. With starts 0, 10 and 20 at time 12 the loop
  // stops at index 1; a slide starting exactly now counts as started.
  while (i >= 0 && slides[static_cast<size_t>(i)]->GETTIMES().Start >
                       slides[static_cast<size_t>(i)]->GETTIME())
    --i;
  if (i < 0) return false;
  TComposedSlide* incoming = slides[static_cast<size_t>(i)];
  const double t = incoming->GETTIME();
  // The slide before it while the two overlap in the incoming slide's transition.
  int32_t j = i;
  if (i > 0 && incoming->GETEFFECT()) {
    const TSlideTimes& before = slides[static_cast<size_t>(i - 1)]->GETTIMES();
    if (before.Start <= t && t <= before.VisibleEnd) j = i - 1;
  }
  for (int32_t k = j; k <= i; ++k) {
    TComposedSlide* slide = slides[static_cast<size_t>(k)];
    // The incoming slide stands still at its VisibleEnd: with an end of 20 and a time of 25 it is
    // set to 20. The outgoing one needs no clamp, since the overlap test already held t within its
    // range.
    slide->SETITEMTIME(k == i ? std::min(t, slide->GETTIMES().VisibleEnd) : t);
  }
  TTesFilter* effect = incoming->GETEFFECT();
  TDrawItem* outgoing = slides[static_cast<size_t>(j)]->GETSLIDE();
  // Without the outgoing slide there is nothing to make a transition from: the overlap shows
  // as a transition without effect.
  if (j < i && TTesFilter::ISREAL(effect) && outgoing) {
    SETITEM(0, outgoing);
    SETITEM(1, incoming->GETSLIDE());
    SETITEM(2, overlay);
    SETFILTER(effect);
    TwoSlides = true;
  } else {
    // When j equals i this is the incoming slide itself. In an overlap without a real effect it is
    // the previous slide, which stays until its VisibleEnd has passed.
    SETITEM(0, outgoing);
    SETITEM(1, overlay);
    SETFILTER(nullptr);
    TwoSlides = false;
  }
  return true;
}

bool TRootItem::GETMODIFIED() {
  if (Modified) return true;
  for (TDrawItem* item : Items)
    if (item && item->GETMODIFIED()) return true;
  return false;
}

void TRootItem::DRAWTO(TDeviceDrawer* drawer) {
  try {
    const bool unsharp = UnsharpAmount > 0;
    const size_t count = Items.size();
    if (unsharp) drawer->STARTUNSHARPING();
    size_t first = 0;
    if (Filter && count >= 2) {
      drawer->DRAWITEMSFILTERED(Items[0], Items[1], Filter);
      first = 2;
    }
    // Stops before the last slot, which is drawn after the unsharp pass. Written as k + 1 because
    // count - 1 would wrap when there are no items.
    for (size_t k = first; k + 1 < count; ++k)
      if (Items[k]) drawer->DRAWITEM(Items[k]);
    if (unsharp) drawer->ENDUNSHARPING(UnsharpAmount);
    // The overlay is never sharpened; without one the hider bars close the frame.
    TDrawItem* last = count > 0 ? Items[count - 1] : nullptr;
    if (last)
      drawer->DRAWITEM(last);
    else
      DRAWHIDER(drawer);
  } catch (const std::exception& e) {
    LOG()->STR(u"TRootItem.DrawTo: " + UTF8TOWIDESTRING(e.what()));
  } catch (...) {
    LOG()->STR(u"TRootItem.DrawTo: frame not drawn");
  }
}

void TRootItem::PERFORMENDDRAW(TDeviceDrawer* drawer) {
  for (TDrawItem* item : Items)
    if (item) item->PERFORMENDDRAW(drawer);
  if (Filter && Filter->Filter) Filter->Filter->PERFORMENDDRAW(drawer);
}

void TRootItem::DRAWHIDER(TDeviceDrawer* drawer) {
  if (HiderEnabled) drawer->DRAWHIDER(HiderColor);
}

}  // namespace sp
