// The draw manager's kept pictures of still slides: a slide that stands still through the rest
// of a transition is rendered once into a texture of the viewport's size and composed from it
// every frame, through the filter's tiles (a cell) or drawn as it stands (a picture), instead of
// being drawn again each frame. The pictures go when a frame draws no transition; their textures
// wait as spares for the next transition's pictures, and go when none takes them up.
#include <algorithm>
#include <typeinfo>
#include <utility>

#include "base/math/MVBITUTILS.h"
#include "base/time/MonotonicClock.h"
#include "presentation/drawing/TransitionFilter.h"
#include "presentation/objects/mvTesObjects4.h"
#include "render/drawing/DrawManager3D2.h"
#include "render/drawing/StillItems.h"
#include "render/targets/Dev3DRTPool.h"

namespace sp {

int32_t T3DDrawer::KEPTSTILLS() const {
  return static_cast<int32_t>(
      std::count_if(std::begin(Stills), std::end(Stills),
                    [](const TKeptStill& kept) { return kept.Texture != nullptr; }));
}

int32_t T3DDrawer::SPARESTILLS() const {
  return static_cast<int32_t>(
      std::count_if(std::begin(SpareStills), std::end(SpareStills),
                    [](const TRenderTargetTexture* spare) { return spare != nullptr; }));
}

bool T3DDrawer::KEEPS(const TDrawItem* item) const {
  return item && std::any_of(std::begin(Stills), std::end(Stills), [item](const TKeptStill& kept) {
           return kept.Item == item && kept.Texture;
         });
}

void T3DDrawer::DropStills() {
  for (TKeptStill& kept : Stills) {
    SpareStill(kept.Texture);
    kept = {};
  }
  StillsKey = {};
}

void T3DDrawer::SpareStill(TRenderTargetTexture*& texture) {
  if (!texture) return;
  TRenderTargetTexture** slot = std::find(std::begin(SpareStills), std::end(SpareStills), nullptr);
  if (slot == std::end(SpareStills)) slot = std::begin(SpareStills);
  FreeAndNil(*slot);
  *slot = std::exchange(texture, nullptr);
  SparesSince = MONOTONICMS();
}

void T3DDrawer::FreeSpareStills(bool all) {
  // Long enough for the next transition of most shows: a slide that moves is not rendered ahead,
  // and its transition making new textures while the driver still holds a deleted one would
  // hold three.
  constexpr double kSpareStillsMs = 10000;
  if (!all && MONOTONICMS() - SparesSince < kSpareStillsMs) return;
  for (TRenderTargetTexture*& spare : SpareStills) FreeAndNil(spare);
}

TRenderTargetTexture* T3DDrawer::StillTexture(TSize size, bool premultiplied, bool exact) {
  // Only a texture the slide fills whole: a larger one would keep an old picture beyond it.
  for (TRenderTargetTexture*& spare : SpareStills)
    if (exact && spare && spare->SIZE() == size && spare->PREMULTIPLIED() == premultiplied)
      return std::exchange(spare, nullptr);
  // None fits: the ones that did not would only add to the new one.
  FreeSpareStills(true);
  ++StillTexturesMade;
  auto* texture = new TRenderTargetTexture(Screen, size, premultiplied);
  if (exact) texture->SETEXACTSIZE(size);
  return texture;
}

T3DDrawer::TKeptStill* T3DDrawer::KeptStill(TTransitionFilter* filter, TDrawItem* item, bool cell,
                                            double remaining) {
  // Inside another pass (the frame's unsharp pass) the slides keep being drawn as they were.
  if (!StillTransitions || !item || !filter || !Effecter || !GETINITED() ||
      Screen->GETRTCOUNT() > 1)
    return nullptr;
  const TRect viewport = GETVIEWPORT();
  const TStillsKey key{filter, viewport, DrawOffset.X, DrawOffset.Y};
  if (!(key == StillsKey)) {
    DropStills();
    StillsKey = key;
  }
  StillsUsed = true;
  TKeptStill* slot = nullptr;
  for (TKeptStill& kept : Stills)
    if (kept.Item == item) slot = &kept;
  // Judged every frame: a span that held still at the start holds for what is left of it, and
  // a slide replaced in the middle is judged afresh.
  if (!ITEMSTILLFOR(item, remaining)) {
    if (slot) {
      SpareStill(slot->Texture);
      *slot = {};
    }
    return nullptr;
  }
  if (slot && slot->Cell != cell) {
    SpareStill(slot->Texture);
    *slot = {};
  }
  if (!slot)
    for (TKeptStill& kept : Stills)
      if (!kept.Item) {
        slot = &kept;
        break;
      }
  if (!slot) return nullptr;
  slot->Item = item;
  slot->Cell = cell;
  const bool lost = slot->Texture && slot->Texture->LOSSES() != slot->Losses;
  // A slide marks itself modified when anything of it changed since it was last drawn, which
  // its rendering here clears: it is rendered again at once.
  if (slot->Rect.IsEmpty() || lost || item->GETMODIFIED()) {
    if (!slot->Texture) {
      const uint32_t w = static_cast<uint32_t>(std::max(viewport.Width(), 1)),
                     h = static_cast<uint32_t>(std::max(viewport.Height(), 1));
      // The viewport and the band its edges are repeated into, where the renderer allows: the
      // power-of-two sides around it hold up to four times that, for nothing.
      const bool anySize = Screen->RENDERER()->HASANYSIZETEXTURES();
      const TSize size = anySize ? TSize{static_cast<int32_t>(w) + CELLBAND,
                                         static_cast<int32_t>(h) + CELLBAND}
                                 : TSize{static_cast<int32_t>(MINPOWEROF2(w)),
                                         static_cast<int32_t>(MINPOWEROF2(h))};
      slot->Texture = StillTexture(size, !cell, anySize);
    }
    ++KeptRenders;
    slot->Rect = Effecter->RENDERKEPT(
        slot->Texture, [this, item] { TDeviceDrawer::DRAWITEM(item); }, cell,
        filter->GetExpandEdges());
    slot->Losses = slot->Texture->LOSSES();
    if (slot->Rect.IsEmpty()) return nullptr;
  }
  return slot;
}

void T3DDrawer::DrawKeptPicture(const TKeptStill& kept) {
  const TRect& r = kept.Rect;
  const float w = static_cast<float>(r.Width()), h = static_cast<float>(r.Height());
  Screen->DRAWQUAD(kept.Texture, {static_cast<float>(r.Left), static_cast<float>(r.Top), 0},
                   {w, 0, 0}, {0, h, 0}, {0, 0, w, h});
}

void T3DDrawer::RenderStillsAhead(TTransitionFilter* filter, TDrawItem* first, TDrawItem* second) {
  MakeEffecter();
  if (!Effecter) return;
  // Kept until a frame draws something else than the coming transition.
  StillsUsed = true;
  // The incoming slide has had no time yet, or another one: it is rendered as it will stand at
  // the transition's first frame, where the engine sets it to its start.
  if (second && typeid(*second) == typeid(TTesSlide)) {
    auto* incoming = static_cast<TTesSlide*>(second);
    if (incoming->LastTime != incoming->SlideStart) incoming->SETTIME(incoming->SlideStart, true);
  }
  // The slide each role draws as a cell, and the one a masked filter draws as it stands; the
  // frames judge again, at their own times, whether what was rendered here serves.
  const bool reverse = filter->GetReverse();
  const double length = filter->GetLength();
  switch (filter->GetRole()) {
    case trOverturn:
    case trTwoSlides:
      KeptStill(filter, first, true, length);
      KeptStill(filter, second, true, length);
      break;
    case trPush:
      KeptStill(filter, second, true, length);
      break;
    default: {
      KeptStill(filter, reverse ? second : first, false, length);
      TDrawItem* over = reverse ? first : second;
      uint8_t alpha = 0;
      // A slide drawn straight needs no picture.
      if (!CANDRAWSTRAIGHT(filter, over, alpha)) KeptStill(filter, over, true, length);
      break;
    }
  }
}

}  // namespace sp
