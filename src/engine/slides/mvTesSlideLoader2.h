// The slide loader: a thread that keeps the window of prepared slides around the show time that
// the engine writes into the shared timing, one build per 10 ms pass, and hands every changed
// window to the engine only through a blocking message, so that a container is never freed while
// the engine may still draw it.
//
// Threads: made, INIT and GETVIEWPORT on the engine's thread while the loader thread is not
// running (Target too is set before START); MAINLOOP and the cache on the loader thread. The
// loader runs until aborted; whoever aborts it keeps handling the target queue until the thread
// has ended, because the loader may be blocked in SEND.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "base/core/SysObj2.h"
#include "base/core/Types.h"
#include "base/threads/mvTesThreads.h"
#include "base/threads/mvThreadEventList.h"
#include "engine/slides/mvTesSlideUtils3.h"
#include "engine/slides/mvTesTimings2.h"
#include "presentation/show/mvTesSource2.h"

namespace sp {

class TTesSlideLoader : public TTesThread {
 public:
  // The slide list message the loader sends to its target.
  static constexpr uint32_t SLIDELISTEVENT = 101;

  // Not started. A nil source is reported; such a loader builds nothing. Reads the window options
  // of the project's [main] section; the size starts as the main screen's.
  TTesSlideLoader(TTesSource* source, int32_t preloadCount, TSize virtualSize, bool ownsSource);

  // The slide geometry for the current size, at scale 100, fit or cover.
  void INIT(bool cover);
  TRect GETVIEWPORT() const;

  TSize GETSIZE() const { return Size; }
  void SETSIZE(TSize size) { Size = size; }
  const std::u16string& GETCAPTION() const { return Caption; }
  bool GETHASBORDER() const { return HasBorder; }
  int32_t GETSCREENMODE() const { return ScreenMode; }
  TTesSource* GETSOURCE() const { return Source; }
  TSlideCache* GETCACHE() const { return Cache.get(); }
  TSlideProducer* GETPRODUCER() const { return Cache ? Cache->GETPRODUCER() : nullptr; }
  TTiming* GETTIMING() const { return Timing.get(); }
  // True once a pass raised (memory ran out) and ended the thread: no more slides will come.
  bool GETFAILED() const { return Failed.load(); }

  // The engine's queue and the code of the slide list message; set before START.
  TRef<TPostEventList> Target;
  uint32_t EventCode = SLIDELISTEVENT;
  // Runs on the loader thread as it ends, so that whatever the preload callback started on this
  // thread (a drawing context) is released there; set before START.
  std::function<void()> OnThreadEnd;

 protected:
  // One pass: the cache's step at the show time, then a pause.
  void MAINLOOP() override;
  void FINALIZER() override;
  void LOOPFAILED(const char* what) override;
  // The thread is waited for first: the cache and the source are its.
  void DISPOSE() override;
  // Hands the window to the target and returns once the target has handled it (or its queue
  // was closed).
  bool DOSLIDESYNCH(TSlideCache* cache, TDrawContainer* const* items, int32_t count);

 private:
  TSize Size{};
  std::u16string Caption;
  bool HasBorder = true;
  TTesSource* Source = nullptr;
  bool OwnsSource = false;
  TRef<TSlideCache> Cache;
  int32_t ScreenMode = 1;
  TRef<TTiming> Timing;
  std::atomic<bool> Failed{false};
};

}  // namespace sp
