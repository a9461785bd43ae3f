// A viewer whose engine never runs a thread: its START answers as the test says, false as when
// there is no memory for the thread's stack, true for a thread that the test stands in for (no
// frame comes but the one it reports). Header-only.
#pragma once

#include "engine/playback/mvTesShowViewer.h"
// A class derived from the engine needs the whole of what the engine holds.
#include "engine/overlay/ThirdSlideFace.h"
#include "engine/slides/mvTesSlideLoader2.h"
#include "media/music/mvTesMusicPlayer2.h"

namespace sp::test {

template <bool StartAnswer>
class TEngineWithoutThread : public TTesEngine {
 public:
  using TTesEngine::TTesEngine;
  bool START() override { return StartAnswer; }
};

template <bool StartAnswer>
class TViewerWithoutEngineThread : public TTesShowViewer {
 public:
  using TTesShowViewer::TTesShowViewer;

 protected:
  TTesEngine* NEWENGINE(TSysDevice* device) override {
    return new TEngineWithoutThread<StartAnswer>(device, true, true, false, GETCLIENTEVENTS());
  }
};

}  // namespace sp::test
