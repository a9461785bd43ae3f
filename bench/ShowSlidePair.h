// Two slides of a packed show, made as the loader makes them, the second coming in over the first
// with its transition, composed by a root item of their own on a clock the benchmark moves: the
// benchmarks that draw a show's transition draw slides the player's own rules judge. Header-only.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "ComposedSlides.h"
#include "ProjectTextBuilder.h"
#include "ShowFixtures.h"
#include "engine/frame/TesRootItem.h"
#include "engine/frame/mvTesEngineUtils2.h"
#include "engine/slides/mvTesSlideUtils3.h"
#include "presentation/effects/mvTesTypes2.h"
#include "presentation/objects/mvTesObjects4.h"
#include "presentation/show/mvTesLoader2.h"
#include "presentation/show/mvTesSource2.h"
#include "render/drawing/DrawManager3D2.h"

namespace sp::bench {

// The head of a project of two slides for a screen of the size, in a window without a border:
// the first shows until 10 s, the second until 20 s. The slides' sections follow it.
inline void TwoSlideProjectHead(test::ProjectTextBuilder& b, TSize size) {
  b.Section("Main")
      .Key("TesVersion", "7.2")
      .Key("opt_scr_full", "0")
      .Key("opt_withoutborder", "1")
      .Key("opt_scr_width", std::to_string(size.cx))
      .Key("opt_scr_height", std::to_string(size.cy));
  b.Section("Times")
      .Key("opt_slidescount", "2")
      .Key("opt_synchpos1", "10000")
      .Key("opt_synchpos2", "20000");
}

// A slide's transition in.
inline void SlideTransition(test::ProjectTextBuilder& b, const std::string& kind, int32_t ms) {
  b.Object("TheEffect", "AnEffect").Key("ref", kind).Key("time", std::to_string(ms)).End();
}

// A project of two slides, each the picture of its file as its background, the second dissolving
// in over ms.
inline std::string PictureSlidesProject(TSize size, const std::string& first,
                                        const std::string& second, int32_t ms) {
  test::ProjectTextBuilder b;
  TwoSlideProjectHead(b, size);
  const std::string* files[2] = {&first, &second};
  for (int n = 1; n <= 2; ++n) {
    b.Section("Slide" + std::to_string(n)).Key("bstyle", "2").Key("bfn", *files[n - 1]);
    SlideTransition(b, n == 1 ? "quick" : "dissolve", ms);
  }
  return b.Text();
}

class TShowSlidePair {
 public:
  // path: a packed show of at least two slides, the second with a transition in; its slides are
  // made for a screen of the size and preloaded for the drawer.
  TShowSlidePair(const std::string& path, T3DDrawer* drawer, TSize size) : Drawer(drawer) {
    std::u16string error;
    Show = TRef<TTesShowLocator>(GETEXESHOW(test::U16(path), error));
    if (!Show) return;
    auto* source =
        new TTesSource(Show->Accessor->DUPLICATE(), std::exchange(Show->Ini, nullptr), true);
    source->OwnsAccessor = true;
    Source = TRef<TTesSource>(source);
    Producer = TRef<TSlideProducer>(new TSlideProducer(source, nullptr, size, false));
    Producer->SETSIZE(size, 100, 100, false);
    TRef<TTesFilter> none;
    Outgoing.Reset(Producer->GETTESSLIDE(0, none));
    Incoming.Reset(Producer->GETTESSLIDE(1, Transition));
    if (!Outgoing || !Incoming || !Transition) return;
    Length = Transition->Length;
    const double start = Incoming->SlideStart, end = Incoming->SlideEnd;
    Slides[0] = new test::TClockSlide(
        Clock, {Outgoing->SlideStart, start, 0, Length, start + Length}, Outgoing.get(), nullptr);
    Slides[1] = new test::TClockSlide(Clock, {start, end, Length, 0, end}, Incoming.get(),
                                      Transition.get());
    Root = TRef<TRootItem>(new TRootItem(true));
    Outgoing->PRELOAD(drawer);
    Incoming->PRELOAD(drawer);
    Ok = true;
  }
  ~TShowSlidePair() {
    Root.Reset();
    for (TComposedSlide* slide : Slides) delete slide;
    if (Outgoing) Outgoing->UNLOAD(Drawer);
    if (Incoming) Incoming->UNLOAD(Drawer);
    Transition.Reset();
    Outgoing.Reset();
    Incoming.Reset();
    Producer.Reset();
    Source.Reset();
    Show.Reset();
  }
  TShowSlidePair(const TShowSlidePair&) = delete;
  TShowSlidePair& operator=(const TShowSlidePair&) = delete;

  // Composes the frame at phase ms into the transition given (nil: the show's own), each slide
  // at the show's time of that frame.
  TRootItem* At(double phase, TTesFilter* transition = nullptr) {
    static_cast<test::TClockSlide*>(Slides[1])->Effect = transition ? transition : Transition.get();
    Clock = Incoming->SlideStart + phase;
    Outgoing->SETTIME(Clock, true);
    Incoming->SETTIME(Clock, true);
    Root->SETPARAMS(Slides, nullptr);
    return Root.get();
  }

  bool Ok = false;
  // The show's transition into the second slide and its length in ms.
  TRef<TTesFilter> Transition;
  double Length = 0;
  TRef<TTesSlide> Outgoing, Incoming;

 private:
  T3DDrawer* Drawer;
  TRef<TTesShowLocator> Show;
  TRef<TTesSource> Source;
  TRef<TSlideProducer> Producer;
  double Clock = 0;
  std::vector<TComposedSlide*> Slides{nullptr, nullptr};
  TRef<TRootItem> Root;
};

}  // namespace sp::bench
