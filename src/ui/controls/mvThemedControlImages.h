// The state pictures of a themed control: one picture per state tag, drawn once through
// OnNeedImage and kept in a cache, and the cross-fade from the picture shown to the next one,
// advanced by the control's animation ticks.
//
// Ownership: the cache owns every picture; CurrentImage is the cache's. The animator borrows the
// two pictures it mixes, except the snapshot it is handed when a running fade is interrupted,
// which it owns. After a fade has ticked, the picture shown is the animator's mix (also at its
// end, at phase 1), and the next fade starts from that mix.
//
// Clock: the program's millisecond clock, read as unsigned 32-bit differences (they hold across
// the clock's wrap); tests replace it with SetClock.
//
// Threads: main thread only, like the controls.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "base/core/SysObj2.h"
#include "base/core/Types.h"
#include "imaging/bitmaps/mvBitmapUtils.h"
#include "imaging/images/mvImage.h"
#include "ui/controls/mvThemedControlImageCache.h"

namespace sp {

class TThemedControlImages : public TRefObject {
 public:
  // Produces the picture of a tag (nil allowed) with its offset; the caller owns the picture.
  using TNeedImageEvent =
      std::function<void(const std::u16string& tag, TPoint& offset, TImage*& image)>;
  using TNotifyEvent = std::function<void(TRefObject* sender)>;

  TThemedControlImages();

  // Stops the fade and forgets every cached picture; the next SETIMAGE switches at once.
  void CLEAR();
  // The cached picture of tag (still the cache's), asking OnNeedImage and caching its answer
  // (nil too) when the tag is new.
  void NEEDIMAGE(const std::u16string& tag, TPoint& offset, TImage*& image);
  // Shows the picture of tag: faded to over duration ms when a picture is shown and the target
  // has area, else at once (then DONEANIMATE). A cyclic fade runs back and forth until the next
  // SETIMAGE or CLEAR.
  void SETIMAGE(const std::u16string& tag, uint32_t duration, bool cyclic);
  // One animation tick of the running fade; nothing while none runs.
  void ANIMATE();
  // The picture shown and its offset; False when there is none.
  bool GETSNAPSHOT(TImage*& image, TPoint& offset);

  // Each calls its event with this object as sender; an unassigned event is reported.
  void STARTANIMATE();
  void STOPANIMATE();
  void DONEANIMATE();

  bool GETRUNNING() const { return Running; }

  TImageCache Cache;
  TRef<TImageAnimator> Animator;
  uint32_t StartTime = 0;
  uint32_t Duration = 0;
  // The cache's; shown while UseAnimator is False.
  TImage* CurrentImage = nullptr;
  TPoint CurrentOffset;
  bool UseAnimator = false;
  TNeedImageEvent OnNeedImage;
  TNotifyEvent OnStopAnimate;
  TNotifyEvent OnStartAnimate;
  TNotifyEvent OnDoneAnimate;

 protected:
  void DISPOSE() override;

 private:
  // Between STARTANIMATE and STOPANIMATE.
  bool Running = false;
};

namespace mvThemedControlImages {
// The clock fades read (the program's clock unless replaced); nil restores it.
void SetClock(uint32_t (*clock)());
}  // namespace mvThemedControlImages

}  // namespace sp
