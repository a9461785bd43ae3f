/*
 * Shows the current snapshot of a TThemedControlImages and moves its fade along with animation
 * ticks. The images call back through the hooks set in the constructor: they ask NEEDIMAGE for
 * pictures and start or stop the ticks, and each tick reaches DOANIMATE, which advances them and
 * invalidates the snapshot. A new size or theme clears the cached pictures before UPDATEIMAGE is
 * called.
 */
#include "ui/controls/mvThemedAnimatedControl.h"

namespace sp {

TThemedControlAnimatedPart::TThemedControlAnimatedPart(TDrawFrame* frame)
    : TFrameControl(frame), Images(new TThemedControlImages) {
  // Bound late, so that descendants' overrides answer.
  Images->OnNeedImage = [this](const std::u16string& tag, TPoint& offset, TImage*& image) {
    NEEDIMAGE(tag, offset, image);
  };
  Images->OnStartAnimate = [this](TRefObject* sender) { STARTANIMATEEVENT(sender); };
  Images->OnStopAnimate = [this](TRefObject* sender) { STOPANIMATEEVENT(sender); };
  Images->OnDoneAnimate = [this](TRefObject* sender) { DONEANIMATEEVENT(sender); };
}

void TThemedControlAnimatedPart::DISPOSE() {
  // The images' callbacks hold a plain pointer to this part, so its reference goes before the base
  // disposal. Later calls find Images null, which the methods here check for.
  Images.Reset();
  TFrameControl::DISPOSE();
}

void MOVEANIMATIONTICKS(TFrameControl* ctrl, TRootControl* oldRoot, TThemedControlImages* images) {
  // Repeats until no binding is left, since a control may be bound more than once.
  while (STOPANIMATEEX(oldRoot, ctrl)) {
  }
  if (!images || !images->GETRUNNING()) return;
  // Stopping first avoids a double binding if the control already gets ticks in its new tree.
  STOPANIMATE(ctrl);
  STARTANIMATE(ctrl);
}

void TThemedControlAnimatedPart::SETFRAME(TDrawFrame* frame) {
  if (frame == Frame) return;
  // The ticks come from the root's notifier: leaving the tree leaves it.
  TRootControl* oldRoot = GETROOTCONTROL(this);
  TFrameControl::SETFRAME(frame);
  MOVEANIMATIONTICKS(this, oldRoot, Images.get());
}

void TThemedControlAnimatedPart::SETIMAGE(const std::u16string& tag, uint32_t duration) {
  if (!Images) return;
  Images->SETIMAGE(tag, duration, false);
  REFRESH();
}

void TThemedControlAnimatedPart::NEEDIMAGE(const std::u16string& tag, TPoint& offset,
                                           TImage*& image) {
  (void)tag;
  offset = {};
  image = nullptr;
}

void TThemedControlAnimatedPart::STARTANIMATEEVENT(TRefObject* sender) {
  (void)sender;
  STARTANIMATE(this);
}

void TThemedControlAnimatedPart::STOPANIMATEEVENT(TRefObject* sender) {
  (void)sender;
  STOPANIMATE(this);
}

void TThemedControlAnimatedPart::DOANIMATE() {
  TFrameControl::DOANIMATE();
  if (!Images) return;
  Images->ANIMATE();
  REFRESH();
}

void TThemedControlAnimatedPart::DOAFTERSETSIZE() {
  if (Images) {
    Images->CLEAR();
    UPDATEIMAGE();
  }
  TFrameControl::DOAFTERSETSIZE();
}

void TThemedControlAnimatedPart::DODEVTHEMECHANGE() {
  if (!Images) return;
  Images->CLEAR();
  UPDATEBOUNDS();
  UPDATEIMAGE();
  REFRESH();
}

void TThemedControlAnimatedPart::DOPAINT(TDrawSurface* surface) {
  TImage* image = nullptr;
  TPoint offset;
  if (!surface || !Images || !Images->GETSNAPSHOT(image, offset)) return;
  // An offset of (4, 2) and a 16 by 16 picture give the rectangle 4, 2, 20, 18, the same one
  // REFRESH invalidates.
  surface->DRAWIMAGE(image,
                     {offset.X, offset.Y, offset.X + image->Params.Width,
                      offset.Y + image->Params.Height},
                     offset.X, offset.Y);
}

void TThemedControlAnimatedPart::REFRESH() {
  TImage* image = nullptr;
  TPoint offset;
  if (!Frame || !Images || !Images->GETSNAPSHOT(image, offset)) return;
  INVALIDATERECT({offset.X, offset.Y, offset.X + image->Params.Width,
                  offset.Y + image->Params.Height});
}

}  // namespace sp
