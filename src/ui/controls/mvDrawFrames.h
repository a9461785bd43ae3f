// The frame tree that frame controls paint into, and the base of everything painted into a frame.
// A frame is a node with an origin in its parent, an optional clip, a visibility flag and one
// handler; the platform (or a test) supplies the class and decides how it stores, paints and
// delivers the mouse. Children are in paint order: FirstChild is painted first, LastChild on top.
//
// Threads: the thread that owns the frames (the main thread); nothing here locks.
#pragma once

#include <cstdint>
#include <string>

#include "base/core/SysObj2.h"
#include "base/core/Types.h"
#include "base/core/mvEvents.h"
#include "imaging/pixels/mvColorTypes.h"
#include "imaging/text/mvTextElement.h"

namespace sp {

class TDrawSurface;
class TFrameHandler;
namespace mvInputTypes {
class TMouseData;
}

class TDrawFrame : public TRefObject {
 public:
  // Not owned: the handler frees the frame, never the other way round.
  TFrameHandler* Handler = nullptr;
  TDrawFrame* Parent = nullptr;
  TDrawFrame* Next = nullptr;
  TDrawFrame* Prev = nullptr;
  TDrawFrame* FirstChild = nullptr;
  TDrawFrame* LastChild = nullptr;
  // In the parent's coordinates.
  TPoint Origin;
  // In the frame's own coordinates; in force while ClipEnabled is set.
  TRect ClipRect;
  uint8_t ClipEnabled = 0;
  uint8_t Visible = 1;

  // Given the handler, or nil to detach it.
  virtual void ATTACHHANDLER(TFrameHandler* handler) = 0;
  // After the clip rectangle or the clip flag changed.
  virtual void CLIPCHANGED() = 0;
  virtual void DOSETORIGIN(TPoint origin) = 0;
  // A new child frame, the last in paint order.
  virtual TDrawFrame* ADDFRAME() = 0;
  // A new child frame painted just below next (a child of this frame); the last in paint order
  // when next is nil or not a child. The base relinks what ADDFRAME made; a frame class that
  // keeps its tree elsewhere overrides it.
  virtual TDrawFrame* INSERTFRAME(TDrawFrame* next);
  // A new text element of the first length characters of text; the caller owns it.
  virtual TTextElement* MAKETEXTELEMENT(const std::u16string& text, const TFontParams& font,
                                        int32_t length) = 0;
  virtual TFontSize GETFONTMETRICS(const TFontParams& font) = 0;
  // The pixels per inch of the device the frame shows on; 0 when the frame knows no device.
  virtual double GETPIXELSPERINCH() { return 0; }
  // The frame must repaint soon; it asks its handler for the rectangle then.
  virtual void INVALIDATE() = 0;

  // Stores a different rectangle (two empty ones count as equal) and calls CLIPCHANGED.
  void SETCLIPRECT(const TRect& r);
  void SETCLIPENABLED(bool enabled);
  void SETORIGIN(int32_t x, int32_t y) { DOSETORIGIN({x, y}); }
};

class TFrameHandler : public TEventHandler {
 public:
  // Tells the old frame to drop the handler and the new one to take it.
  virtual void SETFRAME(TDrawFrame* frame);
  virtual void DODEVTHEMECHANGE() {}
  virtual void DOBEFORESETORIGIN() {}
  virtual void DOAFTERSETORIGIN() {}
  // The rectangle to repaint; asked by the frame before DOPAINT.
  virtual TRect DOGETPAINTRECT() = 0;
  virtual void DOPAINT(TDrawSurface* surface) { (void)surface; }
  // The hit code at the mouse position; 0 for none.
  virtual int32_t MOUSEHITTEST(mvInputTypes::TMouseData* mouse) {
    (void)mouse;
    return 0;
  }
  virtual void DOMOUSE(mvInputTypes::TMouseData* mouse) { (void)mouse; }
  virtual void DOMOUSELEAVE() {}

  // Not owned by the handler base (a control frees its own).
  TDrawFrame* Frame = nullptr;

 protected:
  // Leaves the frame, so that it never keeps a freed handler.
  void DISPOSE() override;
};

}  // namespace sp
