/*
 * Drives the slide cache from a thread of its own and passes each changed window to the target
 * queue. The constructor ties loader, producer and cache to one shared timing; each loop pass
 * reads the show time from it, and the cache calls back into DOSLIDESYNCH when its window changes.
 * INIT must set the geometry before the thread starts.
 */
#include "engine/slides/mvTesSlideLoader2.h"

#include "base/core/AssertHook.h"
#include "base/forms/ScreenInfo.h"
#include "base/ini/mvIni.h"
#include "base/log/wpLog.h"
#include "base/text/mvUTF8.h"
#include "base/time/WPTIMEUTILS.h"
#include "engine/slides/SlideList.h"

namespace sp {

TTesSlideLoader::TTesSlideLoader(TTesSource* source, int32_t preloadCount, TSize virtualSize,
                                 bool ownsSource)
    : Source(source), OwnsSource(ownsSource), Timing(new TTiming) {
  if (TScreenInfo* screens = CURRENTSCREENINFO()) Size = screens->GETSCREENSIZE();
  if (!SP_ASSERT(source != nullptr, "TTesSlideLoader - Source=nil")) return;
  // The cache owns the producer; the loader keeps the source.
  auto* producer = new TSlideProducer(source, nullptr, virtualSize, false);
  // Without a timing GETDRAWCONTAINER returns nil, so no slide would ever be built.
  producer->Timing = TRef<TTiming>::Share(Timing.get());
  Cache.Reset(new TSlideCache(producer, true, preloadCount));
  Cache->OnSlideSynch = [this](TSlideCache* cache, TDrawContainer* const* items, int32_t count) {
    return DOSLIDESYNCH(cache, items, count);
  };

  TIniList* main = source->MainSection;
  auto key = [main](std::u16string_view name) { return main ? main->FINDIDENT(name) : nullptr; };
  Caption = main ? main->GETSTRING(u"projectname", u"TesShow") : u"TesShow";
  ScreenMode = TOINT(key(u"opt_scr_full"), 1);
  if (ScreenMode == 0) {
    HasBorder = !TOBOOL(key(u"opt_withoutborder"), false);
    if (HasBorder && main) Caption = main->GETSTRING(u"opt_scr_caption", Caption);
  }
  // Modes 0 and 3 use the configured size, 640 x 480 by default; others keep the screen's.
  if (ScreenMode == 0 || ScreenMode == 3)
    Size = {TOINT(key(u"opt_scr_width"), 640), TOINT(key(u"opt_scr_height"), 480)};
}

void TTesSlideLoader::DISPOSE() {
  // A loader still running is told to end first; if it waits in SEND, its target's owner must
  // keep handling messages until it has.
  if (GETBUSY() && !IsCurrentThread()) {
    ABORT();
    WAITTHREADEXIT();
  }
  TTesThread::DISPOSE();
  // The cache goes before the source, because its producer holds a plain pointer to it.
  Cache.Reset();
  if (OwnsSource) FreeAndNil(Source);
  Source = nullptr;
  Target.Reset();
  Timing.Reset();
}

void TTesSlideLoader::INIT(bool cover) {
  if (TSlideProducer* producer = GETPRODUCER()) producer->SETSIZE(Size, 100, 100, cover);
}

TRect TTesSlideLoader::GETVIEWPORT() const {
  TSlideProducer* producer = GETPRODUCER();
  return producer ? producer->GETVIEWPORTRECT() : TRect{};
}

void TTesSlideLoader::MAINLOOP() {
  if (Cache) Cache->UPDATEONE(Timing->GETTIME());
  WPTIMEUTILS::SLEEP(10);
}

void TTesSlideLoader::FINALIZER() {
  if (OnThreadEnd) OnThreadEnd();
  TTesThread::FINALIZER();
}

void TTesSlideLoader::LOOPFAILED(const char* what) {
  LOG()->STR(u"TTesSlideLoader: the loader stopped: " + UTF8TOWIDESTRING(what));
  Failed.store(true);
}

bool TTesSlideLoader::DOSLIDESYNCH(TSlideCache*, TDrawContainer* const* items, int32_t count) {
  // With no target nobody can be drawing, so the cache may free what it removed.
  if (!Target) return true;
  TRef<TSlideData> data(new TSlideData(items, count));
  Target->SEND(EventCode, data.get());
  // A closed queue drops the list unread (the engine is stopping but may finish a frame).
  auto* queue = dynamic_cast<TThreadEventList*>(Target.get());
  // On false the cache puts the removed container back instead of freeing it: if slide 4 leaves 4,
  // 5, 6 and the list 5, 6 is dropped, 4 stays alive.
  return !queue || !queue->GETCLOSED();
}

}  // namespace sp
