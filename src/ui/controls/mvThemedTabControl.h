// The tab control drawn by a theme: tabs at their natural widths with scroll arrows (mode 0) or
// all tabs squeezed into the strip (mode 1), tabs cut by the strip's edges, arrows that repeat
// while held, Ctrl+Tab and Ctrl+Shift+Tab page switching, a common page behind every page, and a
// control that may size itself to its pages' content. The theme measures and draws everything;
// the control keeps the strip's picture and each tab's picture until something they show changes.
//
// Frames: the control's child frames are, in paint order, the common page, the pages, the tab
// buttons and the two arrows, so that the arrows stay above the tabs. The tab buttons paint
// nothing themselves: the control paints the strip and the tab pictures, their captions paint on
// top as the buttons' children.
//
// Threads: main thread only, like every frame control. The arrows' repeat reads the clock that
// SetClock sets (tests) or the program's clock; differences are unsigned 32-bit, so they hold
// across the clock's wrap.
#pragma once

#include <cstdint>
#include <string>

#include "base/containers/mvLists.h"
#include "ui/controls/mvFrameCaption.h"
#include "ui/controls/mvStdTabControl.h"
#include "ui/controls/mvThemedControlsTheme.h"

namespace sp {

class TImage;
class TThemedTabControl;
class TThemedPage;

// Smallest size of a tab control that sizes itself to its content.
inline constexpr int32_t TABMINXSIZE = 50;
inline constexpr int32_t TABMINYSIZE = 50;

// Measures and draws a tab control. Sizes are the control's; pictures are the caller's.
class TFrameTabControlTheme : public TFrameControlTheme {
 public:
  using TFrameControlTheme::TFrameControlTheme;

  virtual TTABALIGN GETDEFAULTTABALIGN() = 0;
  virtual TCaptionTextAlign GETDEFAULTTABTEXTALIGN() = 0;
  // The caption font of a tab from the control's font.
  virtual void GETTABFONT(TFontParams& font, bool selected) = 0;
  // Milliseconds between two repeats of a held arrow.
  virtual uint32_t MOUSEREPEATTIME() { return 120; }
  // True when the tab touches the strip's left or right edge; start says which end of the row
  // is asked about.
  virtual bool ISEDGEDTAB(const TRect& tab, const TRect& strip, bool start);
  virtual int32_t GETTABHEIGHT(TDrawFrame* frame) = 0;
  // Where a tab's caption lies in a tab of the size.
  virtual TRect GETTABCLIENTRECT(TSize size) = 0;
  // How far a tab's caption moves in the part state.
  virtual void GETTABCLIENTRECTOFFSET(TTABPARTSTATE state, int32_t& dx, int32_t& dy) = 0;
  // Where the pages lie.
  virtual TRect GETCLIENTRECT(TSize size, TTABSLOCATION location) = 0;
  // Arrow 0 scrolls towards the end, arrow 1 towards the start.
  virtual TRect GETARROWBOUNDS(TTABSLOCATION location, int32_t arrow, TSize size) = 0;
  // The strip of tabs; with arrows, without the room the arrows take.
  virtual TRect GETTABBARRECT(TTABSLOCATION location, bool withArrows, TSize size) = 0;
  // A tab's width for a caption of the width.
  virtual int32_t GETTABWIDTH(int32_t contentWidth) = 0;
  // Room kept free at the strip's start and end.
  virtual void GETTABHORZOFFSET(int32_t& startInset, int32_t& endInset);
  virtual std::u16string GETDRAWIMAGETAG(TTABPARTSTATE state, TTABSLOCATION location) = 0;
  // The strip's background picture for a control of the size, drawn at offset.
  virtual TImage* GETDRAWIMAGE(const std::u16string& tag, TSize size, TPoint& offset) = 0;
  virtual TImage* GETARROWIMAGE(const std::u16string& tag, int32_t arrow, TPoint& offset) = 0;
  virtual TImage* GETDRAWTABIMAGE(const std::u16string& tag, TTABPOSITION position, TSize size,
                                  TTABCUTOFF cut, TPoint& offset) = 0;
  // A mask of a tab's shape for themes whose tabs are not rectangles; the control hit-tests
  // the tab's rectangle.
  virtual TImage* GETHITTESTTABIMAGE(const std::u16string& tag, TTABPOSITION position,
                                     TSize size, TTABCUTOFF cut, TPoint& offset) = 0;
  virtual TTABPOSITION GETSINGLETABPOSITION(TTABALIGN alignment) {
    (void)alignment;
    return 3;
  }
};

// A control drawn as one cached picture.
class TPushControl : public TFrameControl {
 public:
  using TFrameControl::TFrameControl;

  void DOPAINT(TDrawSurface* surface) override;
  // Move: hot follows the pointer; left press: pressed; left release while pressed: not
  // pressed, and a click when hot. Hot and pressed changes drop the picture.
  void DOMOUSE(mvInputTypes::TMouseData* mouse) override;
  void DOMOUSELEAVE() override;
  // Invalidates the picture's rectangle together with the control's.
  void REFRESH() override;
  // 0 while the control is hidden.
  int32_t HITTEST(int32_t x, int32_t y) override;

  // The picture, made on demand; nil when there is none.
  virtual TImage* GETCONTROLIMAGE(TPoint& offset) = 0;
  // The picture's rectangle (the control's without one) within the control's; False and the
  // empty rectangle when they do not meet.
  virtual bool GETCLIPRECT(TRect& r);
  virtual void SETMOUSEPRESSED(bool value);

  void SETPUSHVISIBLE(bool value);
  void SETHOT(bool value);
  // Frees the picture and repaints; the next paint makes it anew.
  void DROPIMAGE();

  TImage* Image = nullptr;
  TPoint ImageOffset;
  bool Visible = true;
  bool Hot = false;
  bool MousePressed = false;

 protected:
  void DISPOSE() override;
  // Stores a changed value of something the picture shows and drops the picture.
  template <class T>
  void STOREANDDROP(T& field, T value) {
    if (field == value) return;
    field = value;
    DROPIMAGE();
  }
};

class TThemedTabArrow : public TPushControl {
 public:
  // Hidden until the tabs overflow.
  TThemedTabArrow(TDrawFrame* frame, TFrameTabControlTheme* theme, TThemedTabControl* tabControl,
                  int32_t direction);

  // A left press starts the repeat ticks, a release stops them. The release of a press that
  // repeated does not click once more.
  void DOMOUSE(mvInputTypes::TMouseData* mouse) override;
  // Direction 0 scrolls towards the end, 1 towards the start.
  void DOCLICK() override;
  // While pressed: a click each time the theme's repeat time has passed since the last one.
  void DOANIMATE() override;
  TImage* GETCONTROLIMAGE(TPoint& offset) override;
  bool GETCLIPRECT(TRect& r) override;

  TFrameTabControlTheme* Theme;
  TThemedTabControl* TabControl;
  int32_t Direction;
  // Set once the held press has repeated.
  bool Repeated = false;
  uint32_t LastRepeat = 0;
  bool Animating = false;

 protected:
  void DISPOSE() override;

 private:
  void STOPREPEAT();
};

class TThemedTabButton : public TPushControl {
 public:
  // Makes the caption through ALLOCFRAMECAPTION; the theme is the first tab theme of the styles.
  TThemedTabButton(TDrawFrame* frame, TThemedPage* page, TControlStyles* styles);

  // Nothing: the tab control paints the tab pictures.
  void DOPAINT(TDrawSurface* surface) override;
  // The tab control decides the size.
  void DOADJUSTSIZE(int32_t& width, int32_t& height) override;
  // Drops the picture and places the caption; outside a layout the tabs are laid out again.
  void DOAFTERSETSIZE() override;
  // Repaints the tab control where the tab is drawn.
  void REFRESH() override;
  // 0 while the tab is scrolled out or not shown.
  int32_t HITTEST(int32_t x, int32_t y) override;
  // The theme's tab width for the caption's width.
  int32_t GETREQUIREDWIDTH() override;
  TImage* GETCONTROLIMAGE(TPoint& offset) override;
  // A press on a shown tab selects its page.
  void SETMOUSEPRESSED(bool value) override;
  // The owner's font as the theme sets it for the tab's state; the caption follows it.
  TFontParams GETCONTROLFONT() override;

  // Store; a change drops the picture.
  void SETCUT(TTABCUTOFF value);
  void SETPOSITION(TTABPOSITION value);
  // Places the caption in the theme's client rectangle, moved for the page's state.
  void PLACECAPTION();

  TFrameTabControlTheme* Theme = nullptr;
  TThemedPage* Page;
  TTABPOSITION Position = 0;
  TFrameCaption* Caption = nullptr;
  TTABCUTOFF Cut = 0;
  int32_t AssignedWidth = 0;
};

// What the pages and the common page share: they watch their children's size and origin, know
// the union of their children's rectangles, and have the size of the theme's client rectangle.
class TThemedPageBase : public TFramePage {
 public:
  TThemedPageBase(TThemedTabControl* tabControl, TDrawFrame* frame);

  void DOADDCHILDNOTIFY(TFrameControl* child) override;
  // The child no longer counts in the content, nor in the control's size.
  void DOREMOVECHILDNOTIFY(TFrameControl* child) override;
  void DOADJUSTSIZE(int32_t& width, int32_t& height) override;

  // The union of the children's rectangles.
  void COUNTCONTENTRECT();

  TThemedTabControl* TabControl;
  TRect ContentRect;
};

class TThemedPage : public TThemedPageBase {
 public:
  // The page on frame, its tab button on buttonFrame (a frame of the tab control).
  TThemedPage(TThemedTabControl* tabControl, TDrawFrame* frame, TDrawFrame* buttonFrame);

  // From the caption of its tab: a change lays the tabs out again. From its children: a size
  // or origin change recounts the content and sizes the control to it.
  void EVENTPROC(TRefObject* Sender, int32_t EventId, TRefObject* Param) override;
  // Nothing of its own: its children paint.
  void DOPAINT(TDrawSurface* surface) override;
  void DOAFTERSETSIZE() override;

  TFrameControl* GETCAPTIONCONTROL() override;
  TFrameCaption* GETCAPTION() override;
  bool GETVISIBLE() override { return Visible; }
  void SETVISIBLE(bool value) override;

  // Stores the flag, remakes the tab's picture, moves and restyles its caption, and enables
  // the page exactly while it is selected.
  void SETSELECTED(bool value);

  TThemedTabButton* TabButton = nullptr;
  bool Visible = true;
  // The tab lies outside the strip after scrolling.
  bool Hidden = false;
  bool Selected = false;

 protected:
  // Leaves the tab control (which lays its tabs out again) and frees the tab button.
  void DISPOSE() override;
};

class TCommonThemedPage : public TThemedPageBase {
 public:
  TCommonThemedPage(TThemedTabControl* tabControl, TDrawFrame* frame);

  void EVENTPROC(TRefObject* Sender, int32_t EventId, TRefObject* Param) override;
  // The theme's client rectangle; the frame is clipped to it.
  void DOADJUSTSIZE(int32_t& width, int32_t& height) override;

  TFrameControl* GETCAPTIONCONTROL() override { return nullptr; }
  TFrameCaption* GETCAPTION() override { return nullptr; }
  bool GETVISIBLE() override { return true; }
  void SETVISIBLE(bool value) override { (void)value; }
};

class TThemedTabControl : public TFrameTabControl {
 public:
  // A nil theme is a programming error.
  TThemedTabControl(TDrawFrame* frame, TFrameTabControlTheme* theme, TControlStyles* styles);

  // The strip, then every shown tab in page order, the selected one last; all clipped to the
  // strip.
  void DOPAINT(TDrawSurface* surface) override;
  // Drops the strip's picture, places the pages and lays the tabs out.
  void DOAFTERSETSIZE() override;
  // Ctrl+Tab and Ctrl+Shift+Tab switch to the next and previous shown page.
  void DOKEYBOARDAFTER(TKeyboardData* data) override;

  TFramePage* GETPAGE(int32_t index) override;
  int32_t GETPAGESCOUNT() override;
  void SETLOCATION(TTABSLOCATION value) override;
  TTABSLOCATION GETLOCATION() override { return Location; }
  void SETALIGMENT(TTABALIGN value) override;
  TTABALIGN GETALIGMENT() override { return Alignment; }
  TFramePage* GETSELECTED() override;
  // Only a page of this control is taken.
  void SETSELECTED(TFramePage* page) override;
  TTABLAYOUTMODE GETMODE() override { return Mode; }
  void SETMODE(TTABLAYOUTMODE value) override;
  int32_t GETFIXEDWIDTH() override { return FixedWidth; }
  void SETFIXEDWIDTH(int32_t value) override;
  TTABCONTENTALIGN GETCONTENTALIGN() override { return ContentAlign; }
  void SETCONTENTALIGN(TTABCONTENTALIGN value) override;
  TFramePage* GETCOMMONPAGE() override;
  TFramePage* ADDPAGE() override;

  // Tab with the shift state exactly Ctrl (forward) or Ctrl+Shift.
  static bool ISSWITCHKEYS(TKeyboardData* data, bool& forward);

  // The next shown page from `from` (the selected page for nil) in the direction, wrapping;
  // nil without pages or when none is shown.
  TThemedPage* GETNEXTPAGE(bool forward, TThemedPage* from);
  void SWITCHSELECTEDPAGE(TThemedPage* page);
  void UPDATETABSLAYOUT();
  void LAYOUTSTANDARD();
  void LAYOUTALLTABS();
  void UPDATETABSSTYLE();
  // The theme's strip without a negative width.
  TRect TABBARRECT(bool withArrows);
  // The strip the tabs are drawn in now: without the arrows' room while they show.
  TRect CURRENTTABBARRECT();
  // Scrolls so that the page's cut or hidden tab shows.
  void DRAGTOVISIBLE(TThemedPage* page);
  void SCROLLLEFT();
  void SCROLLRIGHT();
  // Brings the next cut or scrolled-out tab towards the end (or the start) into view.
  void SCROLLTOWARDS(bool toEnd);
  // The tab's width in the standard layout: the fixed width when set, else the required one.
  int32_t NATURALWIDTH(TThemedTabButton* button);
  void ADJUSTTABSIZE(TThemedTabButton* button, int32_t& width, int32_t& height);
  // Frees the strip's picture and, when asked, every tab's.
  void INVALIDATEIMAGES(bool tabsToo);
  // Shows the selected page's children and clips the others' away.
  void UPDATECONTENTCLIP(TThemedPage* page);
  // Clips a tab's caption to the strip; away while the tab is not shown.
  void UPDATECAPTIONCLIP(TThemedPage* page);
  void UPDATESIZETOCONTENT();
  TSize GETSIZE() const { return {Width, Height}; }
  // Gives the pages and the common page the theme's client rectangle.
  void PLACEPAGES();
  // The page leaves the control's lists; called by the page as it goes.
  void REMOVEPAGE(TThemedPage* page);
  TThemedPage* PAGEAT(int32_t index) const;
  // The tab button's top in the strip.
  int32_t TABTOP(const TRect& strip);

  TTABLAYOUTMODE Mode = 0;
  TFrameTabControlTheme* Theme;
  TControlStyles* Styles;
  TList* Pages = nullptr;
  TTABSLOCATION Location = 0;
  TImage* StripImage = nullptr;
  TPoint StripImageOffset;
  TThemedTabArrow* Arrows[2] = {nullptr, nullptr};
  bool Updating = false;
  TTABALIGN Alignment = 0;
  TTABCONTENTALIGN ContentAlign = 0;
  int32_t FixedWidth = 0;
  int32_t ScrollOffset = 0;
  TThemedPage* Selected = nullptr;
  TCommonThemedPage* CommonPage = nullptr;
  bool NaturalWidths = true;
  bool Disposing = false;

 protected:
  void DISPOSE() override;
  // Stores a changed layout setting, lays the tabs out and repaints.
  template <class T>
  void STOREANDLAYOUT(T& field, T value) {
    if (field == value) return;
    field = value;
    UPDATETABSLAYOUT();
    REFRESH();
  }
};

// Makes a themed tab control for styles (DEFCONTROLSTYLES when nil) that carry a tab theme,
// otherwise asks the allocator it replaced (nil when there was none).
TFrameTabControl* ALLOCTHEMEDTABCONTROL(TDrawFrame* frame, TControlStyles* styles);

namespace mvThemedTabControl {
// The clock the arrows' repeat reads (the program's clock unless replaced); nil restores it.
void SetClock(uint32_t (*clock)());
// Installs ALLOCTHEMEDTABCONTROL in ALLOCTABCONTROL, keeping the allocator it replaces.
void InitUnit();
// Puts the replaced allocator back.
void DoneUnit();
}  // namespace mvThemedTabControl

}  // namespace sp
