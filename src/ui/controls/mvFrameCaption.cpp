/*
 * Lays out one line of text and the visible child controls beside it on a common baseline,
 * shortening the text with an ellipsis when asked. Changes of text, filter or font go through
 * UPDATETEXT, which remakes the text elements and then calls REALIGN; layout setters and child
 * events call REALIGN directly. REALIGN chooses Mode (0 no text shown, 1 whole text, 2 shortened
 * text) and sets TextPos, Baseline and the children's origins. REFRESH, DOPAINT and HITTEST only
 * read that result, so whatever affects the layout must be followed by REALIGN.
 */
#include "ui/controls/mvFrameCaption.h"

#include <algorithm>

namespace sp {

constinit THook<TAllocFrameCaptionFunc> ALLOCFRAMECAPTION = nullptr;

TFrameCaption* DEFALLOCFRAMECAPTION(TDrawFrame* frame, TControlStyles* styles) {
  (void)styles;
  return new TFrameCaption(frame);
}

namespace {
// Half-open: for a rectangle from 0 to 10, x = 0 is inside and x = 10 is not, so adjoining
// rectangles never both claim a point.
bool Inside(const TRect& r, int32_t x, int32_t y) {
  return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
}
}  // namespace

TFrameCaption::TFrameCaption(TDrawFrame* frame) : TFrameControl(frame) {
  Font = TFrameControl::GETCONTROLFONT();
}

void TFrameCaption::DISPOSE() {
  // Set before the base is disposed, so that child notifications arriving meanwhile return at once
  // and start no layout or change event.
  Disposing = 1;
  TFrameControl::DISPOSE();
  FreeAndNil(PartElement);
  FreeAndNil(EllipsisElement);
  FreeAndNil(TextElement);
}

// ----- Text and font ------------------------------------------------------------------------------

void TFrameCaption::SETTEXT(const std::u16string& text) {
  if (text == Text) return;
  Text = text;
  UPDATETEXT(true, false);
}

void TFrameCaption::SETFONT(const TFontParams& font) {
  Font = font;
  UPDATETEXT(false, true);
}

void TFrameCaption::SETTEXTFILTER(TTextFilter filter) {
  TextFilter = std::move(filter);
  UPDATETEXT(true, false);
}

void TFrameCaption::UPDATETEXT(bool notify, bool fontChanged) {
  // Invalidates the old text's area, which can be worked out only while the old element still
  // exists.
  REFRESH();
  FreeAndNil(TextElement);
  FreeAndNil(PartElement);
  // The ellipsis depends on the font alone, so it survives a change of text; REALIGN makes it
  // again when it is next needed.
  if (fontChanged) FreeAndNil(EllipsisElement);
  if (Frame && !Text.empty()) {
    // Text keeps the unfiltered string, which is what SETTEXT compares with; the filter affects
    // only the element shown.
    const std::u16string shown = TextFilter ? TextFilter(Text) : Text;
    TextElement = Frame->MAKETEXTELEMENT(shown, Font, int32_t(shown.size()));
  }
  REALIGN();
  if (fontChanged) PERFORMCONTROLFONTCHANGE();
  if (notify) DOCHANGE(this);
}

void TFrameCaption::DODEVTHEMECHANGE() {
  bool changed = true;
  DOPARENTFONTCHANGE(changed);
}

// Copies only the fields named in ParentFontFields from the owner's font. With none named, the
// caption keeps its font and reports changed as false.
void TFrameCaption::DOPARENTFONTCHANGE(bool& changed) {
  changed = ParentFontFields != 0;
  if (!changed) return;
  TFrameControl* owner = GETOWNER();
  const TFontParams parent = owner ? owner->GETCONTROLFONT() : TFrameControl::GETCONTROLFONT();
  ASSIGNFONTPARAMS(Font, parent, ParentFontFields);
  UPDATETEXT(false, true);
}

// ----- Layout -------------------------------------------------------------------------------------

void TFrameCaption::SETRIGHTTOLEFT(bool value) {
  RightToLeft = value;
  REALIGN();
}

void TFrameCaption::SETTEXTALIGN(TCaptionTextAlign align) {
  if (align == TextAlign) return;
  TextAlign = align;
  REALIGN();
}

void TFrameCaption::SETCONTROLSPLACEMENT(uint8_t placement) {
  ControlsPlacement = placement;
  REALIGN();
}

void TFrameCaption::SETSPACING(int32_t spacing) {
  Spacing = spacing;
  REALIGN();
}

void TFrameCaption::SETELLIPSIS(bool value) {
  Ellipsis = value;
  REALIGN();
}

// Children with a baseline are stacked by ascent and descent, the others count by height alone.
// Heights 20 and 18 with baselines 15 and 10 give ascent 15, descent 8 and height 23, more than
// either child.
TFrameCaption::TBlock TFrameCaption::GETCONTROLSSIZE() {
  TBlock block;
  int32_t plainHeight = 0;
  for (TFrameControl* c = GETFIRSTCHILD(); c; c = c->GETNEXTCTRL()) {
    if (!c->GETVISIBLE()) continue;
    block.Width += c->Width;
    if (c->Baseline >= 0) {
      block.Ascent = std::max(block.Ascent, c->Baseline);
      block.Descent = std::max(block.Descent, c->Height - c->Baseline);
    } else {
      plainHeight = std::max(plainHeight, c->Height);
    }
  }
  block.Height = std::max(plainHeight, block.Ascent + block.Descent);
  return block;
}

// Returns the children's block widened to the text's ascent and descent, and the block itself
// through children. Width remains that of the children, without the text.
TFrameCaption::TBlock TFrameCaption::MEASURELINE(TBlock& children) {
  children = GETCONTROLSSIZE();
  TBlock line = children;
  if (TextElement) {
    const TFontSize text = TextElement->GETFONTSIZE();
    line.Ascent = std::max(line.Ascent, text.Ascent);
    line.Descent = std::max(line.Descent, text.Descent);
  }
  line.Height = std::max(children.Height, line.Ascent + line.Descent);
  return line;
}

void TFrameCaption::ALIGNCONTROLS(int32_t x, int32_t lineTop, int32_t lineAscent, int32_t top,
                                  int32_t height) {
  for (TFrameControl* c = GETFIRSTCHILD(); c; c = c->GETNEXTCTRL()) {
    if (!c->GETVISIBLE()) continue;
    // A child without a baseline is centred in the children's block; otherwise its baseline is put
    // on the line's. With lineTop 2, lineAscent 15 and a child baseline of 10, y is 7.
    const int32_t y = c->Baseline < 0 ? top + (height - c->Height) / 2
                                      : lineTop + lineAscent - c->Baseline;
    c->SETORIGIN(x, y);
    x += c->Width;
  }
}

// Alignment 0 follows the reading direction. Between 20 and 100, a width of 30 starts at 20 when
// left, 45 when centred and 70 when right.
int32_t TFrameCaption::ALIGNTEXT(int32_t left, int32_t right, int32_t width) {
  TCaptionTextAlign align = TextAlign;
  if (!SP_ASSERT(align <= 3, "TFrameCaption: text alignment out of range")) align = 2;
  if (align == 0) align = RightToLeft ? 3 : 2;
  switch (align) {
    case 1:
      return left + (right - left - width) / 2;
    case 3:
      return right - width;
    default:
      return left;
  }
}

// Moves at least one position and goes on until it reaches a character boundary. With carets at 0,
// 8, 8, 16, stepping back from 3 skips 2 and gives 1.
int32_t TFrameCaption::MOVEPOS(int32_t pos, int32_t dir) const {
  if (!TextElement) return pos;
  const int32_t length = TextElement->GetLength();
  pos += dir < 0 ? -1 : 1;
  // A boundary whose caret stands where the one before it stands lies inside a character.
  while (pos > 0 && pos < length &&
         (TextElement->GETCARETPOS(pos) == TextElement->GETCARETPOS(pos - 1) ||
          TextElement->GETLIGATURE(pos) != 0))
    pos += dir < 0 ? -1 : 1;
  return std::clamp(pos, 0, length);
}

void TFrameCaption::REALIGN() {
  if (!Frame) return;
  // Invalidates the old layout; the call at the end does the same for the new one.
  REFRESH();
  TBlock children;
  const TBlock line = MEASURELINE(children);
  // Spacing is reserved only beside children that have height: 40 wide with spacing 4 reserves 44,
  // no children reserve 0.
  const int32_t reserved = children.Width + (children.Height > 0 ? Spacing : 0);
  const int32_t lineTop = (Height - line.Height) / 2;
  const int32_t childTop = (Height - children.Height) / 2;
  // Text and children share the line's baseline; without text the font's line is centred.
  if (TextElement) {
    const TFontSize text = TextElement->GETFONTSIZE();
    Baseline = lineTop + line.Ascent;
    TextPos.Y = Baseline - text.Ascent;
  } else {
    const TFontSize font = Frame->GETFONTMETRICS(Font);
    TextPos.Y = (Height - font.Height) / 2;
    Baseline = TextPos.Y + font.Ascent;
  }

  const int32_t avail = Width - reserved;
  int32_t textWidth = 0;
  if (!TextElement || avail <= 0) {
    Mode = 0;
  } else if (Ellipsis && TextElement->GETTEXTWIDTH() > avail) {
    Mode = 2;
    if (!EllipsisElement)
      EllipsisElement = Frame->MAKETEXTELEMENT(std::u16string(1, THREEDOTS), Font, 1);
    const int32_t ellipsisWidth = EllipsisElement->GETTEXTWIDTH();
    if (ellipsisWidth < avail) {
      const int32_t n = TextElement->GETLINEBREAKCOUNT(
          1, avail - ellipsisWidth,
          [this](int32_t start, int32_t count) {
            // Turns the one-based start and count into a boundary, steps back one whole character
            // and returns the new count. Start 3 and count 5 give boundary 7, then 6 for simple
            // characters, so 4.
            return MOVEPOS(start - 1 + count, -1) - (start - 1);
          });
      // An equal length is enough to keep the old part, because UPDATETEXT frees it whenever the
      // text or font changes.
      if (!PartElement || PartElement->GetLength() != n) {
        FreeAndNil(PartElement);
        if (n > 0) PartElement = TextElement->GETSUBELEMENT(n);
      }
      textWidth = ellipsisWidth + (PartElement ? PartElement->GETTEXTWIDTH() : 0);
    } else {
      // No room beside the ellipsis, so it is drawn alone.
      FreeAndNil(PartElement);
      textWidth = avail;
    }
  } else {
    Mode = 1;
    textWidth = TextElement->GETTEXTWIDTH();
    FreeAndNil(PartElement);
  }

  int32_t childX = 0;
  switch (ControlsPlacement) {
    case 1:
      TextPos.X = ALIGNTEXT(reserved, Width, textWidth);
      childX = 0;
      break;
    case 2:
      TextPos.X = ALIGNTEXT(0, Width - reserved, textWidth);
      childX = Width - children.Width;
      break;
    default: {
      // Text and children are aligned as one block. In a width of 200, 44 reserved and 60 of text
      // centre at 48: children first puts the text at 92, children after puts them at 112.
      TextPos.X = ALIGNTEXT(0, Width, reserved + textWidth);
      // Placement 0 puts the children at the start of the reading direction, the remaining values
      // at its end.
      const bool childrenAfter = ControlsPlacement == 0 ? RightToLeft != 0 : RightToLeft == 0;
      if (childrenAfter) {
        childX = TextPos.X + textWidth + Spacing;
      } else {
        childX = TextPos.X;
        TextPos.X += reserved;
      }
    }
  }
  ALIGNCONTROLS(childX, lineTop, line.Ascent, childTop, children.Height);
  REFRESH();
}

// ----- Painting and hit tests ---------------------------------------------------------------------

void TFrameCaption::ShortenedElements(TTextElement* (&order)[2]) {
  // In right-to-left text the ellipsis belongs at the left end. The part is null when no character
  // fits, so callers skip null entries.
  order[0] = RightToLeft ? EllipsisElement : PartElement;
  order[1] = RightToLeft ? PartElement : EllipsisElement;
}

void TFrameCaption::REFRESH() {
  switch (Mode) {
    case 0:
      break;
    case 1:
      if (TextElement) INVALIDATERECT(TextElement->GETINVALIDATERECT(TextPos));
      break;
    case 2:
      INVALIDATERECT({0, 0, Width, Height});
      break;
    default:
      SP_ASSERT(false, "TFrameCaption: mode out of range");
  }
}

void TFrameCaption::DOPAINT(TDrawSurface* surface) {
  if (!surface) return;
  switch (Mode) {
    case 0:
      break;
    case 1: {
      if (!TextElement) break;
      // DRAWTEXT takes the position by non-const reference; the copy keeps TextPos unchanged.
      TPoint pos = TextPos;
      surface->DRAWTEXT(TextElement, pos, TextElement->GETINVALIDATERECT(TextPos));
      break;
    }
    case 2: {
      TTextElement* order[2];
      ShortenedElements(order);
      int32_t x = TextPos.X;
      for (TTextElement* e : order) {
        if (!e) continue;
        TPoint pos{x, TextPos.Y};
        surface->DRAWTEXT(e, pos, {0, 0, Width, Height});
        x += e->GETTEXTWIDTH();
      }
      break;
    }
    default:
      SP_ASSERT(false, "TFrameCaption: mode out of range");
  }
}

int32_t TFrameCaption::HITTEST(int32_t x, int32_t y) {
  if (MouseTransparent) return 0;
  if (Mode == 1 && TextElement) return Inside(TextElement->GETBACKGROUNDRECT(TextPos), x, y);
  if (Mode == 2) {
    TTextElement* order[2];
    ShortenedElements(order);
    int32_t left = TextPos.X;
    for (TTextElement* e : order) {
      if (!e) continue;
      if (Inside(e->GETBACKGROUNDRECT({left, TextPos.Y}), x, y)) return 1;
      left += e->GETTEXTWIDTH();
    }
  }
  return 0;
}

// ----- Sizes --------------------------------------------------------------------------------------

int32_t TFrameCaption::GETREQUIREDWIDTH() {
  const TBlock children = GETCONTROLSSIZE();
  // The spacing counts as REALIGN reserves it: at this width the whole text fits.
  return children.Width + (children.Height > 0 ? Spacing : 0) +
         (TextElement ? TextElement->GETTEXTWIDTH() : 0);
}

int32_t TFrameCaption::GETREQUIREDHEIGHT(int32_t width) {
  (void)width;
  if (!Frame) return 0;
  TBlock children;
  const TBlock line = MEASURELINE(children);
  // The font's own height is included, so an empty caption still asks for a full line.
  return std::max({children.Height, Frame->GETFONTMETRICS(Font).Height, line.Ascent + line.Descent});
}

// ----- Events -------------------------------------------------------------------------------------

void TFrameCaption::DOMOUSE(mvInputTypes::TMouseData* mouse) {
  if (mouse && mouse->Action == 1 && mouse->Button == 1 && !mouse->ButtonHeld) DOCLICK();
  TFrameControl::DOMOUSE(mouse);
}

void TFrameCaption::DOADDCHILDNOTIFY(TFrameControl* child) {
  if (Disposing) return;
  TFrameControl::DOADDCHILDNOTIFY(child);
  // Lets EVENTPROC lay the line out again when the child changes its size by itself.
  child->GETEVENTS()->ADD(CE_AFTERSIZE, this);
  REALIGN();
  DOCHANGE(this);
}

void TFrameCaption::DOREMOVECHILDNOTIFY(TFrameControl* child) {
  if (Disposing) return;
  TFrameControl::DOREMOVECHILDNOTIFY(child);
  if (child->Events) child->Events->REMOVE(CE_AFTERSIZE, this);
  REALIGN();
  DOCHANGE(this);
}

void TFrameCaption::EVENTPROC(TRefObject* Sender, int32_t EventId, TRefObject* Param) {
  if (EventId == CE_AFTERSIZE && !Disposing && Sender != this) {
    auto* child = dynamic_cast<TFrameControl*>(Sender);
    // Only direct children matter here; the base still receives every event below.
    if (child && child->GETOWNER() == this) {
      REALIGN();
      DOCHANGE(this);
    }
  }
  TFrameControl::EVENTPROC(Sender, EventId, Param);
}

void TFrameCaption::DOAFTERSETSIZE() {
  REALIGN();
  if (Frame) Frame->SETCLIPRECT({0, 0, Width, Height});
  TFrameControl::DOAFTERSETSIZE();
}

namespace mvFrameCaption {
void InitUnit() { ALLOCFRAMECAPTION = DEFALLOCFRAMECAPTION; }
void DoneUnit() { ALLOCFRAMECAPTION = nullptr; }
}  // namespace mvFrameCaption

}  // namespace sp
