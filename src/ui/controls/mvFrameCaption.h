// The one-line caption control: a text measured with text elements that its frame makes,
// shortened with an ellipsis when it does not fit, aligned together with child controls along a
// common baseline, and a click on a left-button press. Buttons and check boxes carry one.
//
// Threads: main thread only, like every frame control.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "base/core/Hooks.h"
#include "ui/controls/mvFrameControls.h"

namespace sp {

// 0 natural (left for left-to-right, right for right-to-left), 1 centred, 2 left, 3 right.
using TCaptionTextAlign = uint8_t;
using TTextFilter = std::function<std::u16string(const std::u16string& text)>;

inline constexpr char16_t THREEDOTS = 0x2026;

class TFrameCaption : public TFrameControl {
 public:
  // The font comes from the owner's control font.
  explicit TFrameCaption(TDrawFrame* frame);

  void EVENTPROC(TRefObject* Sender, int32_t EventId, TRefObject* Param) override;
  void DODEVTHEMECHANGE() override;
  void DOPAINT(TDrawSurface* surface) override;
  // A left-button press that is not part of a held button clicks.
  void DOMOUSE(mvInputTypes::TMouseData* mouse) override;
  void DOADDCHILDNOTIFY(TFrameControl* child) override;
  void DOREMOVECHILDNOTIFY(TFrameControl* child) override;
  void DOAFTERSETSIZE() override;
  // The text's rectangle in mode 1, the whole control in mode 2, nothing in mode 0.
  void REFRESH() override;
  TFontParams GETCONTROLFONT() override { return Font; }
  void DOPARENTFONTCHANGE(bool& changed) override;
  // 0 while MouseTransparent; else 1 on the background of a drawn element.
  int32_t HITTEST(int32_t x, int32_t y) override;
  // The children's width, the spacing when they take room, and the text's full width.
  int32_t GETREQUIREDWIDTH() override;
  int32_t GETREQUIREDHEIGHT(int32_t width) override;

  void SETTEXT(const std::u16string& text);
  void SETFONT(const TFontParams& font);
  void SETPARENTFONTFIELDS(TFontParamSet fields) { ParentFontFields = fields; }
  void SETRIGHTTOLEFT(bool value);
  void SETTEXTALIGN(TCaptionTextAlign align);
  void SETCONTROLSPLACEMENT(uint8_t placement);
  void SETSPACING(int32_t spacing);
  void SETELLIPSIS(bool value);
  void SETMOUSETRANSPARENT(bool value) { MouseTransparent = value; }
  // Applied to the text when its element is made.
  void SETTEXTFILTER(TTextFilter filter);

  // Remakes the text element and realigns; notify performs a change, fontChanged also remakes
  // the ellipsis and tells the children.
  void UPDATETEXT(bool notify, bool fontChanged);
  void REALIGN();
  // The boundary one whole character from pos (0-based) in direction dir (-1 or 1): never
  // inside a surrogate pair or a cluster.
  int32_t MOVEPOS(int32_t pos, int32_t dir) const;

  uint8_t Disposing = 0;
  TFontParams Font;
  TFontParamSet ParentFontFields = fpName | fpSize | fpStyle | fpColors;
  std::u16string Text;
  uint8_t RightToLeft = 0;
  TTextElement* TextElement = nullptr;
  TTextElement* PartElement = nullptr;
  TTextElement* EllipsisElement = nullptr;
  TPoint TextPos;
  // 0 nothing drawn, 1 the whole text, 2 the shortened text with the ellipsis.
  int32_t Mode = 0;
  TCaptionTextAlign TextAlign = 0;
  // 0 children before the text in reading order, 1 at the left edge, 2 at the right edge, any
  // other value after the text in reading order.
  uint8_t ControlsPlacement = 0;
  int32_t Spacing = 0;
  uint8_t Ellipsis = 1;
  uint8_t MouseTransparent = 1;
  TTextFilter TextFilter;

 protected:
  void DISPOSE() override;

 private:
  struct TBlock {
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t Ascent = -1;
    int32_t Descent = -1;
  };
  // The visible children's run.
  TBlock GETCONTROLSSIZE();
  void ALIGNCONTROLS(int32_t x, int32_t lineTop, int32_t lineAscent, int32_t top, int32_t height);
  int32_t ALIGNTEXT(int32_t left, int32_t right, int32_t width);
  // The line of children and text: its block, and ascent and descent including the text.
  TBlock MEASURELINE(TBlock& children);
  // The elements mode 2 draws, left to right.
  void ShortenedElements(TTextElement* (&order)[2]);
};

using TAllocFrameCaptionFunc = TFrameCaption* (*)(TDrawFrame* frame, TControlStyles* styles);
// Makes captions; the themed units may replace it (base/core/Hooks.h).
extern THook<TAllocFrameCaptionFunc> ALLOCFRAMECAPTION;
TFrameCaption* DEFALLOCFRAMECAPTION(TDrawFrame* frame, TControlStyles* styles);

namespace mvFrameCaption {
void InitUnit();
void DoneUnit();
}  // namespace mvFrameCaption

}  // namespace sp
