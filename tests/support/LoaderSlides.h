// The slides of a packed show made as the loader makes them, for the engine's frame tests: the
// show opened from its file as the player opens it, a slide producer of the frame's size, and a
// draw controller on a headless device of that size, whose frames stay in the back buffer for
// reading. Each slide is made and preloaded for the drawer on first use. Header-only.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "ShowFixtures.h"
#include "base/threads/mvMonitors.h"
#include "engine/frame/mvTesEngineUtils2.h"
#include "engine/slides/mvTesSlideUtils3.h"
#include "presentation/effects/mvTesTypes2.h"
#include "presentation/objects/mvTesObjects4.h"
#include "presentation/show/mvTesLoader2.h"
#include "presentation/show/mvTesSource2.h"
#include "render/drawing/DrawManager3D2.h"

namespace sp::test {

class TLoaderSlides {
 public:
  // path: a packed show already written there.
  TLoaderSlides(const std::string& path, int32_t width, int32_t height) {
    std::u16string error;
    Show = TRef<TTesShowLocator>(GETEXESHOW(U16(path), error));
    auto* source =
        new TTesSource(Show->Accessor->DUPLICATE(), std::exchange(Show->Ini, nullptr), true);
    source->OwnsAccessor = true;
    Source = TRef<TTesSource>(source);
    Producer = TRef<TSlideProducer>(new TSlideProducer(source, nullptr, {width, height}, false));
    Producer->SETSIZE({width, height}, 100, 100, false);
    Device = new TDrawDevice(0);
    Device->SETPARAMS({0, 0, width, height}, {}, false);
    Controller = new TTesDrawController(Device, true);
    Controller->INIT();
    Controller->DRAWER()->SnapshotMode = true;
  }
  ~TLoaderSlides() {
    for (TRef<TTesSlide>& slide : Slides)
      if (slide) slide->UNLOAD(Controller->DRAWER());
    Slides.clear();
    // The host's videos decode on threads of their own into the drawer's textures: they are let
    // go, and their threads end, before the drawer and its device go.
    Producer.Reset();
    WAITACTIVITIES(10000);
    Free(Controller);
    Source.Reset();
    Show.Reset();
  }
  TLoaderSlides(const TLoaderSlides&) = delete;
  TLoaderSlides& operator=(const TLoaderSlides&) = delete;

  T3DDrawer* Drawer() const { return Controller->DRAWER(); }
  // The slide at index (from 0), nil when the show has none there.
  TTesSlide* Slide(int32_t index) {
    if (Slides.size() <= size_t(index)) Slides.resize(size_t(index) + 1);
    TRef<TTesFilter> none;
    TRef<TTesSlide>& slide = Slides[size_t(index)];
    if (!slide) {
      // As the loader prepares a slide: its objects' pictures are made here.
      slide.Reset(Producer->GETTESSLIDE(index, none));
      if (slide) slide->PRELOAD(Controller->DRAWER());
    }
    return slide.get();
  }

  TRef<TTesShowLocator> Show;
  TRef<TTesSource> Source;
  TRef<TSlideProducer> Producer;
  TDrawDevice* Device = nullptr;
  TTesDrawController* Controller = nullptr;

 private:
  std::vector<TRef<TTesSlide>> Slides;
};

}  // namespace sp::test
