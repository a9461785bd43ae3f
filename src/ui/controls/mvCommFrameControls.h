// Two common controls: the panel, a background brush with an optional text placed left, right or
// centred, and the image control, a picture drawn plainly or through a 2-D basis over an optional
// background colour, at half alpha while disabled, taking the mouse only where the picture's alpha
// reaches a threshold. Both are made through allocator hooks that unit initialisation fills.
//
// Threads: main thread only, like every frame control; the hooks are set during unit
// initialisation (base/core/Hooks.h).
#pragma once

#include <cstdint>
#include <string>

#include "base/core/Hooks.h"
#include "base/math/FloatGeometry.h"
#include "ui/controls/mvFrameControls.h"

namespace sp {

class TImage;

class TFramePanel : public TFrameControl {
 public:
  // The brush is the styles' control brush, shared.
  TFramePanel(TDrawFrame* frame, TControlStyles* styles);

  // Sets the clip of the frame to the control when ClipChildren is on and lays the text out anew.
  void DOAFTERSETSIZE() override;
  // The brush over the whole control, then the text.
  void DOPAINT(TDrawSurface* surface) override;
  // The whole control while a brush is set, and the text's bounds.
  void REFRESH() override;
  // The text takes the colours of the new control font.
  void DOENABLECHANGE() override;
  // In MouseMode 2 a left-button press clicks the panel.
  void DOMOUSE(mvInputTypes::TMouseData* mouse) override;
  // Font while OwnFont is set; else the inherited font, in the styles' shadow colour while
  // disabled.
  TFontParams GETCONTROLFONT() override;
  // The text's size, or the control's without text.
  int32_t GETREQUIREDWIDTH() override;
  int32_t GETREQUIREDHEIGHT(int32_t width) override;
  // 0 in MouseMode 0 (the mouse goes through), else the rectangle test.
  int32_t HITTEST(int32_t x, int32_t y) override;

  // Refreshes once; the new brush's reference is taken before the old one goes, so setting the
  // brush already held keeps it. owned hands the caller's reference over.
  void SETBRUSH(TFrameBrush* brush, bool owned);
  void SETTEXT(const std::u16string& text);
  // 1 left, 2 right, any other value centred.
  void SETTEXTALIGN(uint8_t align);
  // Makes OwnFont set.
  void SETFONT(const TFontParams& font);

  // Places the text element and sets Baseline.
  void REALIGNTEXT();
  // Invalidates and frees the old element; makes, places and invalidates a new one from Text.
  void RECREATETEXT();

  TFrameBrush* Brush = nullptr;
  std::u16string Text;
  TFontParams Font;
  uint8_t OwnFont = 0;
  TTextElement* TextElement = nullptr;
  TPoint TextPos;
  uint8_t ClipChildren = 0;
  uint8_t TextAlign = 0;
  // 0 transparent to the mouse, 1 ordinary, 2 as 1 and a left-button press clicks.
  uint8_t MouseMode = 1;
  TRef<TControlStyles> Styles;

 protected:
  void DISPOSE() override;

 private:
  TRect TEXTBOUNDS();
};

class TFrameImage : public TFrameControl {
 public:
  explicit TFrameImage(TDrawFrame* frame);

  void DOPAINT(TDrawSurface* surface) override;
  // The whole control, only while the background colour shows.
  void REFRESH() override;
  // By AlphaThreshold: <= 0 the rectangle, > 255 nothing, else the background colour's alpha or
  // the picture's alpha under the point.
  int32_t HITTEST(int32_t x, int32_t y) override;

  // When different: refresh, store, refresh.
  virtual void SETBKCOLOR(TFColorA color);

  // owns hands the caller's reference over; otherwise the caller keeps the image alive while the
  // control shows it. The source rectangle becomes the whole picture.
  void SETIMAGE(TImage* image, bool owns);
  // Stores origin and axes; InvDet is 0 for a basis without area.
  void SETBASIS(TFloatPoint origin, TFlatVector xAxis, TFlatVector yAxis);
  // The picture at half alpha, made once while Image is set; nil when it cannot be made.
  TImage* GETDISIMAGE();

  TImage* Image = nullptr;
  TImage* DisabledImage = nullptr;
  uint8_t OwnsImage = 0;
  uint8_t Smooth = 0;
  TBasis Basis;
  // The part of the picture that mode 1 maps onto the basis.
  TRect SourceRect;
  // -1 nothing, 1 through Basis, any other value plainly at (0, 0).
  int32_t DrawMode = 0;
  TFColorA BkColor;
  int32_t AlphaThreshold = 256;

 protected:
  void DISPOSE() override;
};

// The alpha of pixel (x, y): 0 outside the picture, 255 for a picture without alpha.
int32_t GETIMAGEALPHA(TImage* image, int32_t x, int32_t y);

using TAllocFramePanelFunc = TFramePanel* (*)(TDrawFrame* frame, TControlStyles* styles);
using TAllocFrameImageFunc = TFrameImage* (*)(TDrawFrame* frame, TControlStyles* styles);
extern THook<TAllocFramePanelFunc> ALLOCFRAMEPANEL;
extern THook<TAllocFrameImageFunc> ALLOCFRAMEIMAGE;
// A panel with the styles, or DEFCONTROLSTYLES when none are given.
TFramePanel* DEFALLOCFRAMEPANEL(TDrawFrame* frame, TControlStyles* styles);
// An image control; it has no use for styles.
TFrameImage* DEFALLOCFRAMEIMAGE(TDrawFrame* frame, TControlStyles* styles);

namespace mvCommFrameControls {
void InitUnit();
void DoneUnit();
}  // namespace mvCommFrameControls

}  // namespace sp
