/*
 * Switches a control from one state picture to the next, at once or through a timed cross-fade.
 * SETIMAGE fetches the target through the cache and either makes it CurrentImage or hands source
 * and target to the animator; ANIMATE then turns clock time into a phase. UseAnimator decides
 * which of the two GETSNAPSHOT shows. The start, stop and done events must be assigned before use,
 * as even SETIMAGE begins with STOPANIMATE.
 */
#include "ui/controls/mvThemedControlImages.h"

#include "base/core/AssertHook.h"
#include "base/time/WPTIMEUTILS.h"

namespace sp {

namespace {
uint32_t (*gClock)() = WPTIMEUTILS::TIMEGETTIME;

bool HasArea(TImage* image) {
  return image && image->Store && image->Params.Width > 0 && image->Params.Height > 0;
}
}  // namespace

TThemedControlImages::TThemedControlImages() : Animator(new TImageAnimator) {}

void TThemedControlImages::DISPOSE() {
  STOPANIMATE();
  // The animator goes before the cache because it borrows pictures the cache owns.
  Animator.Reset();
  CLEARIMAGECACHE(Cache);
  CurrentImage = nullptr;
  TRefObject::DISPOSE();
}

void TThemedControlImages::CLEAR() {
  // These steps belong together: the fade may mix pictures of the cache that goes here.
  STOPANIMATE();
  CLEARIMAGECACHE(Cache);
  CurrentImage = nullptr;
  UseAnimator = false;
  Animator->SETIMAGE(0, nullptr, {}, false);
  Animator->SETIMAGE(1, nullptr, {}, false);
}

void TThemedControlImages::NEEDIMAGE(const std::u16string& tag, TPoint& offset, TImage*& image) {
  if (GETIMAGEFROMCACHE(Cache, tag, image, offset)) return;
  image = nullptr;
  offset = {};
  if (OnNeedImage) OnNeedImage(tag, offset, image);
  // The answer is cached even when nil, so the event is asked once per tag until CLEAR.
  PUTIMAGETOCACHE(Cache, tag, image, offset);
}

void TThemedControlImages::SETIMAGE(const std::u16string& tag, uint32_t duration, bool cyclic) {
  STOPANIMATE();
  Animator->PingPong = cyclic;
  if (duration > 0) {
    TImage* target = nullptr;
    TPoint targetOffset;
    NEEDIMAGE(tag, targetOffset, target);
    if (HasArea(target)) {
      // The fade starts from what is shown now: the running mix, or the still picture.
      TImage* source = nullptr;
      TPoint sourceOffset;
      // A mix is taken as a separate picture that the animator then owns; a still picture stays
      // the cache's and is only borrowed.
      const bool ownSource = UseAnimator;
      if (UseAnimator) {
        source = Animator->GETUNIQUEIMAGE();
        sourceOffset = Animator->Origin;
      } else {
        source = CurrentImage;
        sourceOffset = CurrentOffset;
      }
      if (source) {
        Animator->SETIMAGE(0, source, sourceOffset, ownSource);
        Animator->SETIMAGE(1, target, targetOffset, false);
        // A picture without pixels cannot be mixed: such a change happens at once.
        if (Animator->Item(0).Bitmap && Animator->Item(1).Bitmap) {
          Animator->SETPHASE(0);
          // UseAnimator is left alone here, so the old picture stays visible until the first tick.
          StartTime = gClock();
          Duration = duration;
          STARTANIMATE();
          return;
        }
      }
    }
  }
  NEEDIMAGE(tag, CurrentOffset, CurrentImage);
  UseAnimator = false;
  DONEANIMATE();
}

void TThemedControlImages::ANIMATE() {
  if (!Running) return;
  const uint32_t elapsed = gClock() - StartTime;
  UseAnimator = true;
  if (elapsed < Duration || Animator->PingPong) {
    // SETIMAGE starts a fade only for a duration above 0, so the division is defined. With
    // Duration 200, a tick after 50 ms gives phase 0.25; a cyclic fade passes phases beyond 1 as
    // well.
    Animator->SETPHASE(float(elapsed) / float(Duration));
    return;
  }
  // Running is already False when OnDoneAnimate fires, and phase 1 replaces whatever the last tick
  // showed, even if that tick came late.
  STOPANIMATE();
  Animator->SETPHASE(1);
  DONEANIMATE();
}

bool TThemedControlImages::GETSNAPSHOT(TImage*& image, TPoint& offset) {
  if (UseAnimator) {
    image = Animator->Image;
    offset = Animator->Origin;
  } else {
    image = CurrentImage;
    offset = CurrentOffset;
  }
  return image != nullptr;
}

void TThemedControlImages::STARTANIMATE() {
  Running = true;
  if (SP_ASSERT(OnStartAnimate, "TThemedControlImages: OnStartAnimate is not assigned"))
    OnStartAnimate(this);
}

void TThemedControlImages::STOPANIMATE() {
  Running = false;
  if (SP_ASSERT(OnStopAnimate, "TThemedControlImages: OnStopAnimate is not assigned"))
    OnStopAnimate(this);
}

void TThemedControlImages::DONEANIMATE() {
  if (SP_ASSERT(OnDoneAnimate, "TThemedControlImages: OnDoneAnimate is not assigned"))
    OnDoneAnimate(this);
}

namespace mvThemedControlImages {
void SetClock(uint32_t (*clock)()) { gClock = clock ? clock : WPTIMEUTILS::TIMEGETTIME; }
}  // namespace mvThemedControlImages

}  // namespace sp
