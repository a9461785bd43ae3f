// A frame tree in memory for the frame controls' tests: frames that paint their handlers in paint
// order (DOGETPAINTRECT, then DOPAINT with the surface moved to the frame's origin and clipped to
// its clip), deliver the mouse through MOUSEHITTEST and DOMOUSE, make text elements through a
// factory the test chooses (fixed advances by default) and record invalidations, origin and clip
// changes. Beside it, a handler that records the event ids controls perform.
//
// Ownership as in the program: a control frees its frame; a frame frees the child frames that
// are still linked when it goes, and leaves their handlers.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "FixedTextElements.h"
#include "ui/controls/mvDrawFrames.h"
#include "ui/controls/mvDrawSurface.h"
#include "ui/controls/mvFrameControls.h"
#include "ui/controls/mvInputTypes.h"

namespace sp::test {

class TMemoryFrame;

// What the frames of one tree share: the text factory and the record of frame calls.
struct TFrameTree {
  using TTextFactory = std::function<TTextElement*(const std::u16string& text,
                                                   const TFontParams& font)>;
  TTextFactory MakeText = [](const std::u16string& text, const TFontParams& font) {
    return new TFixedTextElement(font, text);
  };
  std::function<TFontSize(const TFontParams&)> FontMetrics = [](const TFontParams& font) {
    const int32_t size = int32_t(std::lround(font.Size));
    const int32_t ascent = int32_t(std::lround(font.Size * 0.8));
    return TFontSize{ascent, size - ascent, size};
  };
  // "invalidate", "origin x,y", "clip" entries with the frame's name (its handler's, when named).
  std::vector<std::string> Log;
  std::map<const void*, std::string> Names;
  int32_t Invalidations = 0;

  std::string NameOf(const void* p) const {
    auto it = Names.find(p);
    return it == Names.end() ? "?" : it->second;
  }
};

// Moves a target surface to a frame's origin and clips to the frame's clip.
class TOffsetSurface : public TDrawSurface {
 public:
  TOffsetSurface(TDrawSurface* target, TPoint offset, TRect clip)
      : Target(target), Offset(offset), Clip(clip) {}
  void FILLRECT(const TRect& r, TFColorA color) override {
    TRect out;
    if (INTERSECTRECT(out, Move(r), Clip)) Target->FILLRECT(out, color);
  }
  void DRAWTEXT(TTextElement* element, TPoint& pos, const TRect& clip) override {
    TPoint p{pos.X + Offset.X, pos.Y + Offset.Y};
    TRect out;
    if (INTERSECTRECT(out, Move(clip), Clip)) Target->DRAWTEXT(element, p, out);
  }
  void DRAWIMAGE(TImage* image, const TRect& r, int32_t x, int32_t y) override {
    TRect out;
    if (INTERSECTRECT(out, Move(r), Clip))
      Target->DRAWIMAGE(image, out, x + Offset.X, y + Offset.Y);
  }
  void DRAWTRANSFORMEDIMAGE(TImage* image, const TBasis& basis, const TRect& source,
                            uint8_t smooth) override {
    TBasis moved = basis;
    moved.Origin.X += Offset.X;
    moved.Origin.Y += Offset.Y;
    Target->DRAWTRANSFORMEDIMAGE(image, moved, source, smooth);
  }

 private:
  TRect Move(const TRect& r) const {
    return {r.Left + Offset.X, r.Top + Offset.Y, r.Right + Offset.X, r.Bottom + Offset.Y};
  }
  TDrawSurface* Target;
  TPoint Offset;
  TRect Clip;
};

class TMemoryFrame : public TDrawFrame {
 public:
  explicit TMemoryFrame(TFrameTree* tree) : Tree(tree) {}

  void ATTACHHANDLER(TFrameHandler* handler) override { Handler = handler; }
  void CLIPCHANGED() override { Record("clip"); }
  void DOSETORIGIN(TPoint origin) override {
    if (origin == Origin) return;
    if (Handler) Handler->DOBEFORESETORIGIN();
    Origin = origin;
    Record("origin " + std::to_string(origin.X) + "," + std::to_string(origin.Y));
    if (Handler) Handler->DOAFTERSETORIGIN();
  }
  TDrawFrame* ADDFRAME() override {
    auto* child = new TMemoryFrame(Tree);
    child->Parent = this;
    child->Prev = LastChild;
    if (LastChild)
      LastChild->Next = child;
    else
      FirstChild = child;
    LastChild = child;
    return child;
  }
  TTextElement* MAKETEXTELEMENT(const std::u16string& text, const TFontParams& font,
                                int32_t length) override {
    return Tree->MakeText(text.substr(0, size_t(std::clamp<int32_t>(length, 0, int32_t(text.size())))),
                          font);
  }
  TFontSize GETFONTMETRICS(const TFontParams& font) override { return Tree->FontMetrics(font); }
  void INVALIDATE() override {
    ++Invalidations;
    ++Tree->Invalidations;
    Record("invalidate");
  }

  void SETVISIBLE(bool visible) {
    if (uint8_t(visible) == Visible) return;
    Visible = visible;
    if (auto* c = dynamic_cast<TFrameControl*>(Handler)) c->DOVISIBLECHANGE();
  }

  // Paints the visible tree from this frame, parents before children, children in paint order;
  // each handler is asked for its paint rectangle first.
  void PAINT(TDrawSurface* surface, TPoint offset = {}, TRect clip = {-(1 << 28), -(1 << 28),
                                                                       1 << 28, 1 << 28}) {
    if (!Visible) return;
    const TPoint at{offset.X + Origin.X, offset.Y + Origin.Y};
    if (ClipEnabled) {
      const TRect own{ClipRect.Left + at.X, ClipRect.Top + at.Y, ClipRect.Right + at.X,
                      ClipRect.Bottom + at.Y};
      if (!INTERSECTRECT(clip, clip, own)) return;
    }
    if (Handler) {
      PaintRects.push_back(Handler->DOGETPAINTRECT());
      TRef<TOffsetSurface> moved(new TOffsetSurface(surface, at, clip));
      Handler->DOPAINT(moved.get());
    }
    for (TDrawFrame* f = FirstChild; f; f = f->Next)
      static_cast<TMemoryFrame*>(f)->PAINT(surface, at, clip);
  }

  // Delivers a mouse event at a point of this frame's parent coordinates to the topmost handler
  // that answers a hit code there (to the one holding the button while it is held). The handler
  // that got it, or nil. The frame may be gone when this returns: a handler may free its control.
  TFrameHandler* MOUSE(TMouseAction action, int32_t button, TPoint at) {
    TRef<mvInputTypes::TMouseData> mouse(new mvInputTypes::TMouseData);
    mouse->Action = action;
    mouse->Button = button;
    mouse->AbsPos = at;
    TFrameHandler* target = nullptr;
    TPoint local;
    if (Held) {
      target = Held;
      local = ToLocal(Held, at);
      mouse->Pos = local;
      mouse->HitCode = Held->MOUSEHITTEST(mouse.get());
      mouse->ButtonHeld = 1;
      mouse->HeldButton = HeldButton;
      mouse->HeldHitCode = HeldHitCode;
    } else {
      target = FindHit(this, {at.X - Origin.X, at.Y - Origin.Y}, mouse.get());
    }
    if (target && target != Hover && action == 0 && Hover) Hover->DOMOUSELEAVE();
    if (action == 1 && target && !Held) {
      Held = target;
      HeldButton = button;
      HeldHitCode = mouse->HitCode;
    } else if (action == 2) {
      Held = nullptr;
    }
    Hover = target;
    if (target) target->DOMOUSE(mouse.get());
    return target;
  }

  TFrameTree* Tree;
  int32_t Invalidations = 0;
  std::vector<TRect> PaintRects;

 protected:
  void DISPOSE() override {
    while (FirstChild) {
      auto* child = static_cast<TMemoryFrame*>(FirstChild);
      if (child->Handler) child->Handler->Frame = nullptr;
      child->Handler = nullptr;
      Free(child);
    }
    if (Parent) {
      (Prev ? Prev->Next : Parent->FirstChild) = Next;
      (Next ? Next->Prev : Parent->LastChild) = Prev;
    }
    Parent = Next = Prev = nullptr;
    TDrawFrame::DISPOSE();
  }

 private:
  void Record(const std::string& what) {
    Tree->Log.push_back(Tree->NameOf(Handler ? static_cast<const void*>(Handler) : this) + " " +
                        what);
  }
  static TFrameHandler* FindHit(TDrawFrame* f, TPoint p, mvInputTypes::TMouseData* mouse) {
    if (!f->Visible) return nullptr;
    if (f->ClipEnabled && !(p.X >= f->ClipRect.Left && p.X < f->ClipRect.Right &&
                            p.Y >= f->ClipRect.Top && p.Y < f->ClipRect.Bottom))
      return nullptr;
    for (TDrawFrame* c = f->LastChild; c; c = c->Prev)
      if (TFrameHandler* h = FindHit(c, {p.X - c->Origin.X, p.Y - c->Origin.Y}, mouse)) return h;
    if (!f->Handler) return nullptr;
    mouse->Pos = p;
    const int32_t code = f->Handler->MOUSEHITTEST(mouse);
    if (code == 0) return nullptr;
    mouse->HitCode = code;
    return f->Handler;
  }
  TPoint ToLocal(TFrameHandler* h, TPoint at) const {
    TPoint p = at;
    for (TDrawFrame* f = h->Frame; f; f = f->Parent) p = {p.X - f->Origin.X, p.Y - f->Origin.Y};
    return p;
  }

  TFrameHandler* Held = nullptr;
  TFrameHandler* Hover = nullptr;
  int32_t HeldButton = 0;
  int32_t HeldHitCode = 0;
};

// Records (control, event id) for every event of the controls it watches.
class TEventRecorder : public TEventHandler {
 public:
  struct TEntry {
    std::string Control;
    int32_t Id;
    bool operator==(const TEntry&) const = default;
  };

  // Binds to every event id of the control, under a name.
  void WATCH(TFrameControl* control, const std::string& name) {
    Names[control] = name;
    for (int32_t id = 0; id <= 20; ++id) control->GETEVENTS()->ADD(id, this);
  }
  void EVENTPROC(TRefObject* Sender, int32_t EventId, TRefObject* Param) override {
    auto it = Names.find(Sender);
    Log.push_back({it == Names.end() ? "?" : it->second, EventId});
    if (OnEvent) OnEvent(Sender, EventId, Param);
  }
  // The log since the last call.
  std::vector<TEntry> TAKE() { return std::exchange(Log, {}); }

  std::map<const void*, std::string> Names;
  std::vector<TEntry> Log;
  std::function<void(TRefObject*, int32_t, TRefObject*)> OnEvent;
};

// A plain control on a new child frame of owner, sized and placed.
inline TFrameControl* AddControl(TFrameControl* owner, int32_t x, int32_t y, int32_t w,
                                 int32_t h) {
  auto* c = new TFrameControl(owner->ADDFRAME());
  c->SETORIGIN(x, y);
  c->SETSIZE(w, h);
  return c;
}

// A key event whose other keys are all up.
class TTestKeyboardData : public TKeyboardData {
 public:
  TTestKeyboardData(TKeyAction action, uint16_t key, uint32_t shift = 0) {
    Action = action;
    Key = key;
    Shift = shift;
  }
  TKeyState GETKEYSTATE(uint16_t) override { return {}; }
};

}  // namespace sp::test
