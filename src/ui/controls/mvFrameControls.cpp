/*
 * Derives the control tree from the frame tree: a control stores only its frame and its active
 * child, and finds owner, siblings, children and root through the frame links. Setters such as
 * SETSIZE, SETENABLEMODE and SETACTIVECHILD change the state and call the virtual DO methods,
 * which raise the events. Invalidated areas gather in PaintRect until the frame asks for them.
 * Focus climbs to the top through SETFOCUS and comes back down the active-child chain, and the
 * root picks the next control for Tab and arrows. Ticks run from a notifier's timer through
 * EVENTPROC to DOANIMATE. Freed controls wait in GARBAGECONTROLS, so InitUnit has to run before
 * deferred release works.
 */
#include "ui/controls/mvFrameControls.h"

#include <algorithm>
#include <string>

#include "base/forms/ScreenInfo.h"
#include "base/threads/OuterLoopCalls.h"
#include "base/threads/mvTimer2.h"
#include "imaging/images/mvImage.h"

namespace sp {

TControlStyles* DEFCONTROLSTYLES = nullptr;
uint8_t DEFACCEPTWHEEL = 0;
TTimeRefreshNotifier* TIMENOTIFIER = nullptr;
TList* GARBAGECONTROLS = nullptr;

namespace {

// Guards against a nested collection: releasing one object may lead back into
// COLLECTGARBAGECONTROLS while the outer loop still walks the list.
bool gCollecting = false;
// True while an outer-loop call is pending, so many controls freed in a row ask for one collection
// only.
bool gCollectScheduled = false;

// Runs one step of a disposal; what it raises is reported and the next step still runs.
template <class F>
void GuardedStep(const TRefObject* obj, F&& step) {
  try {
    step();
  } catch (...) {
    SP_ASSERT(false, "Exception on disposing " + obj->ClassName());
  }
}

void CollectAtOuterLoop() {
  // Cleared before collecting, so a control parked from now on can schedule a further pass. If the
  // running loop already took it, that pass finds an empty list.
  gCollectScheduled = false;
  TFrameControl::COLLECTGARBAGECONTROLS();
}

}  // namespace

// ----- TEventsWithTags ----------------------------------------------------------------------------

TList* TEventsWithTags::GETTAGS() {
  if (!Tags) Tags = new TList;
  return Tags;
}

void TEventsWithTags::DISPOSE() {
  if (Tags) Tags->CLEARANDFREEITEMS();
  FreeAndNil(Tags);
  TEvents::DISPOSE();
}

// ----- TFrameControl ------------------------------------------------------------------------------

TFrameControl::TFrameControl(TDrawFrame* frame) {
  // SETFRAME below notifies the owner while this base constructor still runs, so an owner's
  // DOADDCHILDNOTIFY sees the child before its derived constructor has set anything up.
  AcceptWheel = DEFACCEPTWHEEL;
  // A frame that already has a handler stays that handler's: two controls on one frame would
  // both free it.
  if (SP_ASSERT(frame != nullptr, "TFrameControl.Create: no frame") &&
      SP_ASSERT(frame->Handler == nullptr, "TFrameControl.Create: the frame has a handler"))
    SETFRAME(frame);
  EnableMode = 0;
  Baseline = -1;
}

// The order matters: handlers of event 0 still find the children, the frame and the owner; the
// children go while the frame still links them; and the event table goes last because the earlier
// steps perform events on it.
void TFrameControl::DISPOSE() {
  GuardedStep(this, [this] { PERFORM(CE_DISPOSING); });
  GuardedStep(this, [this] { CLEAR(); });
  GuardedStep(this, [this] {
    // Kept in a local because SETFRAME(nullptr) detaches the control from it. Detaching first lets
    // the owner drop its active child and hear of the removal before the frame is freed.
    TDrawFrame* frame = Frame;
    SETFRAME(nullptr);
    Free(frame);
  });
  GuardedStep(this, [this] { FreeAndNil(Events); });
  TFrameHandler::DISPOSE();
}

void TFrameControl::FREEINSTANCE() {
  // Without the list, that is before InitUnit or after DoneUnit, nothing could collect the memory
  // later, so it is returned at once.
  if (!GARBAGECONTROLS) {
    TRefObject::FREEINSTANCE();
    return;
  }
  InGarbage = 1;
  GARBAGECONTROLS->ADD(this);
  // Where no outer-loop hook is set, the parked memory stays until COLLECTGARBAGECONTROLS is
  // called directly or by DoneUnit.
  if (!gCollectScheduled && CALLATOUTERLOOP) {
    gCollectScheduled = true;
    CALLATOUTERLOOP(CollectAtOuterLoop);
  }
}

void TFrameControl::COLLECTGARBAGECONTROLS() {
  if (!GARBAGECONTROLS || gCollecting) return;
  gCollecting = true;
  // The count is read again each round: a release here may park another control.
  for (int32_t i = 0; i < GARBAGECONTROLS->GetCount(); ++i) {
    TObject* item = GARBAGECONTROLS->GETITEMS(i);
    GARBAGECONTROLS->SETITEMS(i, nullptr);
    // The qualified call bypasses the override above, which would park the control again and keep
    // this loop running for ever. Other objects in the list were not disposed by that route and go
    // through Free.
    if (auto* ctrl = dynamic_cast<TFrameControl*>(item))
      ctrl->TRefObject::FREEINSTANCE();
    else
      Free(item);
  }
  GARBAGECONTROLS->SETCOUNT(0);
  gCollecting = false;
}

void TFrameControl::PERFORM(int32_t id, TRefObject* data) {
  if (Events) Events->PERFORM(id, data);
}

TEventsWithTags* TFrameControl::GETEVENTS() {
  if (!Events) Events = new TEventsWithTags(this, 16);
  return Events;
}

void TFrameControl::EVENTPROC(TRefObject* Sender, int32_t EventId, TRefObject* Param) {
  TFrameHandler::EVENTPROC(Sender, EventId, Param);
  // STARTANIMATE binds the control itself as the handler, so a notifier's tick arrives here and
  // goes on through DOANIMATE to the control's own event table.
  if (EventId == CE_ANIMATE) DOANIMATE();
}

void TFrameControl::SETFRAME(TDrawFrame* frame) {
  if (frame == Frame) return;
  // Read before the base call, since GETOWNER goes through Frame and would answer for the new
  // frame afterwards. The active child is also dropped first, so its deactivation and loss of
  // focus run while it still belongs to the old owner.
  TFrameControl* oldOwner = GETOWNER();
  if (oldOwner && oldOwner->ActiveChild == this) oldOwner->SETACTIVECHILD(nullptr);
  TFrameHandler::SETFRAME(frame);
  if (oldOwner) oldOwner->DOREMOVECHILDNOTIFY(this);
  if (Frame)
    if (TFrameControl* owner = GETOWNER()) owner->DOADDCHILDNOTIFY(this);
}

void TFrameControl::DOBEFORESETORIGIN() { PERFORM(CE_BEFOREORIGIN); }
void TFrameControl::DOAFTERSETORIGIN() { PERFORM(CE_AFTERORIGIN); }

TRect TFrameControl::DOGETPAINTRECT() {
  // Only the count is reset. PaintRect keeps its old value, and the next INVALIDATERECT replaces
  // it because it finds the count at 0.
  PaintCount = 0;
  return PaintRect;
}

int32_t TFrameControl::MOUSEHITTEST(mvInputTypes::TMouseData* mouse) {
  if (!mouse) return 0;
  // A wheel message gets 0 from a control that does not accept it, the same answer as for a point
  // outside the control.
  if (mouse->Action == 4 && !AcceptWheel) return 0;
  return HITTEST(mouse->Pos.X, mouse->Pos.Y);
}

void TFrameControl::DOMOUSE(mvInputTypes::TMouseData* mouse) { PERFORM(CE_MOUSE, mouse); }
void TFrameControl::DOMOUSELEAVE() { PERFORM(CE_MOUSELEAVE); }

TFrameControl* TFrameControl::GETNEXTCTRL() { return Frame ? FINDFIRSTCTLR(Frame->Next) : nullptr; }

void TFrameControl::DOBEFOREACTIVECHILDCHANGE() { PERFORM(CE_BEFOREACTIVECHILD); }
void TFrameControl::DOAFTERACTIVECHILDCHANGE() { PERFORM(CE_AFTERACTIVECHILD); }
void TFrameControl::DOADDCHILDNOTIFY(TFrameControl* child) { PERFORM(CE_CHILDADDED, child); }
void TFrameControl::DOREMOVECHILDNOTIFY(TFrameControl* child) { PERFORM(CE_CHILDREMOVED, child); }

void TFrameControl::DOADJUSTSIZE(int32_t& width, int32_t& height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
}

void TFrameControl::DOBEFORESETSIZE() {
  REFRESH();
  PERFORM(CE_BEFORESIZE);
}

void TFrameControl::DOAFTERSETSIZE() {
  REFRESH();
  PERFORM(CE_AFTERSIZE);
}

void TFrameControl::REFRESH() { INVALIDATERECT({0, 0, Width, Height}); }

// A child in mode 1 or 2 has a state that does not depend on its owner, so it and everything below
// it are skipped.
void TFrameControl::DOENABLECHANGE() {
  PERFORM(CE_ENABLE);
  for (TFrameControl* c = GETFIRSTCHILD(); c; c = c->GETNEXTCTRL())
    if (c->EnableMode == 0) c->DOENABLECHANGE();
}

void TFrameControl::DOVISIBLECHANGE() { PERFORM(CE_VISIBLE); }
void TFrameControl::DOFOCUSCHANGE() { PERFORM(CE_FOCUS); }
void TFrameControl::DOACTIVECHANGE(bool active) { PERFORM(active ? CE_ACTIVATE : CE_DEACTIVATE); }
void TFrameControl::DOKEYBOARD(TKeyboardData* data) { PERFORM(CE_KEYBOARD, data); }
void TFrameControl::DOKEYBOARDAFTER(TKeyboardData* data) { PERFORM(CE_KEYBOARDAFTER, data); }
void TFrameControl::DOCHANGE(TRefObject* sender) { PERFORM(CE_CHANGE, sender); }
void TFrameControl::DOCLICK() { PERFORM(CE_CLICK); }
void TFrameControl::DOANIMATE() { PERFORM(CE_ANIMATE); }

// The call up the tree is virtual, so an owner with its own font, such as TFrameCaption, answers
// for all the controls below it.
TFontParams TFrameControl::GETCONTROLFONT() {
  if (TFrameControl* owner = GETOWNER()) return owner->GETCONTROLFONT();
  return DEFCONTROLSTYLES ? DEFCONTROLSTYLES->ControlFont : TFontParams{};
}

TControlStyles* TFrameControl::GETCONTROLSTYLES() {
  if (TFrameControl* owner = GETOWNER()) return owner->GETCONTROLSTYLES();
  return DEFCONTROLSTYLES;
}

TDrawFrame* TFrameControl::ADDFRAME() { return Frame ? Frame->ADDFRAME() : nullptr; }

int32_t TFrameControl::HITTEST(int32_t x, int32_t y) {
  // The right and bottom edges are exclusive: with Width 10, x = 9 hits and x = 10 misses.
  return x >= 0 && x < Width && y >= 0 && y < Height ? 1 : 0;
}

void TFrameControl::UPDATEMOUSE() {
  TFrameControl* root = GETROOT();
  // The comparison ends the recursion when the topmost control is a plain TFrameControl; nothing
  // happens then.
  if (root != this) root->UPDATEMOUSE();
}

// Adds one origin per level, the top control's own included. With a child at (5, 5) in a top
// control at (10, 20), the child's point (1, 1) becomes (6, 6) and then (16, 26).
TPoint TFrameControl::CLIENTTOABSOLUTE(int32_t x, int32_t y) {
  const TPoint origin = GETORIGIN();
  const TPoint p{x + origin.X, y + origin.Y};
  if (TFrameControl* owner = GETOWNER()) return owner->CLIENTTOABSOLUTE(p.X, p.Y);
  return p;
}

// Looks at the direct parent frame only. If that frame's handler is not a control the answer is
// nil, even when a control sits higher up; GETROOT climbs past such frames.
TFrameControl* TFrameControl::GETOWNER() const {
  if (!Frame || !Frame->Parent) return nullptr;
  return dynamic_cast<TFrameControl*>(Frame->Parent->Handler);
}

TFrameControl* TFrameControl::FINDFIRSTCTLR(TDrawFrame* f) {
  for (; f; f = f->Next)
    if (auto* c = dynamic_cast<TFrameControl*>(f->Handler)) return c;
  return nullptr;
}

TFrameControl* TFrameControl::FINDLASTCTLR(TDrawFrame* f) {
  for (; f; f = f->Prev)
    if (auto* c = dynamic_cast<TFrameControl*>(f->Handler)) return c;
  return nullptr;
}

TFrameControl* TFrameControl::GETFIRSTCHILD() const {
  return Frame ? FINDFIRSTCTLR(Frame->FirstChild) : nullptr;
}

TFrameControl* TFrameControl::GETLASTCHILD() const {
  return Frame ? FINDLASTCTLR(Frame->LastChild) : nullptr;
}

TFrameControl* TFrameControl::GETPREVCTRL() const {
  return Frame ? FINDLASTCTLR(Frame->Prev) : nullptr;
}

TFrameControl* TFrameControl::GETROOT() {
  TFrameControl* root = this;
  for (TDrawFrame* f = Frame ? Frame->Parent : nullptr; f; f = f->Parent)
    if (auto* c = dynamic_cast<TFrameControl*>(f->Handler)) root = c;
  return root;
}

TRootControl* GETROOTCONTROL(TFrameControl* ctrl) {
  return ctrl ? dynamic_cast<TRootControl*>(ctrl->GETROOT()) : nullptr;
}

void TFrameControl::SETORIGIN(int32_t x, int32_t y) {
  if (Frame) Frame->SETORIGIN(x, y);
}

void TFrameControl::SETSIZE(int32_t width, int32_t height) {
  DOADJUSTSIZE(width, height);
  // Compared after the adjustment, so a request that clamps to the present size raises no event:
  // SETSIZE(-5, 10) on a 0 by 10 control does nothing.
  if (width == Width && height == Height) return;
  // Called while the old size still stands, so with the base REFRESH the old and the new area are
  // both invalidated. Going from 100 by 20 to 60 by 30 on a freshly painted control leaves
  // PaintRect at (0, 0, 100, 30).
  DOBEFORESETSIZE();
  Width = width;
  Height = height;
  DOAFTERSETSIZE();
}

int32_t TFrameControl::FORMAT(int32_t width) {
  // This value is returned as it is, even if DOADJUSTSIZE makes SETSIZE store another height.
  const int32_t height = GETREQUIREDHEIGHT(width);
  SETSIZE(width, height);
  return height;
}

bool TFrameControl::GETENABLED() {
  // Modes 1 and 2 decide without asking the owner, so a mode 1 control stays enabled inside a
  // disabled one. A top control in mode 0 counts as enabled.
  switch (EnableMode) {
    case 1:
      return true;
    case 2:
      return false;
    default: {
      TFrameControl* owner = GETOWNER();
      return owner ? owner->GETENABLED() : true;
    }
  }
}

void TFrameControl::SETENABLEMODE(TEnableMode mode) {
  if (mode == EnableMode) return;
  // The effective state is compared, not the mode: going from 0 to 1 under an enabled owner raises
  // no event.
  const bool was = GETENABLED();
  EnableMode = mode;
  if (GETENABLED() != was) DOENABLECHANGE();
}

// Runs down the tree together with PERFORMCONTROLFONTCHANGE. A control that clears changed in
// DOPARENTFONTCHANGE shields its whole subtree from the new font.
void TFrameControl::PERFORMPARENTFONTCHANGE() {
  bool changed = true;
  DOPARENTFONTCHANGE(changed);
  if (changed) PERFORMCONTROLFONTCHANGE();
}

void TFrameControl::PERFORMCONTROLFONTCHANGE() {
  for (TFrameControl* c = GETFIRSTCHILD(); c; c = c->GETNEXTCTRL()) c->PERFORMPARENTFONTCHANGE();
}

void TFrameControl::CLEAR() {
  SETACTIVECHILD(nullptr);
  // The first child is looked up afresh each round, because disposing a child takes it out of the
  // frame tree through SETFRAME(nullptr).
  while (TFrameControl* child = GETFIRSTCHILD()) {
    Free(child);
    // A child whose disposal failed before it left the tree would be freed for ever.
    if (!SP_ASSERT(GETFIRSTCHILD() != child, "TFrameControl.Clear: a child stays")) break;
  }
}

void TFrameControl::INVALIDATERECT(const TRect& r) {
  // The first rectangle after a paint replaces the old area; later ones widen it to the bounding
  // box. (10, 10, 20, 20) followed by (15, 5, 30, 12) gives (10, 5, 30, 20). Empty rectangles are
  // left out of the box, since their coordinates would stretch it for nothing.
  if (PaintCount == 0) {
    PaintRect = r;
  } else if (PaintRect.IsEmpty()) {
    PaintRect = r.IsEmpty() ? TRect{} : r;
  } else if (!r.IsEmpty()) {
    PaintRect = {std::min(PaintRect.Left, r.Left), std::min(PaintRect.Top, r.Top),
                 std::max(PaintRect.Right, r.Right), std::max(PaintRect.Bottom, r.Bottom)};
  }
  ++PaintCount;
  if (Frame) Frame->INVALIDATE();
}

void TFrameControl::SETACTIVECHILD(TFrameControl* child) {
  if (child == ActiveChild) return;
  // A control that is not a direct child is ignored silently, before any event, so ActiveChild
  // always names a child at the moment it is set.
  if (child && child->GETOWNER() != this) return;
  DOBEFOREACTIVECHILDCHANGE();
  // An exception from a handler still gets the after event, so listeners see each before event
  // matched, and is then passed on. ActiveChild may be nil at that point, if the old child's
  // deactivation raised.
  try {
    if (TFrameControl* old = ActiveChild) {
      // Cleared before the old child is told, so its handlers find no active child in the owner.
      ActiveChild = nullptr;
      old->PERFORMACTIVECHANGE(false);
    }
    if (child) {
      ActiveChild = child;
      child->PERFORMACTIVECHANGE(true);
    }
  } catch (...) {
    DOAFTERACTIVECHILDCHANGE();
    throw;
  }
  DOAFTERACTIVECHILDCHANGE();
}

void TFrameControl::PERFORMACTIVECHANGE(bool active) {
  DOACTIVECHANGE(active);
  TFrameControl* owner = GETOWNER();
  // Focus follows activation: the new active child of a focused owner takes the focus, and a child
  // that stops being active gives it up. The activation event comes before the focus event.
  if (active && owner && owner->Focused && !Focused) PERFORMFOCUSCHANGE(true);
  if (!active && Focused) PERFORMFOCUSCHANGE(false);
}

void TFrameControl::PERFORMFOCUSCHANGE(bool focused) {
  if (uint8_t(focused) != Focused) {
    Focused = focused;
    DOFOCUSCHANGE();
  }
  // Reached even when this control's own state did not change, so an active child that is out of
  // step is still corrected. Focused is read again here because a DOFOCUSCHANGE handler may have
  // changed it.
  if (!ActiveChild) return;
  if (Focused && !ActiveChild->Focused) ActiveChild->PERFORMFOCUSCHANGE(true);
  else if (!Focused && ActiveChild->Focused) ActiveChild->PERFORMFOCUSCHANGE(false);
}

// Each level makes itself its owner's active child and then asks the owner, until the top sets the
// focus and PERFORMFOCUSCHANGE carries it back down the chain. Under an owner that already has the
// focus, SETACTIVECHILD hands it over and the owner's SETFOCUS returns at once.
void TFrameControl::SETFOCUS() {
  if (Focused) return;
  if (TFrameControl* owner = GETOWNER()) {
    if (owner->ActiveChild != this) owner->SETACTIVECHILD(this);
    owner->SETFOCUS();
  } else {
    PERFORMFOCUSCHANGE(true);
  }
}

TFrameControl* TFrameControl::HITTESTWITHCHILDS(int32_t x, int32_t y, TPoint& pt, int32_t& code) {
  if (!Frame) return nullptr;
  const TRect& clip = Frame->ClipRect;
  if (Frame->ClipEnabled &&
      !(x >= clip.Left && x < clip.Right && y >= clip.Top && y < clip.Bottom))
    return nullptr;
  // Children are asked before this control's own bounds are tested, so a child that sticks out of
  // its owner can still be hit; only an enabled clip cuts it off.
  for (TFrameControl* c = GETLASTCHILD(); c; c = c->GETPREVCTRL()) {
    if (!c->GETVISIBLE()) continue;
    const TPoint o = c->GETORIGIN();
    if (TFrameControl* hit = c->HITTESTWITHCHILDS(x - o.X, y - o.Y, pt, code)) return hit;
  }
  // On a miss code is left at 0 and pt is not written, so pt is meaningful only when a control is
  // returned.
  code = HITTEST(x, y);
  if (code == 0) return nullptr;
  pt = {x, y};
  return this;
}

// ----- TRootControl -------------------------------------------------------------------------------

TRootControl::TRootControl(TDrawFrame* frame) : TFrameControl(frame) {
  RefreshNotifier = ALLOCREFRESHNOTIFIER();
}

void TRootControl::DISPOSE() {
  TFrameControl::DISPOSE();
  // The pointer is cleared first, so a late start or stop finds no notifier. CLOSE is needed
  // besides Free because a running TICK holds its own reference: the closed state makes it return
  // before it touches Root.
  GuardedStep(this, [this] {
    if (TRefreshNotifier* notifier = RefreshNotifier) {
      RefreshNotifier = nullptr;
      notifier->CLOSE();
      Free(notifier);
    }
  });
}

TRefreshNotifier* TRootControl::ALLOCREFRESHNOTIFIER() { return new TTimeRefreshNotifier(this); }

void TRootControl::DOKEYBOARDAFTER(TKeyboardData* data) {
  TFrameControl::DOKEYBOARDAFTER(data);
  if (!data || data->Handled) return;
  // Tab is taken on action 2 and arrows on action 1. Tab passes only with no shift state or Shift
  // alone: a state of 4 leaves 4 after the mask and is refused. Arrows are accepted with any shift
  // state.
  const bool tab = data->Action == 2 && data->Key == 9 && (data->Shift & ~KS_SHIFT) == 0;
  const bool arrow = data->Action == 1 && data->Key >= 37 && data->Key <= 40;
  if (!tab && !arrow) return;
  TabMode = tab ? 0 : 1;
  const bool backward = (tab && data->Shift == KS_SHIFT) || data->Key == 37 || data->Key == 38;
  FOCUSTABNEXT(backward);
  data->Handled = 1;
}

bool TRootControl::CANFOCUS(TFrameControl* ctrl) {
  // TabMode picks the bit to test: 0 for Tab gives 1 (TSM_TAB), 1 for arrows gives 2 (TSM_ARROWS).
  return ctrl->GETTABSTOP() && (ctrl->GETTABSTOPMODE() & (1u << TabMode)) != 0 &&
         ctrl->GETENABLED() && ctrl->GETVISIBLE();
}

bool TRootControl::ENUMVISIBLECONTROLS(TFrameControl* ctrl,
                                       const std::function<bool(TFrameControl*)>& func) {
  if (!ctrl->GETVISIBLE()) return false;
  if (func(ctrl)) return true;
  for (TFrameControl* c = ctrl->GETFIRSTCHILD(); c; c = c->GETNEXTCTRL())
    if (ENUMVISIBLECONTROLS(c, func)) return true;
  return false;
}

// The search starts from the deepest control of the active chain and wraps round at both ends. If
// that control lies in a hidden subtree the walk never meets it, and the result is the last
// focusable control backward or the first one forward.
TFrameControl* TRootControl::FINDNEXTCANFOCUS(TFrameControl* root, bool backward) {
  FoundCtrl = nullptr;
  CurrentCtrl = root;
  while (CurrentCtrl->ActiveChild) CurrentCtrl = CurrentCtrl->ActiveChild;
  if (backward) {
    // Remembers the latest focusable control and stops at the current one if there is any. With A,
    // B and C focusable, C leads to B; from A nothing has been seen yet, so the walk runs on to
    // the end and gives C. The current control is never recorded, so when it is the only candidate
    // the result is nil.
    ENUMVISIBLECONTROLS(root, [this](TFrameControl* c) {
      if (c == CurrentCtrl) return FoundCtrl != nullptr;
      if (CANFOCUS(c)) FoundCtrl = c;
      return false;
    });
    return FoundCtrl;
  }
  // FoundCtrl doubles as a marker here: once it equals CurrentCtrl the current control has been
  // passed, and the next focusable one ends the walk.
  const bool found = ENUMVISIBLECONTROLS(root, [this](TFrameControl* c) {
    if (c == CurrentCtrl) {
      FoundCtrl = CurrentCtrl;
      return false;
    }
    if (FoundCtrl == CurrentCtrl && CANFOCUS(c)) {
      FoundCtrl = c;
      return true;
    }
    return false;
  });
  if (found) return FoundCtrl;
  // Nothing follows the current control. The marker may still be set and has to go before the
  // second walk takes the first focusable control, which can be the current one itself.
  FoundCtrl = nullptr;
  ENUMVISIBLECONTROLS(root, [this](TFrameControl* c) {
    if (!CANFOCUS(c)) return false;
    FoundCtrl = c;
    return true;
  });
  return FoundCtrl;
}

void TRootControl::FOCUSTABNEXT(bool backward) {
  TFrameControl* next = FINDNEXTCANFOCUS(this, backward);
  if (!next) return;
  // Without this the focus would run on from next into the child that was active in it before. It
  // also makes next the end of the active chain, where the following search starts.
  next->SETACTIVECHILD(nullptr);
  next->SETFOCUS();
}

TFrameControl* TRootControl::ABSHITTEST(int32_t x, int32_t y, TPoint& pt, int32_t& code) {
  if (Width <= 0 || Height <= 0) return nullptr;
  // The root's own position, origins above it included. Subtracting it turns the point into root
  // coordinates: with the root at (10, 20), (15, 50) becomes (5, 30).
  const TPoint base = CLIENTTOABSOLUTE(0, 0);
  const TPoint p{x - base.X, y - base.Y};
  if (p.X < 0 || p.X >= Width || p.Y < 0 || p.Y >= Height) return nullptr;
  return HITTESTWITHCHILDS(p.X, p.Y, pt, code);
}

// ----- Styles -------------------------------------------------------------------------------------

bool FREEBRUSH(TFrameBrush*& brush) {
  if (!brush) return false;
  FreeAndNil(brush);
  return true;
}

void ASSIGNBRUSH(TFrameBrush*& brush, TFrameBrush* newBrush) {
  _ADDREF(newBrush);
  TFrameBrush* old = brush;
  brush = newBrush;
  Free(old);
}

TControlStyles::TControlStyles() = default;

TList* TControlStyles::GETTAGS() {
  if (!Tags) Tags = new TList;
  return Tags;
}

void TControlStyles::ASSIGN(TControlStyles* source) {
  if (!source) return;
  ASSIGNBRUSH(CtrlBrush, source->CtrlBrush);
  Scale1 = source->Scale1;
  Scale2 = source->Scale2;
  FirstFont = source->FirstFont;
  FirstFontFill = source->FirstFontFill;
  InfoFrameColor = source->InfoFrameColor;
  InfoBackColor = source->InfoBackColor;
  SecondFont = source->SecondFont;
  SecondFontFill = source->SecondFontFill;
  ControlFont = source->ControlFont;
  FaceColor = source->FaceColor;
  TextColor = source->TextColor;
  HighlightColor = source->HighlightColor;
  LightColor = source->LightColor;
  ShadowColor = source->ShadowColor;
  DarkShadowColor = source->DarkShadowColor;
  WhiteColor = source->WhiteColor;
  // Duplicated before the old pattern is released, so assigning the styles to themselves does not
  // lose it.
  TImage* pattern = source->FocusPattern ? source->FocusPattern->DUPLICATE() : nullptr;
  TImage* old = FocusPattern;
  FocusPattern = pattern;
  Free(old);
}

void TControlStyles::DISPOSE() {
  FREEBRUSH(CtrlBrush);
  FreeAndNil(FocusPattern);
  if (Tags) Tags->CLEARANDFREEITEMS();
  FreeAndNil(Tags);
  TRefObject::DISPOSE();
}

// ----- Animation notifiers ------------------------------------------------------------------------

TTimeRefreshNotifier::TTimeRefreshNotifier(TRootControl* root)
    : TRefreshNotifier(root ? static_cast<TRefObject*>(root) : this, 16), Root(root) {}

// Whole milliseconds, rounded down: 60 gives 16, 144 gives 6, and 2000 would give 0 and is raised
// to 1.
int32_t TTimeRefreshNotifier::TICKPERIOD(int32_t refreshRate) {
  // The multi-timer refuses periods below 1 ms: a rate above 1000 Hz ticks every millisecond.
  return refreshRate > 0 ? std::max(1000 / refreshRate, 1) : 16;
}

int32_t TTimeRefreshNotifier::GETPERIOD() const { return TimerEvent ? TimerEvent->Interval : 0; }

// Has to follow every change of the bindings, as binding a handler does not start the timer by
// itself. The period is worked out when the timer is created, so a new refresh rate counts only
// from the next timer on.
void TTimeRefreshNotifier::UPDATESTATE() {
  const bool wanted = ISEVENTASSIGNED(CE_ANIMATE);
  if (wanted && !TimerEvent && !Closed) {
    TScreenInfo* screen = CURRENTSCREENINFO();
    const int32_t period = TICKPERIOD(screen ? screen->GETVRATE() : 0);
    TimerEvent = CREATETIMEREVENT([this](TTimerEvent*) { TICK(); }, period, 0);
  } else if (!wanted && TimerEvent) {
    RELEASETIMEREVENT(TimerEvent);
  }
}

void TTimeRefreshNotifier::TICK() {
  // A handler may free the root, and with it this notifier, while the tick runs.
  TRef<TTimeRefreshNotifier> hold = TRef<TTimeRefreshNotifier>::Share(this);
  // Asked before the dispatch: a handler may unbind itself during its tick.
  const bool called = ISEVENTASSIGNED(CE_ANIMATE);
  PERFORM(CE_ANIMATE, nullptr);
  // A handler closed the notifier, perhaps by freeing the root, so Root must not be used any more.
  if (Closed) return;
  if (called && Root) Root->ANIMATEPERFORMED();
  // Catches handlers that unbound themselves during the tick without a call to UPDATESTATE.
  if (!ISEVENTASSIGNED(CE_ANIMATE) && TimerEvent) RELEASETIMEREVENT(TimerEvent);
}

void TTimeRefreshNotifier::CLOSE() {
  // Final: the flag is never reset, so UPDATESTATE makes no new timer even if handlers are bound
  // later.
  Closed = true;
  if (TimerEvent) RELEASETIMEREVENT(TimerEvent);
}

void TTimeRefreshNotifier::DISPOSE() {
  CLOSE();
  TRefreshNotifier::DISPOSE();
}

namespace {
// Stopping passes create as false, so it does not make the shared notifier just to find nothing
// bound. A root that is being disposed may answer nil, which both callers check.
TRefreshNotifier* NotifierOf(TRootControl* root, bool create) {
  if (root) return root->RefreshNotifier;
  if (!TIMENOTIFIER && create) TIMENOTIFIER = new TTimeRefreshNotifier(nullptr);
  return TIMENOTIFIER;
}
}  // namespace

void STARTANIMATEEX(TRootControl* root, TEventHandler* handler) {
  TRefreshNotifier* notifier = NotifierOf(root, true);
  if (!notifier || !handler) return;
  notifier->ADD(CE_ANIMATE, handler);
  notifier->UPDATESTATE();
}

void STARTANIMATE(TFrameControl* ctrl) { STARTANIMATEEX(GETROOTCONTROL(ctrl), ctrl); }

bool STOPANIMATEEX(TRootControl* root, TEventHandler* handler) {
  TRefreshNotifier* notifier = NotifierOf(root, false);
  if (!notifier || !handler) return false;
  if (!notifier->REMOVE(CE_ANIMATE, handler)) return false;
  notifier->UPDATESTATE();
  return true;
}

// The notifier is looked up from the control's present root, so stop the animation while the
// control is still in the tree where it was started. Once its frame is gone, the lookup leads to
// TIMENOTIFIER and the binding is not found.
bool STOPANIMATE(TFrameControl* ctrl) { return STOPANIMATEEX(GETROOTCONTROL(ctrl), ctrl); }

namespace mvFrameControls {

void InitUnit() {
  if (!GARBAGECONTROLS) GARBAGECONTROLS = new TList;
}

void DoneUnit() {
  // Collected while the list still exists; controls freed after this function return their memory
  // at once. An outer-loop call still pending then finds no list and does nothing.
  TFrameControl::COLLECTGARBAGECONTROLS();
  FreeAndNil(GARBAGECONTROLS);
  gCollectScheduled = false;
  if (TIMENOTIFIER) {
    TIMENOTIFIER->CLOSE();
    FreeAndNil(TIMENOTIFIER);
  }
}

}  // namespace mvFrameControls
}  // namespace sp
