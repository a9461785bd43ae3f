// A project text from arbitrary bytes made into a show source and the show's input mapping, over
// a file accessor with no files. Every key with every modifier and every mouse event is asked of
// the mapping; the frame interpolator is fed the slides' times at a spread of show times, and the
// engine protocol's slide list and position requests are run over the slides' times. Then the
// slide window is built at a spread of show times (pictures are placeholders) and the show's
// dialogs are made and drawn.
#include <cmath>
#include <cstdlib>
#include <span>

#include "FuzzSetup.h"
#include "ShowBindingsWindow.h"
#include "engine/clock/mvFrameInterpolation.h"
#include "engine/input/mvTesInputMapping.h"
#include "engine/protocol/mvTesEngineTypes.h"
#include "engine/slides/mvTesSlideUtils3.h"
#include "presentation/show/mvTesLoader2.h"
#include "presentation/show/mvTesSource2.h"

using namespace sp;

#define CHECK(cond) \
  if (!(cond)) std::abort()

namespace {

constexpr int32_t kSlidesAsked = 500;

void AskKeys(TInputMappingClass& m) {
  for (uint32_t key = 0; key < 0x110; ++key) {
    for (uint32_t shift = 0; shift < 16; ++shift) {
      for (TKeyAction action = 0; action < 3; ++action) {
        uint16_t k = static_cast<uint16_t>(key);
        TKeyMap* map = m.PROCESSKEY(static_cast<TShiftState>(shift), k, action);
        if (m.ScreenSaver) {
          CHECK(map == m.ExitEntry && map->Info.Action == 1);
          continue;
        }
        if (!map) continue;
        CHECK(key < 256);
        CHECK(map->KeyAction == action && (shift & map->Mask) == map->State);
      }
    }
  }
}

void AskMouse(TInputMappingClass& m) {
  const int32_t positions[][2] = {{0, 0},
                                  {3, 2},
                                  {-2147483647 - 1, 0},
                                  {2147483647, 2147483647},
                                  {100, -100},
                                  {2147483647, -2147483647 - 1}};
  for (const auto& p : positions) {
    for (int32_t button : {0, 1, 4, 5}) {
      for (TMouseAction action = 0; action < 4; ++action) {
        for (TShiftState shift : {0, 1, 8}) {
          TTesActionInfo info{99, 99, u"x"};
          m.PROCESSMOUSE(shift, p[0], p[1], button, action, info);
          CHECK(info.Action <= 7);
        }
      }
    }
  }
}

// The slides' times through the smoothing and the protocol's slide list.
void AskTimes(TTesSource& source) {
  TRef<TThreadEventList> main(new TThreadEventList);
  struct TEngine : TCustomTesEngine {
    using TCustomTesEngine::POSTPOSITION;
    using TCustomTesEngine::PROCESSASYNCOPEN;
    using TCustomTesEngine::TCustomTesEngine;
    void MAINLOOP() override {}
  };
  TRef<TEngine> engine(new TEngine(main.get()));
  TFrameInterpolator smoothing;
  int32_t pulses = 0;
  const int32_t slides = std::min(source.SlidesCount, kSlidesAsked);
  TRef<TTiming> timing(new TTiming);
  TRef<TDrawContainer> window[3];
  for (int32_t i = -2; i < slides * 2; ++i) {
    TSlideTimes t;
    source.GETSLIDETIMESWITHREP(i, t);
    for (double time : {t.Start, t.End, t.VisibleEnd}) {
      const double out = smoothing.PULSE(time);
      // Warm-up and ring filling pass the clock through.
      if (++pulses <= 48) CHECK(out == time || std::isnan(time));
      timing->Time = time;
    }
    auto* c = new TDrawContainer;
    c->Timing = TRef<TTiming>::Share(timing.get());
    c->Times = t;
    c->AbsIndex = i;
    window[0] = std::move(window[1]);
    window[1] = std::move(window[2]);
    window[2].Reset(c);
    TDrawContainer* items[3] = {window[0].get(), window[1].get(), window[2].get()};
    int32_t count = 0;
    while (count < 3 && items[count]) ++count;
    engine->GETEVENTLIST()->POST(TEE_SLIDELIST, new TSlideData(items, count));
    auto* request = new TOpenParams;
    const int32_t id = engine->NEXTOPENID();
    request->OpenId = id;
    request->Position = std::isfinite(t.Start)
                            ? static_cast<int32_t>(std::fmod(std::fabs(t.Start), 2147483647.0))
                            : 0;
    engine->GETEVENTLIST()->POST(TEE_OPEN, request);
    engine->GETEVENTLIST()->PROCESSEVENTS();
    engine->PROCESSASYNCOPEN();
    CHECK(engine->GETCONTAINERCOUNT() == count);
    CHECK(engine->GETCURRENTOPENID() == id);
    engine->POSTPOSITION(id, 0, false);
  }
  main->PROCESSEVENTS();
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
  TRef<TInputMappingClass> mapping(new TInputMappingClass(ini.get()));
  AskKeys(*mapping);
  AskMouse(*mapping);
  TRef<TTesSource> source(new TTesSource(fuzz::EmptyFileAccessor(), ini.Detach(), true));
  source->OwnsAccessor = true;
  AskTimes(*source);
  fuzz::BuildSlideWindow(source.get());
  return 0;
}
