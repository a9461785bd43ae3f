/*
 * Implements two frame controls, a panel with a brush and a line of text and a control showing an
 * image, along with the hooks that create them. The panel caches a text element; changes of text,
 * font or size rebuild it through RECREATETEXT, which places it through REALIGNTEXT. The image
 * control draws its picture plainly or through a basis, and its hit test follows the same choice,
 * down to the alpha of single pixels. Setters invalidate the affected area and leave the drawing
 * to DOPAINT.
 */
#include "ui/controls/mvCommFrameControls.h"

#include <algorithm>
#include <cmath>

#include "imaging/images/mvImage.h"
#include "imaging/pixels/mvPixelFormat.h"

namespace sp {

constinit THook<TAllocFramePanelFunc> ALLOCFRAMEPANEL = nullptr;
constinit THook<TAllocFrameImageFunc> ALLOCFRAMEIMAGE = nullptr;

TFramePanel* DEFALLOCFRAMEPANEL(TDrawFrame* frame, TControlStyles* styles) {
  return new TFramePanel(frame, styles ? styles : DEFCONTROLSTYLES);
}

TFrameImage* DEFALLOCFRAMEIMAGE(TDrawFrame* frame, TControlStyles* styles) {
  (void)styles;
  return new TFrameImage(frame);
}

namespace {

// The basis with InvDet from its axes; False when the axes span no area or are not finite.
bool WithInverse(const TBasis& basis, TBasis& out) {
  const double det = double(basis.X.X) * basis.Y.Y - double(basis.X.Y) * basis.Y.X;
  // A component of an axis that is infinite or NaN makes det infinite or NaN too, so only the
  // origin needs its own test. On failure out is left untouched.
  if (!std::isfinite(det) || !std::isfinite(basis.Origin.X) || !std::isfinite(basis.Origin.Y) ||
      std::fabs(det) <= double(REVERSIBLE_THRESHOLD))
    return false;
  out = basis;
  out.InvDet = 1.0 / det;
  return true;
}

// Rounds half to even, as the default rounding mode does; False for a value no int32 holds
// (infinities and NaN included).
bool RoundToInt(double v, int32_t& out) {
  v = std::nearbyint(v);
  // Written as a negated range so that NaN, which fails both comparisons, is refused. It follows
  // the rounding: 2147483647.4 passes as 2147483647, while 2147483647.5 becomes 2147483648 and
  // fails.
  if (!(v >= -2147483648.0 && v <= 2147483647.0)) return false;
  out = int32_t(v);
  return true;
}

// The pixel of the picture under (x, y) of the control, worked out in double: a far point through
// a small basis leaves every float behind.
bool PixelThroughBasis(const TBasis& basis, int32_t x, int32_t y, int32_t& px, int32_t& py) {
  // Inverts origin + u * X + v * Y. With origin (10, 20), X (2, 0), Y (0, 4) and InvDet 0.125,
  // point (14, 28) gives dx 4 and dy 8, hence u = 16 * 0.125 = 2 and v = 2.
  const double dx = double(x) - basis.Origin.X;
  const double dy = double(y) - basis.Origin.Y;
  const double u = (double(basis.Y.Y) * dx - double(basis.Y.X) * dy) * basis.InvDet;
  const double v = (double(basis.X.X) * dy - double(basis.X.Y) * dx) * basis.InvDet;
  return RoundToInt(u, px) && RoundToInt(v, py);
}

}  // namespace

// ----- TFramePanel --------------------------------------------------------------------------------

TFramePanel::TFramePanel(TDrawFrame* frame, TControlStyles* styles)
    : TFrameControl(frame), Styles(TRef<TControlStyles>::Share(styles)) {
  if (styles) ASSIGNBRUSH(Brush, styles->GETCTRLBRUSH());
}

void TFramePanel::DISPOSE() {
  TFrameControl::DISPOSE();
  FreeAndNil(TextElement);
  FREEBRUSH(Brush);
  Styles.Reset();
}

// Follows the current TextPos, so code that moves or replaces the text must invalidate these
// bounds both before and after the change.
TRect TFramePanel::TEXTBOUNDS() {
  return TextElement ? TextElement->GETINVALIDATERECT(TextPos) : TRect{};
}

void TFramePanel::DOAFTERSETSIZE() {
  if (ClipChildren && Frame) {
    Frame->SETCLIPRECT({0, 0, Width, Height});
    Frame->SETCLIPENABLED(true);
  }
  // The text's position derives from the control's size. TextPos still holds the old place here,
  // which lets RECREATETEXT invalidate it before laying out anew.
  if (!Text.empty()) RECREATETEXT();
  TFrameControl::DOAFTERSETSIZE();
}

void TFramePanel::DOPAINT(TDrawSurface* surface) {
  if (!surface) return;
  if (Brush) Brush->PAINT(surface, {0, 0, Width, Height});
  if (TextElement) {
    TPoint pos = TextPos;
    surface->DRAWTEXT(TextElement, pos, TEXTBOUNDS());
  }
}

// Without a brush the panel paints nothing but its text, so only the text's bounds need
// repainting.
void TFramePanel::REFRESH() {
  if (Brush) TFrameControl::REFRESH();
  if (TextElement) INVALIDATERECT(TEXTBOUNDS());
}

void TFramePanel::DOENABLECHANGE() {
  // An inherited font changes colour with the enabled state, see GETCONTROLFONT. Only the colours
  // are replaced, so the element and its position stay valid. A panel with its own font looks the
  // same in both states.
  if (!OwnFont) {
    PERFORMCONTROLFONTCHANGE();
    if (TextElement) {
      TextElement->SETFONTCOLORS(GETCONTROLFONT().Colors);
      INVALIDATERECT(TEXTBOUNDS());
    }
  }
  TFrameControl::DOENABLECHANGE();
}

void TFramePanel::DOMOUSE(mvInputTypes::TMouseData* mouse) {
  if (MouseMode == 2 && mouse && mouse->Action == 1 && mouse->Button == 1 && !mouse->ButtonHeld)
    DOCLICK();
  TFrameControl::DOMOUSE(mouse);
}

TFontParams TFramePanel::GETCONTROLFONT() {
  if (OwnFont) return Font;
  TFontParams font = TFrameControl::GETCONTROLFONT();
  if (Styles && !GETENABLED()) {
    const TFColorA shadow = Styles->ShadowColor;
    font.Colors.Text = FCOLOR(shadow.R, shadow.G, shadow.B);
  }
  return font;
}

int32_t TFramePanel::GETREQUIREDWIDTH() {
  return TextElement ? TextElement->GETTEXTWIDTH() : Width;
}

int32_t TFramePanel::GETREQUIREDHEIGHT(int32_t width) {
  (void)width;
  return TextElement ? TextElement->GETFONTSIZE().Height : Height;
}

int32_t TFramePanel::HITTEST(int32_t x, int32_t y) {
  return MouseMode == 0 ? 0 : TFrameControl::HITTEST(x, y);
}

// With owned the panel takes over the caller's reference, otherwise it adds one, so DISPOSE can
// release the brush either way. The old brush is freed last, which keeps a brush alive when it is
// set again.
void TFramePanel::SETBRUSH(TFrameBrush* brush, bool owned) {
  if (!owned) sp::_ADDREF(brush);
  TFrameBrush* old = Brush;
  // One refresh, made while a brush covers the whole control: before the old one goes, or after
  // the first one came.
  if (old) REFRESH();
  Brush = brush;
  if (!old) REFRESH();
  Free(old);
}

void TFramePanel::SETTEXT(const std::u16string& text) {
  if (text == Text) return;
  Text = text;
  RECREATETEXT();
}

void TFramePanel::SETTEXTALIGN(uint8_t align) {
  if (align == TextAlign) return;
  if (TextElement) INVALIDATERECT(TEXTBOUNDS());
  TextAlign = align;
  REALIGNTEXT();
  if (TextElement) INVALIDATERECT(TEXTBOUNDS());
}

void TFramePanel::SETFONT(const TFontParams& font) {
  Font = font;
  // Must be set before the rebuild, because GETCONTROLFONT returns Font only when this flag is on.
  OwnFont = 1;
  RECREATETEXT();
}

// TextAlign 1 is left, 2 is right and other values centre: in a width of 100, text 40 wide starts
// at 0, 60 or 30. Text that is too wide starts at 0, so its beginning stays visible. The vertical
// position is not clamped: a font height of 14 in a control 10 high gives y = -2.
void TFramePanel::REALIGNTEXT() {
  if (!TextElement) return;
  const int32_t extent = TextElement->GETTEXTWIDTH();
  int32_t x = 0;
  if (TextAlign == 2)
    x = std::max(Width - extent, 0);
  else if (TextAlign != 1)
    x = std::max((Width - extent) / 2, 0);
  const TFontSize size = TextElement->GETFONTSIZE();
  const int32_t y = (Height - size.Height) / 2;
  TextPos = {x, y};
  Baseline = y + size.Ascent;
}

void TFramePanel::RECREATETEXT() {
  if (TextElement) {
    // Has to come before the element is freed, since the bounds are computed from it.
    INVALIDATERECT(TEXTBOUNDS());
    FreeAndNil(TextElement);
  }
  if (Frame && !Text.empty())
    TextElement = Frame->MAKETEXTELEMENT(Text, GETCONTROLFONT(), int32_t(Text.size()));
  if (!TextElement) {
    Baseline = -1;
    return;
  }
  REALIGNTEXT();
  INVALIDATERECT(TEXTBOUNDS());
}

// ----- TFrameImage --------------------------------------------------------------------------------

TFrameImage::TFrameImage(TDrawFrame* frame) : TFrameControl(frame) {}

void TFrameImage::DISPOSE() {
  TFrameControl::DISPOSE();
  FreeAndNil(DisabledImage);
  // A borrowed image is only forgotten, so its owner must keep it alive for as long as it is set
  // here.
  if (OwnsImage) FreeAndNil(Image);
  Image = nullptr;
}

void TFrameImage::SETIMAGE(TImage* image, bool owns) {
  TImage* old = Image;
  const bool ownedOld = OwnsImage;
  Image = image;
  OwnsImage = owns;
  // The dimmed copy was made from the previous image; GETDISIMAGE builds a new one when it is next
  // needed.
  FreeAndNil(DisabledImage);
  // Released after the store: the same image handed over again keeps one reference here.
  if (ownedOld) Free(old);
  SourceRect = image ? TRect{0, 0, image->Params.Width, image->Params.Height} : TRect{};
  // Calls the base directly, because this class's own REFRESH does nothing while the background is
  // fully transparent.
  TFrameControl::REFRESH();
}

void TFrameImage::SETBASIS(TFloatPoint origin, TFlatVector xAxis, TFlatVector yAxis) {
  // A basis without an inverse is still stored, with InvDet 0. DOPAINT and HITTEST test it again
  // and then draw nothing and hit no picture pixel.
  Basis = {origin, xAxis, yAxis, 0};
  TBasis inverse;
  if (WithInverse(Basis, inverse)) Basis.InvDet = inverse.InvDet;
  TFrameControl::REFRESH();
}

void TFrameImage::SETBKCOLOR(TFColorA color) {
  if (color == BkColor) return;
  // Refreshing on both sides of the change covers a background that disappears as well as one that
  // appears, since REFRESH acts only while BkColor has some alpha.
  REFRESH();
  BkColor = color;
  REFRESH();
}

void TFrameImage::REFRESH() {
  if (BkColor.A > 0) TFrameControl::REFRESH();
}

void TFrameImage::DOPAINT(TDrawSurface* surface) {
  if (!surface) return;
  if (BkColor.A > 0) surface->FILLRECT({0, 0, Width, Height}, BkColor);
  if (!Frame || DrawMode == -1) return;
  TImage* image = GETENABLED() ? Image : GETDISIMAGE();
  if (!image) return;
  if (DrawMode == 1) {
    TBasis basis;
    if (WithInverse(Basis, basis)) surface->DRAWTRANSFORMEDIMAGE(image, basis, SourceRect, Smooth);
    return;
  }
  // Modes other than -1 and 1 draw the whole image at its own size from the top-left corner;
  // SourceRect applies only to the transformed drawing.
  surface->DRAWIMAGE(image, {0, 0, image->Params.Width, image->Params.Height}, 0, 0);
}

// Makes the dimmed image on first use and keeps it until the image changes. A failed attempt
// leaves DisabledImage nil, so the next call tries again.
TImage* TFrameImage::GETDISIMAGE() {
  if (DisabledImage || !Image || !Image->Store || !ALLOCIMAGEFROMBITMAP) return DisabledImage;
  TBitmap* level = Image->Store->GETBITMAP(0, PF_BGRA8, nullptr);
  if (!level) return nullptr;
  TBitmap* copy = CONVERTBITMAP(level, PF_BGRA8, nullptr);
  if (!copy) return nullptr;
  for (int32_t y = 0; y < copy->Height; ++y) {
    uint8_t* row = copy->SCANLINE(y);
    if (!row) {
      // A bitmap without addressable rows cannot be dimmed.
      Free(copy);
      return nullptr;
    }
    // Byte 3 of a BGRA8 pixel is its alpha; halving it turns 255 into 127 and leaves the colours
    // as they are.
    for (int32_t x = 0; x < copy->Width; ++x) row[4 * x + 3] /= 2;
  }
  DisabledImage = ALLOCIMAGEFROMBITMAP(copy, true, Image->Params.Name);
  return DisabledImage;
}

// A threshold of 0 or less tests as the base class does, and one above 255 cannot be met by any
// alpha. In between, a sufficiently opaque background hits first, then the picture's pixel
// decides: with threshold 128 and background alpha 100, a pixel of alpha 200 still hits. The
// original image is read even when disabled, so dimming does not shrink the hit area.
int32_t TFrameImage::HITTEST(int32_t x, int32_t y) {
  if (AlphaThreshold <= 0) return TFrameControl::HITTEST(x, y);
  if (AlphaThreshold > 255) return 0;
  if (BkColor.A > 0 && AlphaThreshold <= BkColor.A && TFrameControl::HITTEST(x, y)) return 1;
  if (DrawMode == -1 || !Image) return 0;
  int32_t px = x;
  int32_t py = y;
  if (DrawMode == 1) {
    TBasis basis;
    if (!WithInverse(Basis, basis)) return 0;
    if (!PixelThroughBasis(basis, x, y, px, py)) return 0;
  }
  return GETIMAGEALPHA(Image, px, py) >= AlphaThreshold ? 1 : 0;
}

// Points outside the image and failed reads count as transparent. A format without alpha answers
// 255 without touching the store.
int32_t GETIMAGEALPHA(TImage* image, int32_t x, int32_t y) {
  if (!image || x < 0 || y < 0 || x >= image->Params.Width || y >= image->Params.Height) return 0;
  const TPixelFormat* format = image->Params.PixelFormat;
  if (!format || !format->HasAlpha) return 255;
  if (!image->Store) return 0;
  TBitmap* level = image->Store->GETBITMAP(0, PF_BGRA8, nullptr);
  // The level's own size is checked as well as Params, because the pixel is read from the level.
  if (!level || x >= level->Width || y >= level->Height) return 0;
  TFColorA pixel[1];
  if (level->GETPIXELS32(pixel, 0, x, y, 1) <= 0) return 0;
  return pixel[0].A;
}

namespace mvCommFrameControls {

void InitUnit() {
  ALLOCFRAMEPANEL = DEFALLOCFRAMEPANEL;
  ALLOCFRAMEIMAGE = DEFALLOCFRAMEIMAGE;
}

void DoneUnit() {
  ALLOCFRAMEPANEL = nullptr;
  ALLOCFRAMEIMAGE = nullptr;
}

}  // namespace mvCommFrameControls
}  // namespace sp
