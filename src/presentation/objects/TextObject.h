// The text object: lines of text in one font, style, alignment and spacing, rasterised through a
// "Text: " picture at the largest size the slide shows them and drawn as an image tinted with the
// colour of its mouse state. Macros in the text are filled from the slide and its main picture. A
// text that is the first child of a button is that button's label; a text may instead show a
// picture the authoring tool rasterised ("Rasterize").
//
// Threads: like every show object, built and read on the slide loader's thread, then timed,
// preloaded, drawn and hit-tested on the engine thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/containers/mvRectUtils.h"
#include "base/text/mvStrings.h"
#include "imaging/generators/ButtonGenerator2.h"
#include "imaging/metadata/JpegExif.h"
#include "imaging/metadata/QelExifIPTC.h"
#include "imaging/text/MVTEXTIDENTPARSER.h"
#include "imaging/text/Tes_MacrosToTextParser.h"
#include "imaging/text/mvTextImage.h"
#include "presentation/objects/ImageObject.h"

namespace sp {

class TTesButton;

// The colour of a text that neither its block nor a button skin colours.
inline constexpr TFColor DEFTEXTCOLOR = CL_BLACK;

// A text picture is never made larger than this a side, nor than this many pixels: the raster
// scale is halved until it fits.
inline constexpr double MAXTEXTRASTERSIDE = 30000;
inline constexpr double MAXTEXTRASTERPIXELS = 10000000;
// A text whose picture would reach beyond the slide's visible area is rasterised only for the
// part that shows there at its key frames (and between them), with this margin in screen pixels.
inline constexpr double VISIBLEPARTMARGIN = 8;
// Beyond this a side even a part of a text would lose its place to rounding: the scale is halved.
inline constexpr double MAXTEXTWHOLESIDE = 16777216;

// 0 Left, 1 Center, 2 Right.
using TTextAlign = uint8_t;

class TTesText : public TTesImage {
 public:
  using TTesImage::TTesImage;

  // ---- The text
  // One item a line, as loaded (macros not yet filled).
  TRef<TStringList> Lines;
  // The "Text" value as stored, to notice a change on reload.
  std::u16string RawText;
  bool RawTextRead = false;
  std::u16string FontName;
  TFontStyleSet FontStyle = 0;
  TTextAlign TextAlign = 1;
  int32_t LineSpacing = 0;

  // ---- Colours by mouse state (sRGB) and in the show's colour profile
  TFColor ColorNormal = DEFTEXTCOLOR;
  TFColor ColorHover = DEFTEXTCOLOR;
  TFColor ColorClick = DEFTEXTCOLOR;
  TFColor ProfiledNormal = DEFTEXTCOLOR;
  TFColor ProfiledHover = DEFTEXTCOLOR;
  TFColor ProfiledClick = DEFTEXTCOLOR;
  TButtonState State = bsNormal;

  // ---- Settings
  bool Rasterize = false;
  std::u16string RasterizedGUID;
  bool MainText = false;
  // The picture must be rendered again.
  bool TextChanged = true;

  // ---- Rendering state
  // The text's size at scale 1; (0, 0) before the first measuring.
  TFloatSize DefaultSize{};
  float RasterScale = 0;
  double RasterScaleD = 0;
  double Stretch = 1;
  TFloatPoint OriginShift{};
  // The ink rectangle of the picture in picture pixels, without its one-pixel margin.
  TFloatRect BlackBox{};
  float LineHeight = 0;
  // What the current picture was made with.
  TTextParams BitmapParams = DEFTEXTPARAMS;
  // The lines the current picture shows (macros filled).
  std::vector<std::u16string> BitmapLines;
  // Kept for measuring while its identifier stays the same (owned).
  TTextBitmapStore* Measure = nullptr;
  std::u16string MeasureIdentifier;
  TRef<TExif> Exif;
  TRef<TIPTCData> Iptc;
  // The last show time set.
  double LastTime = 0;
  // Set when this text's parameters give no picture (a natural height of 0, a raster scale that
  // is no positive number): nothing is drawn until something changes.
  bool Unrenderable = false;
  // Skips scaling the key frames by the stretch once.
  bool SkipStretch = false;
  // The rectangle of the whole picture (at RasterScale) that Image holds; empty when it holds
  // all of it. FrameRect and the glyph boxes are in Image's own pixels.
  TRect RasterPart{};
  // The rectangle of the whole picture the shadow is cut from; empty for Image itself.
  TRect ShadowPart{};
  // The slide's visible area (screen pixels) the parts were chosen for; empty without parts.
  TFloatRect PartsArea{};
  // The long identifier and the size of the whole picture.
  std::u16string WholeIdentifier;
  TSize WholeSize{};
  // The largest blur radius of the shadow of a part (picture pixels); 0 without parts.
  float ShadowBlurCap = 0;

  // ---- Overrides
  void INITPARAMS() override;
  void READPARAMS(TTesObjectProps* props, bool reload) override;
  // Reads "Text", then the keys; a text has no child objects.
  void LOADPARAMS(TTesObjectProps* props, bool reload) override;
  void INTERNALSETTIME(double t, bool recurse) override;
  void UPDATECOORD(bool recurse) override;
  bool SELFHITTEST(TFloatPoint screen, float& x, float& y) override;
  void INTERNALDRAW(TDeviceDrawer* drawer) override;
  void NEEDBITMAP() override;
  float GETIMAGEOPACITY() override;
  TBitmapExtParams GETIMAGEPARAMS(TDeviceDrawer* drawer) override;

  // ---- Own
  TFColor TEXTCOLOR() const;
  TFColor PROFILEDCOLOR() const;
  // Only retints: the picture stays.
  void SETSTATE(TButtonState state);
  void SETCOLORNORMAL(TFColor colour);
  void SETCOLORHOVER(TFColor colour);
  void SETCOLORCLICK(TFColor colour);
  void SETFONTNAME(const std::u16string& name);
  void SETFONTSTYLESET(TFontStyleSet style);
  void SETTEXTALIGN(TTextAlign align);
  void SETLINESPACING(int32_t spacing);
  void SETRASTERIZE(bool value);
  // True clears the main-text mark of every other text of the tree first.
  void SETMAINTEXT(bool value);
  // Marks the picture for rendering again (the on-screen size changed).
  void UPDATE();
  // The button this text labels, or nil.
  TTesButton* INBUTTON();
  bool ISEQUALPARAMS();
  bool ISEQUALSTATECOLORS() const;
  // The natural size of the current lines and font at scale 1, without the picture's margin;
  // (0, 0) when the text cannot be measured.
  TFloatSize GETDEFAULTSIZE();
  // The text with its macros filled.
  std::u16string MACROCONVERT(const std::u16string& text);
  void MACROCALLBACK(TMTParser* parser, const std::u16string& macro, std::u16string& value);

 protected:
  void DISPOSE() override;
  void VISIBLESIZECHANGED() override;
  // The part of the whole picture the shadow needs, when the picture is a part.
  TShadowSource SHADOWSOURCE() override;

 private:
  friend class TTesButton;
  void SetStateColor(TFColor& field, TFColor colour);
  void UpdateProfiledColors();
  void DropPicture();
  // The parameters and lines of a rendering at scale 1.
  void COPYPARAMS(TTextParams& params, std::vector<std::u16string>& lines);
  std::u16string Identifier(const TTextParams& params, const std::vector<std::u16string>& lines);
  void CREATEBITMAP2();
  double LargestScale(TTesObject* object);
  TFloatPoint CALCORIGINSHIFT();
  void SYNCHRONIZEPARAMETERS(const std::u16string& identifier);
  // The own size and picture rectangle from the ink rectangle.
  void ApplyInk();
  // Sets FitMode so that the base placement fits the ink's height to the parent's.
  void ChooseFitByHeight();
  void ReadMainPictureData();
  const TRectList* GlyphBoxes();
  void PrepareTiles();
  // The slide's visible area in screen pixels; empty when the host cannot tell it.
  TFloatRect VisibleArea();
  // Chooses RasterPart and ShadowPart at the scale, from the shares seen (see the source);
  // false when the part is still beyond the caps.
  bool ChooseParts(double scale);
  // How often the scale can be halved before the whole picture is a pixel or less.
  int HalvingsToOnePixel(double scale);

  TRef<TMTParser> Parser;
  // Main-picture facts, read once per filling of the macros.
  bool MainDataRead = false;
  std::u16string MainFileName;
  TSize MainSize{};
  bool MainFound = false;
  bool MainIsImage = false;
  // The tiles of a picture made of several (owned references) and the picture they came from.
  std::vector<TImage*> Tiles;
  std::vector<TPoint> TilePlaces;
  TImage* TilesOf = nullptr;
  // What of the ink box (0..1 across it) the visible area shows over the slide's poses, for the
  // text and for its shadow's source; set by CREATEBITMAP2 for a text larger than the area.
  struct TSeenShares {
    bool Parts = false;
    bool TextSeen = false, ShadowSeen = false;
    double Text[4] = {}, Shadow[4] = {};
  };
  TSeenShares SeenShares(const TFloatRect& area, const TFloatRect& ink);
  TSeenShares Shares;
};

// Clears MainText on every text of the subtree.
void RECRESETMAINTXT(TTesObject* object);

}  // namespace sp
