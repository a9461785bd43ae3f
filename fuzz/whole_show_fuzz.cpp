// A whole show from arbitrary bytes: the container written to a file and opened by the loader, its
// project text made into a show source, and the first slides made as the engine's slide producer
// makes them (pictures read from the container), preloaded, drawn for one frame into the
// recording drawer and unloaded. Whatever the bytes, this ends without a fault; a container the
// loader refuses gives one of its error texts.
#include <algorithm>
#include <cstdlib>

#include "FuzzSetup.h"
#include "RecordingDrawer.h"
#include "ShowFileFuzz.h"
#include "engine/EngineUnits.h"
#include "engine/slides/mvTesSlideUtils3.h"
#include "engine/slides/mvTesTimings2.h"
#include "presentation/objects/mvTesObjects4.h"
#include "presentation/show/mvTesSource2.h"

using namespace sp;

namespace {

// Slides made of one show: enough to reach a transition and a second slide's pictures.
constexpr int32_t kSlidesDrawn = 2;

// One frame of the container's slide at the middle of its time, as the engine draws it.
void DrawOneFrame(TDrawContainer* container, test::TRecordingDrawer* drawer) {
  TTesSlide* slide = container->Slide;
  if (!slide) return;
  const double middle = (container->Times.Start + container->Times.End) / 2;
  slide->PRELOAD(drawer);
  slide->PRELOADEX(drawer, 0);
  slide->SETTIME(middle - container->RepOffset, true);
  drawer->DRAWITEM(slide);
  if (drawer->DrawNesting != 0) std::abort();
  drawer->Calls.clear();
  slide->UNLOAD(drawer);
}

void PlayShow(TTesShowLocator* show) {
  TTesSource* source = show->GETSOURCE();
  if (!source) return;
  TRef<TSlideProducer> producer(new TSlideProducer(source, nullptr, {0, 0}, false));
  producer->Timing.Reset(new TTiming);
  producer->SETSIZE({320, 240}, 100, 100, false);
  TRef<test::TRecordingDrawer> drawer(new test::TRecordingDrawer);
  const int32_t slides = std::min(source->SlidesCount, kSlidesDrawn);
  for (int32_t i = 0; i < slides; ++i) {
    TRef<TDrawContainer> container(producer->GETDRAWCONTAINER(i));
    if (container) DrawOneFrame(container.get(), drawer.get());
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::InitializePresentationOnce();
  InitializeEngineUnits();
  fuzz::MakeScratchShowFolder("whole_show_fuzz");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TRef<TTesShowLocator> show(fuzz::OpenInputAsShow(data, size));
  if (show) PlayShow(show.get());
  return 0;
}
