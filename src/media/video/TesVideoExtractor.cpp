#include "media/video/TesVideoExtractor.h"

#include <cmath>
#include <cstdlib>

#include "base/threads/SysLock.h"

namespace sp {

TTesVideoExtractor::TTesVideoExtractor(TFrameSource* source, bool ownsSource)
    : Source(source),
      OwnsSource(ownsSource),
      SourceHold(ownsSource ? TRef<TFrameSource>(source) : TRef<TFrameSource>::Share(source)) {
  SP_ASSERT(source != nullptr, "");
  if (source) Params = source->Params;
  Cache.reserve(4);
  if (source) STARTACTIVITY([this] { EXTRACTLOOP(); }, false);
}

void TTesVideoExtractor::DISPOSE() {
  // The activity ended before: it holds the extractor while it runs.
  SourceHold.Reset();
  Source = nullptr;
  for (TVideoItem& item : Cache) LetGo(item);
  Cache.clear();
  TActiveMonitor::DISPOSE();
}

void TTesVideoExtractor::LetGo(TVideoItem& item) {
  if (item.Image) item.Image->OnUpdate = nullptr;
  item.CLEAR();
}

int32_t TTesVideoExtractor::FindCached(int32_t index) const {
  for (size_t i = 0; i < Cache.size(); ++i)
    if (Cache[i].Index == index) return static_cast<int32_t>(i);
  return -1;
}

int32_t TTesVideoExtractor::CACHECOUNT() {
  LOCK();
  const auto count = static_cast<int32_t>(Cache.size());
  UNLOCK();
  return count;
}

void TTesVideoExtractor::PUSHITEM(TYUVImage* image) {
  if (!image) return;
  image->OnUpdate = [this](TYUVImage* sender) { UPDATEITEM(sender); };
  LOCK();
  TVideoItem item;
  item.Image = TRef<TYUVImage>::Share(image);
  Cache.push_back(std::move(item));
  UNLOCK();
}

void TTesVideoExtractor::RELEASEITEM(TVideoItem& item) {
  LOCK();
  if (item.Image) Cache.push_back(std::move(item));
  item.CLEAR();
  UNLOCK();
}

bool TTesVideoExtractor::GETITEM(TVideoItem& item, double frameRate, double ms) {
  const int32_t index = TIME2FRAMEINDEX(ms);
  LOCK();
  if (Cache.empty()) {
    UNLOCK();
    item.CLEAR();
    return false;
  }
  size_t best = 0;
  for (size_t i = 1; i < Cache.size(); ++i) {
    const int32_t d = std::abs(Cache[i].Index - index);
    const int32_t bestD = std::abs(Cache[best].Index - index);
    if (d < bestD || (d == bestD && Cache[i].Index < index)) best = i;
  }
  item = std::move(Cache[best]);
  Cache.erase(Cache.begin() + static_cast<ptrdiff_t>(best));
  item.Wanted = index;
  const bool exact = item.Index == index;
  int32_t next = frameRate > 0 ? TIME2FRAMEINDEX(ms + 1000.0 / frameRate) : index + 1;
  if (next == index) ++next;
  // Nothing lies past the last frame (unless the frames wrap).
  if (!Loop && Params.FrameCount >= 1 && next >= Params.FrameCount) next = -2;
  if (next != -2 && item.Index != next && FindCached(next) < 0) Wanted = next;
  UNLOCK();
  return exact;
}

void TTesVideoExtractor::PRELOAD(double ms, bool wait) {
  const int32_t index = TIME2FRAMEINDEX(ms);
  LOCK();
  for (TVideoItem& item : Cache)
    if (item.Image && item.Image->Invalid.load()) item.Index = -3;
  if (FindCached(index) < 0) Wanted = index;
  if (wait) {
    // Bounded: a decoder that never answers must not stop the caller (the engine) for good.
    const uint32_t start = SysLock::TIMEGETTIME();
    while (Wanted == index && FindCached(index) < 0 && !GETABORTED() &&
           SysLock::ElapsedMilliseconds(start, SysLock::TIMEGETTIME()) < PRELOADWAITMS)
      AWAITEX(1);
  }
  UNLOCK();
}

void TTesVideoExtractor::UPDATEITEM(TYUVImage* sender) {
  LOCK();
  for (TVideoItem& item : Cache) {
    if (item.Image.get() != sender) continue;
    if (item.Index >= 0) Wanted = item.Index;
    item.Index = -2;
    break;
  }
  UNLOCK();
}

void TTesVideoExtractor::CLEAR() {
  // The activity's thread ends here, not whenever its last reference goes: it keeps a decoder
  // and a GL context of its own while it lives. A picture it was decoding comes back before it
  // ends and goes with the rest.
  STOPACTIVITY();
  LOCK();
  for (TVideoItem& item : Cache) LetGo(item);
  Cache.clear();
  UNLOCK();
}

int32_t TTesVideoExtractor::TIME2FRAMEINDEX(double ms) const {
  const double frames = std::round(ms * Params.FramesPerSecond / 1000.0);
  if (!(frames > 0)) return 0;
  const int32_t count = Params.FrameCount;
  if (count < 1) return 0;
  if (frames >= count) {
    if (Loop) return static_cast<int32_t>(std::fmod(frames, count));
    return count - 1;
  }
  return static_cast<int32_t>(frames);
}

void TTesVideoExtractor::FRAMEINDEX2TIMEBEGINEND(int32_t index, double& begin, double& end) const {
  const double fps = Params.FramesPerSecond > 0 ? Params.FramesPerSecond : 1.0;
  begin = (index - 0.5) * 1000.0 / fps;
  end = (index + 0.5) * 1000.0 / fps;
}

bool TTesVideoExtractor::ExtractOne() {
  while (!GETABORTED() && (Wanted == -2 || Cache.empty())) AWAIT();
  if (GETABORTED()) return false;
  const int32_t w = Wanted;
  if (FindCached(w) >= 0) {
    Wanted = -2;
    return true;
  }
  // The picture farthest from w makes room; on a tie the later one lying after w.
  size_t far = 0;
  for (size_t i = 1; i < Cache.size(); ++i) {
    const int32_t d = std::abs(Cache[i].Index - w);
    const int32_t farD = std::abs(Cache[far].Index - w);
    if (d > farD || (d == farD && Cache[i].Index > w)) far = i;
  }
  TVideoItem item = std::move(Cache[far]);
  Cache.erase(Cache.begin() + static_cast<ptrdiff_t>(far));
  UNLOCK();
  bool decoded = false;
  try {
    decoded = Source->GETFRAME(w, item.Image.get());
  } catch (...) {
    // A frame that throws is a frame that failed: the activity goes on.
  }
  LOCK();
  if (decoded) item.Image->Invalid.store(false);
  item.Index = w;
  Cache.push_back(std::move(item));
  if (Wanted == w) Wanted = -2;
  return true;
}

void TTesVideoExtractor::EXTRACTLOOP() {
  LOCK();
  try {
    while (ExtractOne()) {
      // Let the engine take the lock between two frames.
      UNLOCK();
      SysLock::SLEEP(0);
      LOCK();
    }
  } catch (...) {
  }
  Ended.store(true);
  UNLOCK();
  // Whatever ended the loop ends the extractor: waiters must not wait for it any longer.
  ABORT();
}

}  // namespace sp
