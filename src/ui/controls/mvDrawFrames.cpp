#include "ui/controls/mvDrawFrames.h"

namespace sp {

void TDrawFrame::SETCLIPRECT(const TRect& r) {
  if (r == ClipRect || (r.IsEmpty() && ClipRect.IsEmpty())) return;
  ClipRect = r;
  CLIPCHANGED();
}

void TDrawFrame::SETCLIPENABLED(bool enabled) {
  if (uint8_t(enabled) == ClipEnabled) return;
  ClipEnabled = enabled;
  CLIPCHANGED();
}

void TFrameHandler::SETFRAME(TDrawFrame* frame) {
  if (frame == Frame) return;
  if (Frame) Frame->ATTACHHANDLER(nullptr);
  Frame = frame;
  if (Frame) Frame->ATTACHHANDLER(this);
}

void TFrameHandler::DISPOSE() {
  SETFRAME(nullptr);
  TEventHandler::DISPOSE();
}

}  // namespace sp
