// Decodes the frames of one frame source ahead of playback on its own activity thread, so that
// the engine never waits for the decoder while it draws. A small cache of pictures circulates:
// the drawing side borrows the picture nearest to the show time and hands it back; the activity
// decodes the frame asked for next into the cached picture farthest from it.
//
// Threads: the engine thread (GETITEM, RELEASEITEM, PRELOAD), the slide loader (PUSHITEM,
// PRELOAD), the drawer (UPDATEITEM through a picture's OnUpdate) and the activity share the cache
// under the monitor's lock; decoding runs outside it. The activity holds a reference to the
// extractor until it ends: owners CLEAR before they let go, which ends and joins its thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "base/threads/mvMonitors.h"
#include "media/video/mvVideoSource.h"

namespace sp {

// A picture of the cache and the frames it stands for. Whoever holds the item holds one
// reference to the picture.
struct TVideoItem {
  TRef<TYUVImage> Image;
  // The frame the borrower asked for, and the frame the picture holds; -2 none.
  int32_t Wanted = -2;
  int32_t Index = -2;

  void CLEAR() {
    Image.Reset();
    Wanted = -2;
    Index = -2;
  }
};

class TTesVideoExtractor : public TActiveMonitor {
 public:
  // How long PRELOAD with wait waits for the activity before it settles for what is cached.
  static constexpr uint32_t PRELOADWAITMS = 300;

  // Copies the source's parameters and starts the activity. The extractor holds the source
  // until it goes: the caller's reference is taken over when ownsSource, else one is added.
  TTesVideoExtractor(TFrameSource* source, bool ownsSource);

  // Gives a picture to the cache (one more reference is taken); it stands for no frame yet.
  void PUSHITEM(TYUVImage* image);
  // Hands a borrowed item back to the cache and empties the caller's copy.
  void RELEASEITEM(TVideoItem& item);
  // Lends the cached picture nearest to the frame of ms into item (the caller hands it back
  // with RELEASEITEM) and asks for the frame after it; true only when it holds that very frame.
  // An empty cache clears item and answers false.
  bool GETITEM(TVideoItem& item, double frameRate, double ms);
  // Asks for the frame of ms unless cached; pictures flagged invalid are made to hold no frame.
  // With wait, waits until the activity has done it, the extractor is aborted or
  // PRELOADWAITMS passed.
  void PRELOAD(double ms, bool wait);
  // The drawer lost the picture's content: it holds no frame and its frame is wanted again.
  void UPDATEITEM(TYUVImage* sender);
  // Aborts the activity, waits until its thread has ended and lets every cached picture go.
  // Not on the activity's thread, nor with the monitor held.
  void CLEAR();
  // The frame nearest to ms: 0 before the start, the last frame (0 without frames) past the end.
  int32_t TIME2FRAMEINDEX(double ms) const;
  void FRAMEINDEX2TIMEBEGINEND(int32_t index, double& begin, double& end) const;

  // Cached pictures; under the monitor.
  int32_t CACHECOUNT();
  bool ENDED() const { return Ended.load(); }

  TFrameSource* Source = nullptr;
  bool OwnsSource = false;
  // A copy of the source's; read-only after construction.
  TVideoParams Params;
  // Past the end, frames wrap instead of holding the last one. Set before the first request.
  bool Loop = false;

 protected:
  void DISPOSE() override;

 private:
  void EXTRACTLOOP();
  // One round of the activity with the monitor held; false when aborted.
  bool ExtractOne();
  int32_t FindCached(int32_t index) const;
  void LetGo(TVideoItem& item);

  TRef<TFrameSource> SourceHold;
  // Under the monitor.
  std::vector<TVideoItem> Cache;
  int32_t Wanted = -2;
  std::atomic<bool> Ended{false};
};

}  // namespace sp
