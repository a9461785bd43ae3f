/*
 * Lays out, draws and switches the pages of a tab control whose look comes from a theme. Adding,
 * removing, showing, resizing or recaptioning a page leads to UPDATETABSLAYOUT, which places the
 * tab buttons in a row scrolled by ScrollOffset or squeezes them to share the strip. Buttons and
 * arrows cache their pictures, while the tab control paints the tabs itself so that the selected
 * one can overlap the others. Moves and sizes of controls inside pages come back as events to
 * UPDATESIZETOCONTENT. Updating keeps button resizes made by a layout from starting another.
 */
#include "ui/controls/mvThemedTabControl.h"

#include <algorithm>
#include <cmath>

#include "base/time/WPTIMEUTILS.h"
#include "imaging/images/mvImage.h"

namespace sp {

namespace {

// Read by the arrows for their repeat timing; SetClock can replace it, and nil there restores the
// system timer.
uint32_t (*gClock)() = WPTIMEUTILS::TIMEGETTIME;
TAllocTabControlFunc gPrevAlloc = nullptr;

// Both tables are indexed by the result of ISEDGEDTAB: entry 0 for a tab off the strip's edge,
// entry 1 for one on it.
constexpr TTABPOSITION LEFTEDGEPOS[2] = {0, 4};
constexpr TTABPOSITION RIGHTEDGEPOS[2] = {2, 5};
// Room left beside a tab dragged into view, so that its neighbour shows it is not the last.
constexpr int32_t DRAGMARGIN = 12;

TRect ImageRect(TImage* image, TPoint offset) {
  return {offset.X, offset.Y, offset.X + image->Params.Width, offset.Y + image->Params.Height};
}

// The result is in the parent's coordinates, since the origin is relative to the parent.
TRect RectOf(TFrameControl* c) {
  const TPoint o = c->GETORIGIN();
  return {o.X, o.Y, o.X + c->Width, o.Y + c->Height};
}

// Empty rectangles add nothing.
void AddToUnion(TRect& u, const TRect& r) {
  if (r.IsEmpty()) return;
  if (u.IsEmpty()) {
    u = r;
    return;
  }
  u = {std::min(u.Left, r.Left), std::min(u.Top, r.Top), std::max(u.Right, r.Right),
       std::max(u.Bottom, r.Bottom)};
}

TRect ChildrenRect(TFrameControl* c) {
  TRect u;
  for (TFrameControl* child = c->GETFIRSTCHILD(); child; child = child->GETNEXTCTRL())
    AddToUnion(u, RectOf(child));
  return u;
}

}  // namespace

// ----- TFrameTabControlTheme ------------------------------------------------------------------------

bool TFrameTabControlTheme::ISEDGEDTAB(const TRect& tab, const TRect& strip, bool start) {
  (void)start;
  return tab.Left == strip.Left || tab.Right == strip.Right;
}

void TFrameTabControlTheme::GETTABHORZOFFSET(int32_t& startInset, int32_t& endInset) {
  startInset = 0;
  endInset = 0;
}

// ----- TPushControl ---------------------------------------------------------------------------------

void TPushControl::DISPOSE() {
  TFrameControl::DISPOSE();
  FreeAndNil(Image);
}

void TPushControl::DOPAINT(TDrawSurface* surface) {
  if (!Visible) return;
  TPoint offset;
  // Must come before GETCLIPRECT, which works from the Image and ImageOffset that this call fills
  // in.
  TImage* image = GETCONTROLIMAGE(offset);
  TRect r;
  if (image && GETCLIPRECT(r)) surface->DRAWIMAGE(image, r, offset.X, offset.Y);
}

void TPushControl::DOMOUSE(mvInputTypes::TMouseData* mouse) {
  if (mouse) {
    const TPoint p = mouse->Pos;
    // Hot is brought up to date before the button is looked at, so a release outside the bounds
    // ends the press without a click. The right and bottom edges are outside: at Width 20, x 19 is
    // in and 20 is not.
    SETHOT(p.X >= 0 && p.X < Width && p.Y >= 0 && p.Y < Height);
    if (mouse->Button == 1 && mouse->Action == 1) {
      SETMOUSEPRESSED(true);
    } else if (mouse->Button == 1 && mouse->Action == 2 && MousePressed) {
      SETMOUSEPRESSED(false);
      if (Hot) DOCLICK();
    }
  }
  TFrameControl::DOMOUSE(mouse);
}

void TPushControl::DOMOUSELEAVE() {
  SETHOT(false);
  TFrameControl::DOMOUSELEAVE();
}

void TPushControl::REFRESH() {
  // The picture may reach past the control's bounds, so the area to repaint is the union of both.
  TRect r{0, 0, Width, Height};
  if (Image) AddToUnion(r, ImageRect(Image, ImageOffset));
  INVALIDATERECT(r);
}

int32_t TPushControl::HITTEST(int32_t x, int32_t y) {
  return Visible ? TFrameControl::HITTEST(x, y) : 0;
}

// By default a picture is cut to the control's own bounds, and without a picture the bounds
// themselves are the result. False, with an empty rectangle, means there is nothing to draw.
bool TPushControl::GETCLIPRECT(TRect& r) {
  const TRect own{0, 0, Width, Height};
  const TRect picture = Image ? ImageRect(Image, ImageOffset) : own;
  if (INTERSECTRECT(r, picture, own)) return true;
  r = {};
  return false;
}

void TPushControl::SETMOUSEPRESSED(bool value) { STOREANDDROP(MousePressed, value); }

void TPushControl::SETHOT(bool value) { STOREANDDROP(Hot, value); }

void TPushControl::SETPUSHVISIBLE(bool value) {
  if (value == Visible) return;
  Visible = value;
  REFRESH();
}

void TPushControl::DROPIMAGE() {
  // The order matters: REFRESH needs the old picture's size and offset to invalidate all it
  // covered, so it runs before the picture is freed. The next GETCONTROLIMAGE makes a new one.
  REFRESH();
  FreeAndNil(Image);
}

// ----- TThemedTabArrow ------------------------------------------------------------------------------

TThemedTabArrow::TThemedTabArrow(TDrawFrame* frame, TFrameTabControlTheme* theme,
                                 TThemedTabControl* tabControl, int32_t direction)
    : TPushControl(frame), Theme(theme), TabControl(tabControl), Direction(direction) {
  Visible = false;
}

void TThemedTabArrow::DISPOSE() {
  // Ends the animation while the arrow is still whole, so no repeat can reach it after disposal.
  STOPREPEAT();
  TPushControl::DISPOSE();
}

void TThemedTabArrow::STOPREPEAT() {
  // Animating pairs the calls: STOPANIMATE runs only after a STARTANIMATE, however often this is
  // called.
  if (Animating) STOPANIMATE(this);
  Animating = false;
  Repeated = false;
}

void TThemedTabArrow::DOMOUSE(mvInputTypes::TMouseData* mouse) {
  if (mouse && mouse->Button == 1 && mouse->Action == 1) {
    if (!Animating) STARTANIMATE(this);
    Animating = true;
    Repeated = false;
    // The first repeat is timed from the press itself, so one full repeat interval passes before
    // the held arrow scrolls.
    LastRepeat = gClock();
  } else if (mouse && mouse->Button == 1 && mouse->Action == 2) {
    // The held press has scrolled on every repeat already.
    if (Repeated) SETMOUSEPRESSED(false);
    // A press that never repeated still has MousePressed set here, so the inherited DOMOUSE makes
    // its single click. After a repeat the flag is already cleared and the release adds no further
    // scroll.
    STOPREPEAT();
  }
  TPushControl::DOMOUSE(mouse);
}

void TThemedTabArrow::DOCLICK() {
  TPushControl::DOCLICK();
  if (!TabControl) return;
  if (Direction == 0)
    TabControl->SCROLLRIGHT();
  else
    TabControl->SCROLLLEFT();
}

void TThemedTabArrow::DOANIMATE() {
  TPushControl::DOANIMATE();
  if (!MousePressed || !Theme) return;
  const uint32_t now = gClock();
  // The unsigned difference stays right when the clock wraps: from 0xFFFFFFF0 to 0x10 it gives
  // 0x20, that is 32.
  if (now - LastRepeat < Theme->MOUSEREPEATTIME()) return;
  LastRepeat = now;
  Repeated = true;
  DOCLICK();
}

TImage* TThemedTabArrow::GETCONTROLIMAGE(TPoint& offset) {
  if (!Image && Width > 0 && Height > 0 && Theme && TabControl) {
    // The state is a sum of flags: 0 at rest, 2 hot, 4 pressed, 6 both. The picture is built only
    // when none is cached, so a change of state shows only after the old picture is dropped.
    const TTABPARTSTATE state = (MousePressed ? 4 : 0) + (Hot ? 2 : 0);
    const std::u16string tag = Theme->GETDRAWIMAGETAG(state, TabControl->Location);
    Image = Theme->GETARROWIMAGE(tag, Direction, ImageOffset);
  }
  offset = ImageOffset;
  return Image;
}

// An arrow's picture may reach past its bounds (a glyph's shadow): it is drawn whole.
bool TThemedTabArrow::GETCLIPRECT(TRect& r) {
  r = Image ? ImageRect(Image, ImageOffset) : TRect{0, 0, Width, Height};
  if (!r.IsEmpty()) return true;
  r = {};
  return false;
}

// ----- TThemedTabButton -----------------------------------------------------------------------------

TThemedTabButton::TThemedTabButton(TDrawFrame* frame, TThemedPage* page, TControlStyles* styles)
    : TPushControl(frame), Page(page) {
  Theme = FINDTHEME<TFrameTabControlTheme>(styles);
  // Styles without a tab theme fall back to the theme the tab control was made with.
  if (!Theme && page && page->TabControl) Theme = page->TabControl->Theme;
  TDrawFrame* captionFrame = ADDFRAME();
  if (!captionFrame) return;
  Caption = ALLOCFRAMECAPTION ? ALLOCFRAMECAPTION(captionFrame, styles)
                              : DEFALLOCFRAMECAPTION(captionFrame, styles);
  if (Caption && Theme) Caption->SETTEXTALIGN(Theme->GETDEFAULTTABTEXTALIGN());
}

// Draws nothing on purpose: TThemedTabControl::DOPAINT draws the tabs, so that it can clip them to
// the strip and put the selected one on top.
void TThemedTabButton::DOPAINT(TDrawSurface* surface) { (void)surface; }

void TThemedTabButton::DOADJUSTSIZE(int32_t& width, int32_t& height) {
  // The tab control decides the size, so the width and height a caller passes to SETSIZE are only
  // a request.
  if (Page && Page->TabControl) Page->TabControl->ADJUSTTABSIZE(this, width, height);
  TPushControl::DOADJUSTSIZE(width, height);
}

void TThemedTabButton::DOAFTERSETSIZE() {
  DROPIMAGE();
  TPushControl::DOAFTERSETSIZE();
  PLACECAPTION();
  TThemedTabControl* tabs = Page ? Page->TabControl : nullptr;
  // A resize from outside lays the row out again. During a layout Updating is set, and without
  // this test each button sized there would start a nested layout.
  if (tabs && !tabs->Updating) tabs->UPDATETABSLAYOUT();
}

// The tab's pixels are painted by the tab control, so the same area is also invalidated there,
// moved from the button's coordinates to the tab control's by the button's origin.
void TThemedTabButton::REFRESH() {
  TPushControl::REFRESH();
  TThemedTabControl* tabs = Page ? Page->TabControl : nullptr;
  if (!tabs || tabs->Disposing) return;
  const TPoint o = GETORIGIN();
  TRect r{o.X, o.Y, o.X + Width, o.Y + Height};
  if (Image) {
    const TRect picture = ImageRect(Image, ImageOffset);
    AddToUnion(r, {picture.Left + o.X, picture.Top + o.Y, picture.Right + o.X,
                   picture.Bottom + o.Y});
  }
  tabs->INVALIDATERECT(r);
}

int32_t TThemedTabButton::HITTEST(int32_t x, int32_t y) {
  // A scrolled-out button is not moved by the layout and keeps its old bounds, so without this
  // test it would still catch the mouse at its former place.
  if (!Page || Page->Hidden || !Page->Visible) return 0;
  return TPushControl::HITTEST(x, y);
}

int32_t TThemedTabButton::GETREQUIREDWIDTH() {
  const int32_t content = Caption ? Caption->GETREQUIREDWIDTH() : 0;
  return Theme ? Theme->GETTABWIDTH(content) : content;
}

TImage* TThemedTabButton::GETCONTROLIMAGE(TPoint& offset) {
  TThemedTabControl* tabs = Page ? Page->TabControl : nullptr;
  if (!Image && Width > 0 && Height > 0 && Theme && tabs) {
    // Selected counts 4 and hot 2, so a selected tab under the mouse has state 6. The mouse press
    // itself does not change a tab's picture.
    const TTABPARTSTATE state = (Page->Selected ? 4 : 0) + (Hot ? 2 : 0);
    const std::u16string tag = Theme->GETDRAWIMAGETAG(state, tabs->Location);
    Image = Theme->GETDRAWTABIMAGE(tag, Position, {Width, Height}, Cut, ImageOffset);
    if (Frame) {
      // A cut tab's frame is clipped to the picture just made, so picture and clip are renewed
      // together. A whole tab, or one without a picture, gets no clip.
      if (Cut && Image) Frame->SETCLIPRECT(ImageRect(Image, ImageOffset));
      Frame->SETCLIPENABLED(Cut && Image);
    }
  }
  offset = ImageOffset;
  return Image;
}

void TThemedTabButton::SETMOUSEPRESSED(bool value) {
  TPushControl::SETMOUSEPRESSED(value);
  // Pages are switched on the press, not on the click that follows the release. The selected
  // page's own tab does nothing here.
  if (value && Page && Page->TabControl && !Page->Hidden && !Page->Selected)
    Page->TabControl->SWITCHSELECTEDPAGE(Page);
}

TFontParams TThemedTabButton::GETCONTROLFONT() {
  TFontParams font = TPushControl::GETCONTROLFONT();
  if (Theme) Theme->GETTABFONT(font, Page && Page->Selected);
  return font;
}

void TThemedTabButton::SETCUT(TTABCUTOFF value) { STOREANDDROP(Cut, value); }

void TThemedTabButton::SETPOSITION(TTABPOSITION value) { STOREANDDROP(Position, value); }

void TThemedTabButton::PLACECAPTION() {
  if (!Caption || !Theme) return;
  const TRect r = Theme->GETTABCLIENTRECT({Width, Height});
  int32_t dx = 0;
  int32_t dy = 0;
  // The theme may shift the caption of a selected tab, which is why SETSELECTED calls PLACECAPTION
  // again.
  Theme->GETTABCLIENTRECTOFFSET(Page && Page->Selected ? 4 : 0, dx, dy);
  Caption->SETORIGIN(r.Left + dx, r.Top + dy);
  Caption->SETSIZE(r.Width(), r.Height());
  // The clip is kept in the caption's own coordinates, so it has to be worked out again whenever
  // the caption moves.
  if (Page && Page->TabControl) Page->TabControl->UPDATECAPTIONCLIP(Page);
}

// ----- TThemedPageBase ------------------------------------------------------------------------------

TThemedPageBase::TThemedPageBase(TThemedTabControl* tabControl, TDrawFrame* frame)
    : TFramePage(frame), TabControl(tabControl) {
  if (Frame) Frame->SETCLIPENABLED(true);
}

void TThemedPageBase::DOADDCHILDNOTIFY(TFrameControl* child) {
  if (child) {
    // The page listens to each child, because a child's move or resize can change ContentRect and
    // with it the size of the whole control.
    child->GETEVENTS()->ADD(CE_AFTERSIZE, this);
    child->GETEVENTS()->ADD(CE_AFTERORIGIN, this);
  }
  TFramePage::DOADDCHILDNOTIFY(child);
}

void TThemedPageBase::DOREMOVECHILDNOTIFY(TFrameControl* child) {
  if (child && child->Events) {
    child->Events->REMOVE(CE_AFTERSIZE, this);
    child->Events->REMOVE(CE_AFTERORIGIN, this);
  }
  TFramePage::DOREMOVECHILDNOTIFY(child);
  COUNTCONTENTRECT();
  if (TabControl) TabControl->UPDATESIZETOCONTENT();
}

void TThemedPageBase::DOADJUSTSIZE(int32_t& width, int32_t& height) {
  if (TabControl && TabControl->Theme) {
    // With a theme, a page always gets the size of the client area, whatever size was asked for.
    const TRect r = TabControl->Theme->GETCLIENTRECT(TabControl->GETSIZE(), TabControl->Location);
    width = r.Width();
    height = r.Height();
  }
  TFramePage::DOADJUSTSIZE(width, height);
}

void TThemedPageBase::COUNTCONTENTRECT() { ContentRect = ChildrenRect(this); }

// ----- TThemedPage ----------------------------------------------------------------------------------

TThemedPage::TThemedPage(TThemedTabControl* tabControl, TDrawFrame* frame,
                         TDrawFrame* buttonFrame)
    : TThemedPageBase(tabControl, frame) {
  if (!buttonFrame) return;
  TabButton = new TThemedTabButton(buttonFrame, this, tabControl ? tabControl->Styles : nullptr);
  if (TabButton->Caption) TabButton->Caption->GETEVENTS()->ADD(CE_CHANGE, this);
}

void TThemedPage::DISPOSE() {
  // Leaves the list first, while the tab button still exists, so the layout that follows no longer
  // meets this page.
  if (TabControl) TabControl->REMOVEPAGE(this);
  if (TThemedTabButton* button = TabButton) {
    // Both links are cut before the button is freed, so nothing its disposal sets off can go from
    // the page to the dying button or from the button back to the page.
    TabButton = nullptr;
    button->Page = nullptr;
    Free(button);
  }
  TThemedPageBase::DISPOSE();
}

void TThemedPage::EVENTPROC(TRefObject* Sender, int32_t EventId, TRefObject* Param) {
  // Also while the tab is scrolled out: its width and the page's content still count.
  if (Sender != this && TabControl) {
    if (EventId == CE_CHANGE && TabButton && Sender == TabButton->Caption) {
      TabControl->UPDATETABSLAYOUT();
    } else if (EventId == CE_AFTERSIZE || EventId == CE_AFTERORIGIN) {
      COUNTCONTENTRECT();
      TabControl->UPDATESIZETOCONTENT();
    }
  }
  TThemedPageBase::EVENTPROC(Sender, EventId, Param);
}

void TThemedPage::DOPAINT(TDrawSurface* surface) { (void)surface; }

void TThemedPage::DOAFTERSETSIZE() {
  TThemedPageBase::DOAFTERSETSIZE();
  if (TabControl) TabControl->UPDATECONTENTCLIP(this);
}

TFrameControl* TThemedPage::GETCAPTIONCONTROL() { return TabButton; }

TFrameCaption* TThemedPage::GETCAPTION() { return TabButton ? TabButton->Caption : nullptr; }

void TThemedPage::SETVISIBLE(bool value) {
  if (value == Visible) return;
  Visible = value;
  if (!TabControl) return;
  TabControl->UPDATETABSLAYOUT();
  TabControl->REFRESH();
}

void TThemedPage::SETSELECTED(bool value) {
  // Set first, because the picture, font and caption offset renewed below all read it.
  Selected = value;
  if (TabButton) {
    TabButton->DROPIMAGE();
    if (TabButton->Caption) TabButton->Caption->PERFORMPARENTFONTCHANGE();
    TabButton->PLACECAPTION();
  }
  // Only the selected page is enabled, so controls on the pages behind it take no part in input.
  SETENABLED(value);
}

// ----- TCommonThemedPage ----------------------------------------------------------------------------

TCommonThemedPage::TCommonThemedPage(TThemedTabControl* tabControl, TDrawFrame* frame)
    : TThemedPageBase(tabControl, frame) {}

void TCommonThemedPage::EVENTPROC(TRefObject* Sender, int32_t EventId, TRefObject* Param) {
  if ((EventId == CE_AFTERSIZE || EventId == CE_AFTERORIGIN) && Sender != this &&
      dynamic_cast<TFrameControl*>(Sender) && TabControl) {
    COUNTCONTENTRECT();
    TabControl->UPDATESIZETOCONTENT();
  }
  TThemedPageBase::EVENTPROC(Sender, EventId, Param);
}

void TCommonThemedPage::DOADJUSTSIZE(int32_t& width, int32_t& height) {
  TThemedPageBase::DOADJUSTSIZE(width, height);
  // The common page is clipped to its own size; an empty size gives an empty clip, which shows
  // nothing.
  if (Frame) Frame->SETCLIPRECT(width > 0 && height > 0 ? TRect{0, 0, width, height} : TRect{});
}

// ----- TThemedTabControl ----------------------------------------------------------------------------

TThemedTabControl::TThemedTabControl(TDrawFrame* frame, TFrameTabControlTheme* theme,
                                     TControlStyles* styles)
    : TFrameTabControl(frame), Theme(theme), Styles(styles) {
  SP_ASSERT(theme != nullptr, "TThemedTabControl.Create: no theme");
  Pages = new TList;
  if (Theme) Alignment = Theme->GETDEFAULTTABALIGN();
  if (!Frame) return;
  // The order in which the frames are made is the stacking order ADDPAGE relies on: common page at
  // the bottom, arrows on top, and room between them for pages and tabs.
  CommonPage = new TCommonThemedPage(this, ADDFRAME());
  Arrows[0] = new TThemedTabArrow(ADDFRAME(), theme, this, 0);
  Arrows[1] = new TThemedTabArrow(ADDFRAME(), theme, this, 1);
  Mode = 0;
  PLACEPAGES();
  UPDATETABSLAYOUT();
}

void TThemedTabControl::DISPOSE() {
  // Set before any page goes: UPDATETABSLAYOUT, UPDATESIZETOCONTENT and REMOVEPAGE test it and
  // leave the half-disposed control alone.
  Disposing = true;
  // Each page leaves the list as it goes.
  while (Pages && Pages->GetCount() > 0) {
    const int32_t count = Pages->GetCount();
    Free(PAGEAT(count - 1));
    // A page that did not remove itself would make this loop endless, so it stops when the count
    // does not fall.
    if (!SP_ASSERT(Pages->GetCount() < count, "TThemedTabControl.Dispose: a page stays")) break;
  }
  TFrameTabControl::DISPOSE();
  FreeAndNil(StripImage);
  FreeAndNil(Pages);
  Selected = nullptr;
  CommonPage = nullptr;
  Arrows[0] = Arrows[1] = nullptr;
}

TThemedPage* TThemedTabControl::PAGEAT(int32_t index) const {
  return Pages ? static_cast<TThemedPage*>(Pages->GETITEMS(index)) : nullptr;
}

TFramePage* TThemedTabControl::GETPAGE(int32_t index) { return PAGEAT(index); }

int32_t TThemedTabControl::GETPAGESCOUNT() { return Pages ? Pages->GetCount() : 0; }

TFramePage* TThemedTabControl::GETSELECTED() { return Selected; }

TFramePage* TThemedTabControl::GETCOMMONPAGE() { return CommonPage; }

void TThemedTabControl::SETLOCATION(TTABSLOCATION value) {
  if (value == Location) return;
  Location = value;
  INVALIDATEIMAGES(true);
  for (TThemedTabArrow* arrow : Arrows)
    if (arrow) arrow->DROPIMAGE();
  // The pages and the strip move to the other side.
  PLACEPAGES();
  UPDATETABSLAYOUT();
  REFRESH();
}

void TThemedTabControl::SETALIGMENT(TTABALIGN value) { STOREANDLAYOUT(Alignment, value); }

void TThemedTabControl::SETSELECTED(TFramePage* page) {
  auto* themed = dynamic_cast<TThemedPage*>(page);
  if (themed) SWITCHSELECTEDPAGE(themed);
}

void TThemedTabControl::SETMODE(TTABLAYOUTMODE value) { STOREANDLAYOUT(Mode, value); }

void TThemedTabControl::SETFIXEDWIDTH(int32_t value) { STOREANDLAYOUT(FixedWidth, value); }

void TThemedTabControl::SETCONTENTALIGN(TTABCONTENTALIGN value) {
  if (value == ContentAlign) return;
  ContentAlign = value;
  UPDATESIZETOCONTENT();
}

TFramePage* TThemedTabControl::ADDPAGE() {
  if (!Theme || !Frame || !Arrows[0] || !Arrows[0]->Frame) return nullptr;
  // Pages go above the common page and the pages before them, tabs just below the arrows.
  TThemedPage* first = PAGEAT(0);
  TDrawFrame* abovePages =
      first && first->TabButton && first->TabButton->Frame ? first->TabButton->Frame
                                                           : Arrows[0]->Frame;
  TDrawFrame* pageFrame = Frame->INSERTFRAME(abovePages);
  // After two pages the order from the bottom is: common page, page 1, page 2, tab 1, tab 2,
  // arrows.
  TDrawFrame* buttonFrame = Frame->INSERTFRAME(Arrows[0]->Frame);
  const bool wasUpdating = Updating;
  // The button is sized below before its neighbours are placed; Updating holds back the layout
  // that its DOAFTERSETSIZE would start. The one layout at the end covers everything.
  Updating = true;
  auto* page = new TThemedPage(this, pageFrame, buttonFrame);
  const TRect client = Theme->GETCLIENTRECT(GETSIZE(), Location);
  page->SETORIGIN(client.Left, client.Top);
  page->SETSIZE(client.Width(), client.Height());
  UPDATECONTENTCLIP(page);
  // A new page starts unselected, so it is disabled and its clip is empty; adding it, even as the
  // first, does not select it.
  page->SETENABLED(false);
  Pages->ADD(page);
  if (TThemedTabButton* button = page->TabButton) {
    const TRect strip = TABBARRECT(false);
    button->SETORIGIN(strip.Left, TABTOP(strip));
    button->SETSIZE(button->GETREQUIREDWIDTH(), Theme->GETTABHEIGHT(Frame));
  }
  Updating = wasUpdating;
  REFRESH();
  UPDATETABSLAYOUT();
  return page;
}

void TThemedTabControl::REMOVEPAGE(TThemedPage* page) {
  if (!Pages || Pages->REMOVE(page) < 0) return;
  // No other page is selected in its place, so GETSELECTED returns nil until the next switch.
  if (Selected == page) Selected = nullptr;
  if (Disposing) return;
  UPDATETABSLAYOUT();
  REFRESH();
}

bool TThemedTabControl::ISSWITCHKEYS(TKeyboardData* data, bool& forward) {
  constexpr uint32_t CTRL = 8;
  forward = false;
  if (!data || data->Key != 9) return false;
  // Exactly Ctrl, or Ctrl with Shift, goes with the Tab key; any further modifier makes the test
  // fail. Ctrl alone means forward.
  if (data->Shift != CTRL && data->Shift != (CTRL | KS_SHIFT)) return false;
  forward = data->Shift == CTRL;
  return true;
}

void TThemedTabControl::DOKEYBOARDAFTER(TKeyboardData* data) {
  TFrameTabControl::DOKEYBOARDAFTER(data);
  if (!data || data->Handled || data->Action != 2) return;
  bool forward = false;
  if (!ISSWITCHKEYS(data, forward)) return;
  // No shown page to go to: nothing changes.
  TThemedPage* next = GETNEXTPAGE(forward, nullptr);
  if (!next) return;
  SWITCHSELECTEDPAGE(next);
  data->Handled = 1;
}

TThemedPage* TThemedTabControl::GETNEXTPAGE(bool forward, TThemedPage* from) {
  const int32_t count = GETPAGESCOUNT();
  if (count == 0) return nullptr;
  if (!from) from = Selected;
  const int32_t start = from ? Pages->INDEXOF(from) : -1;
  // With no starting page in the list, the first visible page is taken, whichever direction was
  // asked for.
  if (start < 0) {
    for (int32_t i = 0; i < count; ++i)
      if (PAGEAT(i)->Visible) return PAGEAT(i);
    return nullptr;
  }
  // The last step comes back to the start, so a single visible page is its own neighbour. Going
  // back adds count before the second remainder, since C++ keeps the sign: from 0 of 4, -1 becomes
  // 3.
  for (int32_t step = 1; step <= count; ++step) {
    const int32_t i = forward ? (start + step) % count : ((start - step) % count + count) % count;
    if (PAGEAT(i)->Visible) return PAGEAT(i);
  }
  return nullptr;
}

void TThemedTabControl::SWITCHSELECTEDPAGE(TThemedPage* page) {
  // A nil page (no shown page to switch to) changes nothing.
  if (!page || page == Selected || !Pages || Pages->INDEXOF(page) < 0) return;
  TThemedPage* old = Selected;
  // Read before anything changes, because disabling the old page below may already affect the
  // active child.
  const bool focusFollows = (old && ActiveChild == old) || Focused;
  Selected = page;
  if (old) old->SETSELECTED(false);
  if (!page->TabButton || (!page->TabButton->Cut && !page->Hidden)) {
    page->SETSELECTED(true);
  } else {
    // Scrolls while Cut and Hidden still describe the old layout. Selecting comes next and may
    // change the tab's font and so its width, and only then is the row laid out with the new
    // offset.
    DRAGTOVISIBLE(page);
    page->SETSELECTED(true);
    UPDATETABSLAYOUT();
  }
  DOCHANGE(this);
  if (old) UPDATECONTENTCLIP(old);
  UPDATECONTENTCLIP(page);
  REFRESH();
  if (Theme) {
    const TRect client = Theme->GETCLIENTRECT(GETSIZE(), Location);
    page->SETSIZE(client.Width(), client.Height());
  }
  if (focusFollows) SETACTIVECHILD(page);
}

void TThemedTabControl::UPDATETABSLAYOUT() {
  // Updating is not tested here, only set: a direct call lays out even inside another update. The
  // former value is put back so that nested calls do not end the outer one early.
  if (Disposing || !Theme || !Pages || !Arrows[0] || !Arrows[1]) return;
  const bool wasUpdating = Updating;
  Updating = true;
  if (Mode == 0)
    LAYOUTSTANDARD();
  else if (Mode == 1)
    LAYOUTALLTABS();
  Updating = wasUpdating;
}

int32_t TThemedTabControl::NATURALWIDTH(TThemedTabButton* button) {
  return FixedWidth >= 1 ? FixedWidth : button->GETREQUIREDWIDTH();
}

int32_t TThemedTabControl::TABTOP(const TRect& strip) {
  // Location 0 puts the tabs at the strip's bottom edge, any other at its top edge.
  return Location == 0 ? strip.Bottom - Theme->GETTABHEIGHT(Frame) : strip.Top;
}

void TThemedTabControl::LAYOUTSTANDARD() {
  // Tells ADJUSTTABSIZE to use natural widths again, which must happen before any button is sized
  // below.
  NaturalWidths = true;
  TRect strip = TABBARRECT(false);
  int32_t stripWidth = strip.Width();
  // The widths the tabs get below, not the ones they have: they may still be squeezed, or sized
  // for another fixed width.
  int32_t total = 0;
  for (int32_t i = 0; i < Pages->GetCount(); ++i)
    if (PAGEAT(i)->Visible && PAGEAT(i)->TabButton) total += NATURALWIDTH(PAGEAT(i)->TabButton);

  TTABALIGN align = Alignment;
  const bool overflow = total > stripWidth;
  if (overflow) {
    // A centred row that does not fit is laid out from the strip's start instead, so that it can
    // be scrolled. The strip is then measured again with the arrows taking their room.
    if (align == 1) align = 3;
    strip = TABBARRECT(true);
    stripWidth = strip.Width();
  } else if (align != 1) {
    ScrollOffset = 0;
  }
  // Set before the tabs are placed, because the caption clips and edge tests below take their
  // strip from CURRENTTABBARRECT, which looks at the arrows' visibility.
  Arrows[0]->SETPUSHVISIBLE(overflow);
  Arrows[1]->SETPUSHVISIBLE(overflow);
  if (align == 1) ScrollOffset = 0;

  const int32_t x0 = align == 1 ? strip.Left + (stripWidth - total) / 2 : strip.Left;
  const int32_t y0 = TABTOP(strip);
  int32_t visibleEnd = ScrollOffset + stripWidth;
  int32_t startInset = 0;
  int32_t endInset = 0;
  Theme->GETTABHORZOFFSET(startInset, endInset);
  // No empty room at the end while the row is scrolled.
  if (ScrollOffset > 0 && total < visibleEnd) {
    ScrollOffset -= visibleEnd - total;
    visibleEnd = ScrollOffset + stripWidth;
  }

  int32_t x = 0;
  bool anyCut = false;
  for (int32_t i = 0; i < Pages->GetCount(); ++i) {
    TThemedPage* page = PAGEAT(i);
    TThemedTabButton* button = page->TabButton;
    if (!page->Visible || !button) {
      UPDATECAPTIONCLIP(page);
      continue;
    }
    const int32_t width = NATURALWIDTH(button);
    // x is the tab's place in the unscrolled row. With no inset, offset 50, strip 200 and four
    // tabs of 100, the view is 50 to 250: the first tab is cut at its start, the second whole, the
    // third cut at its end, and the fourth, at 300, hidden.
    page->Hidden = x >= visibleEnd || x + startInset + width < ScrollOffset;
    if (!page->Hidden) {
      button->SETCUT((ScrollOffset > x ? TCO_START : 0) | (x + width > visibleEnd ? TCO_END : 0));
      button->SETORIGIN(x - ScrollOffset + x0 + startInset, y0);
      // The width passed here does not decide: ADJUSTTABSIZE replaces it with the natural width,
      // which is FixedWidth when that is set.
      button->SETSIZE(button->GETREQUIREDWIDTH(), button->Height);
      if (button->Cut) anyCut = true;
    } else {
      anyCut = true;
    }
    UPDATECAPTIONCLIP(page);
    x += width;
  }

  UPDATETABSSTYLE();
  if (!anyCut) return;
  for (int32_t i = 0; i < 2; ++i) {
    const TRect bounds = Theme->GETARROWBOUNDS(Location, i, GETSIZE());
    Arrows[i]->SETORIGIN(bounds.Left, bounds.Top);
    Arrows[i]->SETSIZE(bounds.Width(), bounds.Height());
    Arrows[i]->SETPUSHVISIBLE(true);
  }
}

void TThemedTabControl::LAYOUTALLTABS() {
  int32_t count = 0;
  int32_t total = 0;
  for (int32_t i = 0; i < Pages->GetCount(); ++i) {
    TThemedPage* page = PAGEAT(i);
    // Counts the same pages as the placing loop below; were they to differ, index would never
    // reach count at the last tab.
    if (!page->Visible || !page->TabButton) continue;
    ++count;
    total += page->TabButton->GETREQUIREDWIDTH();
  }
  TRect strip = Theme->GETTABBARRECT(Location, false, GETSIZE());
  int32_t startInset = 0;
  int32_t endInset = 0;
  Theme->GETTABHORZOFFSET(startInset, endInset);
  strip.Left += startInset;
  strip.Right = std::max(strip.Right - endInset, strip.Left);
  // Without a shown tab there is nothing to share out.
  if (count == 0 || total <= strip.Width()) {
    LAYOUTSTANDARD();
    return;
  }

  for (int32_t i = 0; i < Pages->GetCount(); ++i)
    if (PAGEAT(i)->TabButton) PAGEAT(i)->TabButton->SETCUT(0);
  Arrows[0]->SETPUSHVISIBLE(false);
  Arrows[1]->SETPUSHVISIBLE(false);
  NaturalWidths = false;
  // Kept as a fraction so that rounding does not add up. Three tabs in a strip from 0 to 100 start
  // at 0, 33 and 66 and get widths 33, 33 and 34.
  const float share = float(strip.Width()) / float(count);
  const int32_t y0 = TABTOP(strip);
  TThemedTabButton* previous = nullptr;
  int32_t index = 0;
  for (int32_t i = 0; i < Pages->GetCount(); ++i) {
    TThemedPage* page = PAGEAT(i);
    TThemedTabButton* button = page->TabButton;
    if (!page->Visible || !button) {
      UPDATECAPTIONCLIP(page);
      continue;
    }
    page->Hidden = false;
    int32_t x = int32_t(std::lround(float(strip.Left) + float(index) * share));
    int32_t width = int32_t(std::lround(float(index + 1) * share - float(index) * share));
    // Tabs abut: the tab starts where the one before it ends and keeps its own end.
    if (previous) {
      const int32_t previousRight = previous->GETORIGIN().X + previous->Width;
      if (previousRight != x) {
        width += x - previousRight;
        x = previousRight;
      }
    }
    ++index;
    // The last tab takes what is left, so the row ends exactly at the strip's right edge.
    if (index == count) width = strip.Right - x;
    // Stored before SETSIZE, because ADJUSTTABSIZE reads the width from here while NaturalWidths
    // is false.
    button->AssignedWidth = width;
    button->SETORIGIN(x, y0);
    if (button->Width != width) button->SETSIZE(width, button->Height);
    UPDATECAPTIONCLIP(page);
    previous = button;
  }
  UPDATETABSSTYLE();
}

void TThemedTabControl::ADJUSTTABSIZE(TThemedTabButton* button, int32_t& width,
                                      int32_t& height) {
  if (!Theme) return;
  height = Theme->GETTABHEIGHT(Frame);
  if (!NaturalWidths)
    width = button->AssignedWidth;
  else
    width = NATURALWIDTH(button);
}

void TThemedTabControl::UPDATETABSSTYLE() {
  // First and last are counted among all visible pages, scrolled-out ones included, so scrolling
  // does not turn a middle tab into an end tab.
  int32_t first = -1;
  int32_t last = -1;
  for (int32_t i = 0; i < Pages->GetCount(); ++i) {
    if (!PAGEAT(i)->Visible || !PAGEAT(i)->TabButton) continue;
    if (first < 0) first = i;
    last = i;
  }
  if (first < 0) return;
  if (first == last) {
    PAGEAT(first)->TabButton->SETPOSITION(Theme->GETSINGLETABPOSITION(Alignment));
    return;
  }
  // The edge tests compare real positions with this strip, so the buttons must already be placed;
  // both layouts call this after their placing loop.
  const TRect strip = CURRENTTABBARRECT();
  for (int32_t i = first + 1; i < last; ++i)
    if (PAGEAT(i)->Visible && PAGEAT(i)->TabButton) PAGEAT(i)->TabButton->SETPOSITION(1);
  TThemedTabButton* head = PAGEAT(first)->TabButton;
  TThemedTabButton* tail = PAGEAT(last)->TabButton;
  head->SETPOSITION(LEFTEDGEPOS[Theme->ISEDGEDTAB(RectOf(head), strip, true) ? 1 : 0]);
  tail->SETPOSITION(RIGHTEDGEPOS[Theme->ISEDGEDTAB(RectOf(tail), strip, false) ? 1 : 0]);
}

TRect TThemedTabControl::TABBARRECT(bool withArrows) {
  TRect r = Theme ? Theme->GETTABBARRECT(Location, withArrows, GETSIZE()) : TRect{};
  if (r.Right < r.Left) r.Right = r.Left;
  return r;
}

TRect TThemedTabControl::CURRENTTABBARRECT() {
  return TABBARRECT(Arrows[0] && Arrows[0]->Visible);
}

void TThemedTabControl::DRAGTOVISIBLE(TThemedPage* page) {
  TThemedTabButton* button = page ? page->TabButton : nullptr;
  if (!button || (!button->Cut && !page->Hidden)) return;
  // A cut or hidden tab means the row overflows, so the strip is measured with the arrows. Places
  // are summed from natural widths, as the origins of hidden tabs are out of date. Only
  // ScrollOffset changes here; the caller lays out.
  const int32_t stripWidth = TABBARRECT(true).Width();
  const int32_t visibleEnd = stripWidth + ScrollOffset;
  int32_t x = 0;
  bool first = true;
  bool last = true;
  bool before = true;
  for (int32_t i = 0; i < Pages->GetCount(); ++i) {
    TThemedPage* p = PAGEAT(i);
    if (p == page) {
      before = false;
      continue;
    }
    if (!p->Visible || !p->TabButton) continue;
    if (before) {
      x += NATURALWIDTH(p->TabButton);
      first = false;
    } else {
      last = false;
    }
  }
  const int32_t width = NATURALWIDTH(button);
  if (x < ScrollOffset) {
    ScrollOffset = first ? x : std::max(x - DRAGMARGIN, 0);
  } else if (x + width > visibleEnd && visibleEnd >= 1) {
    // With strip 200, offset 0 and four tabs of 100, the third ends at 300, so the offset becomes
    // 300 - 200 + 12 = 112 and 12 pixels of the fourth show. The last tab needs no such margin.
    ScrollOffset += x + width - visibleEnd + (last ? 0 : DRAGMARGIN);
  }
}

void TThemedTabControl::SCROLLLEFT() { SCROLLTOWARDS(false); }

void TThemedTabControl::SCROLLRIGHT() { SCROLLTOWARDS(true); }

void TThemedTabControl::SCROLLTOWARDS(bool toEnd) {
  // Walks the pages from the end the row scrolls away from.
  const int32_t count = GETPAGESCOUNT();
  const int32_t step = toEnd ? -1 : 1;
  const int32_t from = toEnd ? count - 1 : 0;
  auto listed = [&](int32_t i) { return PAGEAT(i)->Visible && PAGEAT(i)->TabButton; };
  int32_t shown = -1;
  // Towards the end this finds the last tab still in view, towards the start the first one.
  for (int32_t i = from; i >= 0 && i < count && shown < 0; i += step)
    if (listed(i) && !PAGEAT(i)->Hidden) shown = i;
  if (shown < 0) return;
  // The outermost shown tab when it is cut on that side, else the next scrolled-out one.
  TThemedPage* target = nullptr;
  if (PAGEAT(shown)->TabButton->Cut & (toEnd ? TCO_END : TCO_START)) {
    target = PAGEAT(shown);
  } else {
    // Subtracting step walks on outwards from the tab found, in the direction of the scroll, to
    // the nearest hidden tab. With none there the row is at its end and nothing moves.
    for (int32_t i = shown - step; i >= 0 && i < count && !target; i -= step)
      if (listed(i) && PAGEAT(i)->Hidden) target = PAGEAT(i);
  }
  if (!target) return;
  DRAGTOVISIBLE(target);
  UPDATETABSLAYOUT();
  INVALIDATERECT(TABBARRECT(false));
}

void TThemedTabControl::INVALIDATEIMAGES(bool tabsToo) {
  FreeAndNil(StripImage);
  REFRESH();
  if (!tabsToo) return;
  for (int32_t i = 0; i < GETPAGESCOUNT(); ++i)
    if (PAGEAT(i)->TabButton) PAGEAT(i)->TabButton->DROPIMAGE();
}

void TThemedTabControl::UPDATECONTENTCLIP(TThemedPage* page) {
  if (!page || !page->Frame) return;
  page->Frame->SETCLIPENABLED(true);
  // Pages behind the selected one are not hidden: an empty clip keeps them from showing, while
  // Visible says whether the page's tab takes part in the row.
  page->Frame->SETCLIPRECT(page->Selected ? TRect{0, 0, page->Width, page->Height} : TRect{});
}

void TThemedTabControl::UPDATECAPTIONCLIP(TThemedPage* page) {
  TThemedTabButton* button = page ? page->TabButton : nullptr;
  TFrameCaption* caption = button ? button->Caption : nullptr;
  if (!caption || !caption->Frame) return;
  TRect clip;
  if (page->Visible && !page->Hidden) {
    const TRect strip = CURRENTTABBARRECT();
    const TPoint b = button->GETORIGIN();
    const TPoint c = caption->GETORIGIN();
    const int32_t dx = b.X + c.X;
    const int32_t dy = b.Y + c.Y;
    // Moves the strip into the caption's coordinates. With a strip from 20 to 220, a button at 200
    // and its caption at 8, dx is 208 and the clip runs from -188 to 12, so only the caption's
    // first 12 pixels show.
    clip = {strip.Left - dx, strip.Top - dy, strip.Right - dx, strip.Bottom - dy};
  }
  caption->Frame->SETCLIPENABLED(true);
  caption->Frame->SETCLIPRECT(clip);
}

void TThemedTabControl::PLACEPAGES() {
  if (!Theme) return;
  const TRect client = Theme->GETCLIENTRECT(GETSIZE(), Location);
  if (CommonPage) {
    CommonPage->SETORIGIN(client.Left, client.Top);
    CommonPage->SETSIZE(client.Width(), client.Height());
  }
  for (int32_t i = 0; i < GETPAGESCOUNT(); ++i) {
    PAGEAT(i)->SETORIGIN(client.Left, client.Top);
    PAGEAT(i)->SETSIZE(client.Width(), client.Height());
  }
}

void TThemedTabControl::UPDATESIZETOCONTENT() {
  if (ContentAlign == 0 || Disposing || !Theme) return;
  TRect content;
  if (CommonPage) AddToUnion(content, CommonPage->ContentRect);
  // All pages count, also those not selected, so the size does not jump when the page is switched.
  for (int32_t i = 0; i < GETPAGESCOUNT(); ++i) AddToUnion(content, PAGEAT(i)->ContentRect);
  const TRect client = Theme->GETCLIENTRECT(GETSIZE(), Location);
  // A positive difference is spare room, a negative one is missing room. At Width 300, with a
  // client width of 290 and content reaching to 240, dw is 50 and the control shrinks to 250;
  // content reaching to 310 gives -20 and 320. TABMINXSIZE and TABMINYSIZE are the lower limits.
  const int32_t dw = (ContentAlign & TCA_WIDTH) ? client.Width() - content.Right : 0;
  const int32_t dh = (ContentAlign & TCA_HEIGHT) ? client.Height() - content.Bottom : 0;
  if (dw != 0 || dh != 0)
    SETSIZE(std::max(TABMINXSIZE, Width - dw), std::max(TABMINYSIZE, Height - dh));
}

void TThemedTabControl::DOAFTERSETSIZE() {
  INVALIDATEIMAGES(false);
  TFrameTabControl::DOAFTERSETSIZE();
  // Pages take their size from the client area and tabs their places from the strip, and both
  // depend on the control's new size.
  PLACEPAGES();
  UPDATETABSLAYOUT();
}

void TThemedTabControl::DOPAINT(TDrawSurface* surface) {
  if (!Theme || !surface) return;
  // The strip's picture is kept until INVALIDATEIMAGES frees it, which happens on a new size or
  // location.
  if (!StripImage && Width > 0 && Height > 0) {
    const std::u16string tag = Theme->GETDRAWIMAGETAG(0, Location);
    StripImage = Theme->GETDRAWIMAGE(tag, GETSIZE(), StripImageOffset);
  }
  if (StripImage)
    surface->DRAWIMAGE(StripImage, ImageRect(StripImage, StripImageOffset), StripImageOffset.X,
                       StripImageOffset.Y);
  const TRect strip = CURRENTTABBARRECT();
  auto drawTab = [&](TThemedPage* page) {
    if (!page->Visible || page->Hidden || !page->TabButton) return;
    TThemedTabButton* button = page->TabButton;
    TPoint offset;
    TImage* image = button->GETCONTROLIMAGE(offset);
    if (!image) return;
    const TPoint o = button->GETORIGIN();
    const int32_t x = o.X + offset.X;
    const int32_t y = o.Y + offset.Y;
    TRect r;
    // Each tab is cut to the strip, so a partly scrolled tab does not run under the arrows.
    if (INTERSECTRECT(r, ImageRect(image, {x, y}), strip)) surface->DRAWIMAGE(image, r, x, y);
  };
  for (int32_t i = 0; i < GETPAGESCOUNT(); ++i)
    if (PAGEAT(i) != Selected) drawTab(PAGEAT(i));
  // Last, so that it overlaps its neighbours.
  if (Selected) drawTab(Selected);
}

// ----- Allocator and unit ---------------------------------------------------------------------------

TFrameTabControl* ALLOCTHEMEDTABCONTROL(TDrawFrame* frame, TControlStyles* styles) {
  TControlStyles* used = styles ? styles : DEFCONTROLSTYLES;
  if (auto* theme = FINDTHEME<TFrameTabControlTheme>(used))
    return new TThemedTabControl(frame, theme, used);
  // The earlier allocator gets the styles as they were passed, nil included, not the default ones
  // tried above.
  return gPrevAlloc ? gPrevAlloc(frame, styles) : nullptr;
}

namespace mvThemedTabControl {

void SetClock(uint32_t (*clock)()) { gClock = clock ? clock : WPTIMEUTILS::TIMEGETTIME; }

void InitUnit() {
  // Initialised twice, the allocator would hand requests to itself.
  if (ALLOCTABCONTROL == &ALLOCTHEMEDTABCONTROL) return;
  gPrevAlloc = ALLOCTABCONTROL;
  ALLOCTABCONTROL = &ALLOCTHEMEDTABCONTROL;
}

void DoneUnit() {
  // The hook is put back only while it still holds this allocator, so one set later by another
  // unit stays in place.
  if (ALLOCTABCONTROL != &ALLOCTHEMEDTABCONTROL) return;
  ALLOCTABCONTROL = gPrevAlloc;
  gPrevAlloc = nullptr;
}

}  // namespace mvThemedTabControl
}  // namespace sp
