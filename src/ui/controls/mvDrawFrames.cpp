/*
 * Holds the parts of the frame tree that do not depend on the platform: clip changes are passed on
 * only when they make a difference, a new child is relinked at its place in paint order, and a
 * handler leaves its old frame before it joins the next.
 */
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

TDrawFrame* TDrawFrame::INSERTFRAME(TDrawFrame* next) {
  TDrawFrame* f = ADDFRAME();
  if (!f || !next || next == f || next->Parent != this || f->Parent != this) return f;
  // Out of the end of the sibling chain...
  (f->Prev ? f->Prev->Next : FirstChild) = f->Next;
  (f->Next ? f->Next->Prev : LastChild) = f->Prev;
  // ...and in just before next.
  f->Next = next;
  // Must be read before next->Prev is overwritten below, or the link to the earlier sibling is
  // lost.
  f->Prev = next->Prev;
  (next->Prev ? next->Prev->Next : FirstChild) = f;
  next->Prev = f;
  return f;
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
