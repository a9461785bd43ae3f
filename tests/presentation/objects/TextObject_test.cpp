#include "presentation/objects/TextObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ImageCacheFixtures.h"
#include "JpegFixtures.h"
#include "RecordingDrawer.h"
#include "SlideFixtures.h"
#include "TextFixtures.h"
#include "imaging/bitmaps/SysBitmap.h"
#include "imaging/bitmaps/mvCompoundBitmap.h"
#include "imaging/colour/mvColorProfile.h"
#include "imaging/metadata/QelExifJpegUtils.h"
#include "presentation/files/mvTesFileAccessor2.h"

namespace sp {
namespace {

using test::Block;
using test::KeyAt;
using test::Lines;
using test::ObjectBlock;
using test::SlideSection;
using test::TDrawCallKind;

const std::string kTimes =
    Lines({"[Times]", "opt_slidescount=4", "opt_synchpos1=10000", "opt_synchpos2=20000",
           "opt_synchpos3=30000", "opt_synchpos4=40000"});

// The test font at size 100: a letter advances 70 units and a line is 100 high, so "AB" is 140
// by 100 at scale 1. Its ink: "A" is 50 × 70 from x 10, "B" 50 × 70 from x 80, both 10 below
// the line's top.
class TextTest : public ::testing::Test {
 protected:
  TextTest() {
    GLYPHSTORAGE->CLEAR();
    test::LoadTestFont();
    Source->Files = {{u"pic.bmp", test::SolidBmp(100, 50, FCOLOR(10, 20, 30))}};
  }
  ~TextTest() override {
    Slide.Reset();
    DISABLECOLORMANAGEMENT = false;
    GLYPHSTORAGE->CLEAR();
  }

  // A slide holding the blocks, set to time 0 (slide index 0 unless said).
  void LoadSlide(const std::string& blocks, int32_t index = 0) {
    Doc = test::ProjectOf(kTimes + SlideSection(index + 1, "", blocks));
    Slide = Stage.Produce(Doc.get(), index, 0, 0);
    Slide->SETTIME(Slide->SlideStart, true);
  }
  // One text with the keys (the test font unless a key names another) and key frame.
  TTesText* LoadText(std::initializer_list<std::string_view> keys,
                     const std::string& key = KeyAt(0, {"ScaleX=50", "ScaleY=50"})) {
    std::vector<std::string_view> all{"FontName=TestFont", "ShadowEnable=0"};
    all.insert(all.end(), keys.begin(), keys.end());
    std::string body = "GUID=t\r\n";
    for (auto k : all) body.append(k).append("\r\n");
    LoadSlide(Block("Text", body + key, "t"));
    return Slide->Items.empty() ? nullptr : dynamic_cast<TTesText*>(Slide->Items[0]);
  }

  std::vector<test::TDrawCall> Draw() {
    Drawer->Calls.clear();
    Drawer->DRAWITEM(Slide.get());
    std::vector<test::TDrawCall> calls;
    for (const test::TDrawCall& call : Drawer->Calls)
      if (call.Kind == TDrawCallKind::Image) calls.push_back(call);
    return calls;
  }

  static std::vector<std::u16string> LinesOf(TTesText* text) {
    std::vector<std::u16string> lines;
    for (int32_t i = 0; i < text->Lines->GETCOUNT(); ++i)
      lines.push_back(text->Lines->GETSTRING(i));
    return lines;
  }

  test::ScriptedVectorizerScope Vectorizer;
  TRef<test::TMemoryFileSource> Source{new test::TMemoryFileSource};
  TRef<TFileAccessor> Accessor{new TFileAccessor(Source.get())};
  test::TSlideStage Stage{Accessor.get()};
  TRef<TIniFile> Doc;
  TRef<test::TRecordingDrawer> Drawer{new test::TRecordingDrawer};
  TRef<TTesSlide> Slide;
};

// ---- The text of the project

TEST_F(TextTest, LinesFromTheProjectText) {
  struct Case {
    const char* key;
    std::vector<std::u16string> lines;
  };
  const Case cases[] = {
      {"Text=AB\\nBA", {u"AB", u"BA"}},
      {"Text=A\\\\B", {u"A\\B"}},
      {"Text=AB\\n", {u"AB"}},
      // Only empty lines: one blank line is added so that the text still has a height.
      {"Text=", {u" "}},
      {"Text=\\n\\n", {u"", u"", u" "}},
      // No text at all shows the default one.
      {"FontStyle=Bold", {u"Text"}},
  };
  for (const Case& c : cases) {
    TTesText* text = LoadText({c.key});
    ASSERT_TRUE(text) << c.key;
    EXPECT_EQ(LinesOf(text), c.lines) << c.key;
    EXPECT_TRUE(text->Image) << c.key;
  }
}

TEST_F(TextTest, StateColoursAndTheirProfiledForms) {
  TColorProfile* saved = DEFCOLORPROFILE();
  for (bool managed : {true, false}) {
    SCOPED_TRACE(managed ? "managed" : "unmanaged");
    DISABLECOLORMANAGEMENT = !managed;
    TTesText* text = LoadText(
        {"Text=AB", "TextColor=200,10,20", "TextColorHover=200,10,20", "TextColorClick=1,2,3"});
    ASSERT_TRUE(text);
    EXPECT_TRUE(ISEQUALCOLORS(text->ColorNormal, FCOLOR(200, 10, 20)));
    EXPECT_TRUE(ISEQUALCOLORS(text->ColorClick, FCOLOR(1, 2, 3)));
    const TFColor normal =
        managed ? SRGB2PROFILECOLOR(nullptr, FCOLOR(200, 10, 20)) : FCOLOR(200, 10, 20);
    const TFColor click = managed ? SRGB2PROFILECOLOR(nullptr, FCOLOR(1, 2, 3)) : FCOLOR(1, 2, 3);
    EXPECT_TRUE(ISEQUALCOLORS(text->ProfiledNormal, normal));
    EXPECT_TRUE(ISEQUALCOLORS(text->ProfiledHover, normal));
    EXPECT_TRUE(ISEQUALCOLORS(text->ProfiledClick, click));
    // The white picture is tinted with the state's profiled colour.
    for (TButtonState state : {bsNormal, bsClick}) {
      text->SETSTATE(state);
      const auto calls = Draw();
      ASSERT_EQ(calls.size(), 1u);
      EXPECT_TRUE(calls[0].ImageParams.UseColor);
      EXPECT_TRUE(ISEQUALCOLORS(calls[0].ImageParams.Color, state == bsClick ? click : normal));
    }
  }
  EXPECT_EQ(DEFCOLORPROFILE(), saved);
}

TEST_F(TextTest, HoverWithThreeColoursOnlyRetints) {
  TTesText* text = LoadText(
      {"Text=AB", "TextColor=255,0,0", "TextColorHover=0,255,0", "TextColorClick=0,0,255"});
  ASSERT_TRUE(text && text->Image);
  Draw();
  TImage* picture = text->Image;
  const std::u16string name = text->LoadedName;
  const int32_t pictures = IMAGESCOUNT();
  const int32_t streams = Source->StreamsMade;
  TTesActionInfo action;
  for (TButtonState state : {bsHover, bsClick, bsNormal}) {
    text->SETSTATE(state);
    EXPECT_TRUE(text->GETMODIFIED());
    Slide->SETTIME(Slide->SlideStart + 1, true);
    const auto calls = Draw();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(ISEQUALCOLORS(calls[0].ImageParams.Color, text->PROFILEDCOLOR()));
    EXPECT_EQ(text->Image, picture);
    EXPECT_EQ(text->LoadedName, name);
  }
  EXPECT_EQ(IMAGESCOUNT(), pictures);
  EXPECT_EQ(Source->StreamsMade, streams);
  // Colours that were all equal are rendered in the colour: changing one renders again.
  TTesText* plain =
      LoadText({"Text=AB", "TextColor=9,9,9", "TextColorHover=9,9,9", "TextColorClick=9,9,9"});
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->TextChanged);
  plain->SETCOLORHOVER(FCOLOR(1, 1, 1));
  EXPECT_TRUE(plain->TextChanged);
  plain->TextChanged = false;
  plain->SETCOLORCLICK(FCOLOR(2, 2, 2));
  EXPECT_FALSE(plain->TextChanged);
}

TEST_F(TextTest, FontStyleAlignmentAndSpacingRenderAgain) {
  struct Case {
    const char* what;
    void (*change)(TTesText*);
  };
  const Case cases[] = {
      {"font", [](TTesText* t) { t->SETFONTNAME(u"Other"); }},
      {"style", [](TTesText* t) { t->SETFONTSTYLESET(fsUnderline); }},
      {"alignment", [](TTesText* t) { t->SETTEXTALIGN(0); }},
      {"spacing", [](TTesText* t) { t->SETLINESPACING(50); }},
  };
  for (const Case& c : cases) {
    TTesText* text = LoadText({"Text=AB\\nA"});
    ASSERT_TRUE(text && text->Image) << c.what;
    const std::u16string before = text->LoadedName;
    c.change(text);
    EXPECT_FALSE(text->ISEQUALPARAMS()) << c.what;
    Slide->SETTIME(Slide->SlideStart + 1, true);
    ASSERT_TRUE(text->Image) << c.what;
    EXPECT_NE(text->LoadedName, before) << c.what;
    EXPECT_TRUE(text->ISEQUALPARAMS()) << c.what;
  }
}

TEST_F(TextTest, RasterizeShowsTheStoredPicture) {
  TTesText* text = LoadText({"Text=AB\\nA", "Rasterize=1", "ImageName=pic.bmp", "LineSpacing=100"});
  ASSERT_TRUE(text && text->Image);
  EXPECT_EQ(text->LoadedName, u"pic.bmp");
  EXPECT_TRUE(test::Same(text->OrigSize, TFloatSize{100, 50}));
  // Two lines and half a line between them share the picture's 50 pixels.
  EXPECT_FLOAT_EQ(text->LineHeight, 20);
  const auto calls = Draw();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_TRUE(ISEQUALCOLORS(calls[0].ImageParams.Color, CL_WHITE));
}

TEST_F(TextTest, TheLaterCommentTextIsTheMainText) {
  LoadSlide(ObjectBlock("Text", "a", {"Text=A", "IsComment=1"}) +
            ObjectBlock("Text", "b", {"Text=B"}) +
            ObjectBlock("Box", "box", {},
                        KeyAt(0) + ObjectBlock("Text", "c", {"Text=AB", "IsComment=1"})));
  auto* a = dynamic_cast<TTesText*>(Slide->Items.at(0));
  auto* b = dynamic_cast<TTesText*>(Slide->Items.at(1));
  auto* c = dynamic_cast<TTesText*>(Slide->Items.at(2)->Items.at(0));
  ASSERT_TRUE(a && b && c);
  EXPECT_FALSE(a->MainText);
  EXPECT_FALSE(b->MainText);
  EXPECT_TRUE(c->MainText);
}

// ---- Raster scale and placement

TEST_F(TextTest, RasterScaleFromTheLargestKeyFrameAndTheParentsHeight) {
  // Scale 50 at most over the key frames, in a slide 600 high: 50 % of 600 over 100 units.
  TTesText* text = LoadText(
      {"Text=AB"}, KeyAt(0, {"ScaleX=20", "ScaleY=20"}) + KeyAt(1000, {"ScaleX=-50", "ScaleY=30"}));
  ASSERT_TRUE(text && text->Image);
  EXPECT_TRUE(test::Same(text->DefaultSize, TFloatSize{140, 100}));
  EXPECT_EQ(text->RasterScaleD, 3.0);
  EXPECT_EQ(text->BitmapParams.Scale, 3.0);
  EXPECT_EQ(text->ImageSize, (TSize{422, 302}));
  // The box of "AB" at that scale (its advance wide, its ink high), and the own size it gives.
  EXPECT_NEAR(FLOATRECTWIDTH(text->BlackBox), 420, 1.01);
  EXPECT_NEAR(FLOATRECTHEIGHT(text->BlackBox), 210, 1.01);
  EXPECT_TRUE(test::Same(text->OrigSize,
                         {FLOATRECTWIDTH(text->BlackBox), FLOATRECTHEIGHT(text->BlackBox)}));
}

TEST_F(TextTest, HugeScalesAreHalvedUntilThePartSeenFitsTheCaps) {
  // Stretched a million million, a million or 20000 times in height only, the part seen (the
  // text's whole width at the largest scale, a slide's height of it) is too wide until halved,
  // the first some thirty times; 600 times both ways,
  // the part seen fits at the full scale.
  struct Case {
    const char* key;
    double scale;
    bool halved;
  };
  const Case cases[] = {{"ScaleY=1000000000000", 6e10, true},
                        {"ScaleY=1000000", 60000, true},
                        {"ScaleY=20000", 1200, true},
                        {"ScaleY=600", 36, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const std::string scaleX = c.halved ? "ScaleX=1" : "ScaleX=600";
    TTesText* text = LoadText({"Text=AB"}, KeyAt(0, {scaleX, c.key}));
    ASSERT_TRUE(text && text->Image);
    const double s = text->RasterScaleD;
    EXPECT_EQ(s < c.scale, c.halved);
    EXPECT_LE(text->ImageSize.cx, MAXTEXTRASTERSIDE);
    EXPECT_LE(text->ImageSize.cy, MAXTEXTRASTERSIDE);
    EXPECT_LE(int64_t(text->ImageSize.cx) * text->ImageSize.cy, MAXTEXTRASTERPIXELS);
    // Halving stopped at the first scale whose part fits: the whole text is 140 wide.
    if (c.halved) {
      EXPECT_GT(140 * 2 * s, MAXTEXTRASTERSIDE);
    }
  }
}

TEST_F(TextTest, AHugeTextIsRasterisedOnlyWhereTheVisibleAreaShowsIt) {
  // 60000 % of the slide's 600: the ink is 360000 high; the view shows 800 x 600 of it.
  struct Case {
    const char* what;
    std::string keys;
    bool shadow;
  };
  const Case cases[] = {
      {"still", KeyAt(0, {"ScaleX=60000", "ScaleY=60000"}), false},
      {"still with a shadow", KeyAt(0, {"ScaleX=60000", "ScaleY=60000"}), true},
      {"moving across", KeyAt(0, {"ScaleX=60000", "ScaleY=60000", "Position=-5,0"}) +
                            KeyAt(1000, {"ScaleX=60000", "ScaleY=60000", "Position=5,0"}),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string_view> keys{"Text=AB"};
    if (c.shadow) keys = {"Text=AB", "ShadowEnable=1", "ShadowSize=100000"};
    std::string body = "GUID=t\r\nFontName=TestFont\r\n";
    for (auto k : keys) body.append(k).append("\r\n");
    LoadSlide(Block("Text", body + c.keys, "t"));
    auto* text = dynamic_cast<TTesText*>(Slide->Items.at(0));
    ASSERT_TRUE(text && text->Image);
    // Made at the full scale, not halved.
    EXPECT_EQ(text->RasterScaleD, 3600);
    ASSERT_FALSE(text->RasterPart.IsEmpty());
    EXPECT_EQ(text->ImageSize, (TSize{text->RasterPart.Width(), text->RasterPart.Height()}));
    // The visible area with its margin, and for the move 5 % of half the width either way, in
    // picture pixels (the picture is made for the line's height, the ink fills the slide's).
    const int32_t travel = c.keys.find("Position") != std::string::npos ? 20 : 0;
    const double k = 1 / text->ScaleY;
    EXPECT_LE(text->ImageSize.cx, (800 + 2 * VISIBLEPARTMARGIN + 2 * travel) * k + 6);
    EXPECT_GE(text->ImageSize.cx, (800 + 2 * travel) * k);
    EXPECT_LE(text->ImageSize.cy, (600 + 2 * VISIBLEPARTMARGIN) * k + 6);
    EXPECT_GE(text->ImageSize.cy, 600 * k);
    // The part lies around the middle of the whole, where the view's centre meets the text.
    const double middleX = (text->RasterPart.Left + text->RasterPart.Right) / 2.0;
    EXPECT_NEAR(middleX, text->WholeSize.cx / 2.0, 20);
    // Drawn as one image with the ink clipped to the part.
    const std::vector<test::TDrawCall> calls = Draw();
    ASSERT_FALSE(calls.empty());
    const test::TDrawCall& call = calls.back();
    const TFloatRect src = call.ImageParams.SrcRect;
    EXPECT_GE(src.Left, 0);
    EXPECT_GE(src.Top, 0);
    EXPECT_LE(src.Right, text->ImageSize.cx);
    EXPECT_LE(src.Bottom, text->ImageSize.cy);
    // Its corners land just outside the view's: the part is drawn where it lies in the whole.
    if (travel == 0) {
      const T3DPoint topLeft = _3DPOINTMOVE(
          call.Pos, _3DVECTORSUMEX(call.U, call.V, src.Left - call.Center.X, src.Top - call.Center.Y));
      const T3DPoint bottomRight =
          _3DPOINTMOVE(call.Pos, _3DVECTORSUMEX(call.U, call.V, src.Right - call.Center.X,
                                                src.Bottom - call.Center.Y));
      EXPECT_NEAR(topLeft.X, -VISIBLEPARTMARGIN, 4);
      EXPECT_NEAR(topLeft.Y, -VISIBLEPARTMARGIN, 4);
      EXPECT_NEAR(bottomRight.X, 800 + VISIBLEPARTMARGIN, 4);
      EXPECT_NEAR(bottomRight.Y, 600 + VISIBLEPARTMARGIN, 4);
    }
    if (!c.shadow) continue;
    // The shadow is cut from the part of the text that casts what shows, its blur within reach
    // of the view.
    ASSERT_TRUE(text->Shadow && text->Shadow->Image);
    EXPECT_FALSE(text->ShadowPart.IsEmpty());
    EXPECT_LE(text->ShadowPart.Width(), 3 * 830 * k);
    EXPECT_LE(text->Shadow->Image->Params.Width, 4 * 830 * k);
    EXPECT_LE(text->Shadow->Image->Params.Height, 4 * 630 * k);
  }
}

// Memory runs out after the text was measured, while the part in view and its shadow's source
// are made (and their placeholders): the text is left without a picture and the slide's other
// objects still draw.
TEST_F(TextTest, WithoutMemoryForItsPartAHugeTextHasNoPictureAndTheSlideGoesOn) {
  static int calls = 0;
  calls = 0;
  ALLOCVECTORIZER = []() -> TVectorizer* {
    if (++calls > 1) throw std::bad_alloc();
    return test::AllocScriptedVectorizer();
  };
  std::string body = "GUID=t\r\nFontName=TestFont\r\nText=AB\r\nShadowEnable=1\r\n";
  const std::string blocks =
      Block("Text", body + KeyAt(0, {"ScaleX=60000", "ScaleY=60000"}), "t") +
      ObjectBlock("Box", "b", {"Size=100,50", "Color1=10,200,30"}, KeyAt(0, {"ScaleX=20"}));
  EXPECT_NO_THROW(LoadSlide(blocks));
  ASSERT_EQ(Slide->Items.size(), 2u);
  auto* text = dynamic_cast<TTesText*>(Slide->Items[0]);
  ASSERT_TRUE(text);
  EXPECT_GT(calls, 1);
  EXPECT_FALSE(text->Image);
  EXPECT_FALSE(text->Shadow);
  Drawer->Calls.clear();
  EXPECT_NO_THROW(Drawer->DRAWITEM(Slide.get()));
  auto count = [&](TDrawCallKind kind) {
    return std::count_if(Drawer->Calls.begin(), Drawer->Calls.end(),
                         [kind](const test::TDrawCall& c) { return c.Kind == kind; });
  };
  EXPECT_GT(count(TDrawCallKind::Box), 0);
  EXPECT_EQ(count(TDrawCallKind::Image), 0);
}

TEST_F(TextTest, AHugeScaleAndShadowKeepTheirPicturesWithinBounds) {
  TTesText* text = LoadText({"Text=AB", "ShadowEnable=1", "ShadowSize=100000"},
                            KeyAt(0, {"ScaleX=60000", "ScaleY=60000"}));
  ASSERT_TRUE(text && text->Image && text->Shadow && text->Shadow->Image);
  EXPECT_LE(int64_t(text->ImageSize.cx) * text->ImageSize.cy, MAXTEXTRASTERPIXELS);
  // The blur's frame is at most the silhouette's larger side, and the silhouette no larger than
  // the text's picture.
  const int32_t side = std::max(text->ImageSize.cx, text->ImageSize.cy);
  EXPECT_LE(text->Shadow->Image->Params.Width, text->ImageSize.cx + 2 * side + 2);
  EXPECT_LE(text->Shadow->Image->Params.Height, text->ImageSize.cy + 2 * side + 2);
}

TEST_F(TextTest, ANaturalHeightOfZeroOrAScaleBeyondSinglesDrawsNothing) {
  struct Case {
    const char* what;
    std::vector<std::string_view> keys;
    std::string key;
  };
  const Case cases[] = {
      // Two lines, the second pulled up onto the first and beyond: no height left.
      {"collapsed lines", {"Text=A\\nA", "LineSpacing=-400"}, KeyAt(0, {"ScaleY=50"})},
      {"scale too large for a single", {"Text=AB"}, KeyAt(0, {"ScaleX=1e39", "ScaleY=1e39"})},
      {"scale of no size", {"Text=AB"}, KeyAt(0, {"ScaleX=0", "ScaleY=0"})},
  };
  for (const Case& c : cases) {
    std::string body = "GUID=t\r\nFontName=TestFont\r\n";
    for (auto k : c.keys) body.append(k).append("\r\n");
    LoadSlide(Block("Text", body + c.key, "t"));
    auto* text = dynamic_cast<TTesText*>(Slide->Items.at(0));
    ASSERT_TRUE(text) << c.what;
    EXPECT_FALSE(text->Image) << c.what;
    EXPECT_TRUE(text->Unrenderable) << c.what;
    EXPECT_TRUE(Draw().empty()) << c.what;
    // Nothing is tried again until something changes.
    const int32_t streams = Source->StreamsMade;
    Slide->SETTIME(Slide->SlideStart + 5, true);
    EXPECT_EQ(Source->StreamsMade, streams) << c.what;
  }
}

TEST_F(TextTest, StretchKeepsTheSizeOnScreenWhenTheNaturalHeightChanges) {
  TTesText* text = LoadText({"Text=A\\nA"}, KeyAt(0, {"ScaleX=40", "ScaleY=40"}));
  ASSERT_TRUE(text && text->Image);
  EXPECT_EQ(text->DefaultSize.Height, 200);
  const double inkOnScreen = text->ScaleY * text->OrigSize.Height;
  // Half a line between the lines: 250 high, 1.25 times as high.
  text->SETLINESPACING(100);
  Slide->SETTIME(Slide->SlideStart + 1, true);
  ASSERT_TRUE(text->Image);
  EXPECT_EQ(text->DefaultSize.Height, 250);
  EXPECT_DOUBLE_EQ(text->Stretch, 1.25);
  float scale = 0;
  text->GetProps()->KeyFrames.Items[0]->GETVALUE(afScaleY, scale);
  EXPECT_FLOAT_EQ(scale, 50);
  EXPECT_FLOAT_EQ(text->GETSCALEY(), 50);
  // The taller ink fills the larger share of the slide: its lines stay as large.
  EXPECT_NEAR(text->ScaleY * text->OrigSize.Height, inkOnScreen * 1.25, inkOnScreen * 0.02);
}

TEST_F(TextTest, OriginShiftAlignsTheInkToThePixelGrid) {
  // Position 0.1 % of the half width is 0.4 pixels right of the centre.
  TTesText* text = LoadText({"Text=AB"}, KeyAt(0, {"ScaleX=50", "ScaleY=50", "Position=0.1,0"}));
  ASSERT_TRUE(text && text->Image);
  EXPECT_NEAR(text->OriginShift.X, 0.4, 1e-3);
  EXPECT_NEAR(text->BitmapParams.OffsetX, 0.4, 1e-3);
  const double left = text->Basis.Origin.X - FLOATRECTWIDTH(text->BlackBox) / 2;
  EXPECT_NEAR(text->OriginShift.X, left - std::floor(left), 1e-3);
  EXPECT_GE(text->OriginShift.Y, 0);
  EXPECT_LT(text->OriginShift.Y, 1);
}

TEST_F(TextTest, FitModeAndCoordinatesFillScaleYPercentOfTheParent) {
  struct Case {
    const char* text;
    uint8_t fit;
  };
  // "AB" is wider than the 4:3 slide relative to its height, "A" narrower.
  const Case cases[] = {{"Text=AB", fmCover}, {"Text=A", fmPlaceInto}};
  for (const Case& c : cases) {
    TTesText* text = LoadText({c.text, "FitMode=None"}, KeyAt(0, {"ScaleX=25", "ScaleY=50"}));
    ASSERT_TRUE(text && text->Image) << c.text;
    EXPECT_EQ(text->FitMode, c.fit) << c.text;
    // The ink is 50 % of 600 high, and half as wide as its shape.
    T3DPoint corners[4];
    text->GETAROUNDBOX3D(corners, 0);
    EXPECT_NEAR(GET3DDISTANCE(corners[0], corners[3]), 300, 1e-2) << c.text;
    EXPECT_NEAR(GET3DDISTANCE(corners[0], corners[1]),
                300.0 * text->OrigSize.Width / text->OrigSize.Height / 2, 1e-2)
        << c.text;
  }
}

// ---- Macros

TEST_F(TextTest, MacrosFromTheSlideAndItsMainPicture) {
  test::TExifWriter exif(false);
  exif.Ascii(0x010E, "  A lake  ");
  exif.Ascii(0x0132, "2011:02:03 10:11:12");
  exif.Undefined(
      0x9286,
      test::Concat({test::BytesOf(std::string("ASCII\0\0\0", 8)), test::BytesOf("Nice day  ")}),
      true);
  const test::TBytes iptc =
      test::Concat({test::IptcDataset(2, 5, "Title"), test::IptcDataset(2, 80, " First "),
                    test::IptcDataset(2, 80, "Second"), test::IptcDataset(2, 90, "Oslo")});
  test::TJpegShape shape;
  shape.Width = 24;
  shape.Height = 16;
  const test::TBytes jpeg = test::WithSegments(
      test::MakeJpeg(shape),
      {{JM_APP1, exif.Payload()}, {JM_APP13, test::App13({test::AdobeBlock(0x0404, iptc)})}});
  Source->Files[u"photo.jpg"] = std::string(jpeg.begin(), jpeg.end());
  Stage.Host->SlidesCount = 7;
  LoadSlide(ObjectBlock("Text", "t", {"FontName=TestFont", "Text=AB"}) +
                ObjectBlock("Image", "photo", {"ImageName=photo.jpg", "ImageIndex=0"}),
            2);
  auto* text = dynamic_cast<TTesText*>(Slide->Items.at(0));
  ASSERT_TRUE(text);
  struct Case {
    std::u16string macro;
    std::u16string value;
  };
  const Case cases[] = {
      {u"<%SlideIndex%>", u"2"},
      {u"<%SlidesCount%>", u"7"},
      {u"<%MainImg.PathNameExt%>", u"photo.jpg"},
      {u"<%MainImg.Width%>x<%MainImg.Height%>", u"24x16"},
      {u"<%MainImg.Exif.Date%>|<%MainImg.Exif.Time%>", u"2011:02:03|10:11:12"},
      {u"<%MainImg.Exif.Comment%>", u"Nice day"},
      {u"<%MainImg.Exif.Description%>", u"A lake"},
      {u"<%MainImg.IPTC.DocumentTitle%>", u"Title"},
      {u"<%MainImg.IPTC.AuthorByline%>", u"First"},
      {u"<%MainImg.IPTC.City%>", u"Oslo"},
      {u"<%MainImg.IPTC.Country%>.", u"."},
      {u"[<%NoSuchMacro%>]", u"[<%NoSuchMacro%>]"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text->MACROCONVERT(c.macro), c.value) << std::string(c.macro.begin(), c.macro.end());
  }
  // The lines of the picture are the converted ones.
  text->Lines->CLEAR();
  text->Lines->ADD(u"A<%SlideIndex%>");
  text->UPDATE();
  Slide->SETTIME(Slide->SlideStart + 1, true);
  ASSERT_EQ(text->BitmapLines.size(), 1u);
  EXPECT_EQ(text->BitmapLines[0], u"A2");

  // Without a main picture the picture's macros are empty.
  LoadSlide(ObjectBlock("Text", "t", {"FontName=TestFont", "Text=AB"}) +
            ObjectBlock("Image", "photo", {"ImageName=photo.jpg"}));
  text = dynamic_cast<TTesText*>(Slide->Items.at(0));
  ASSERT_TRUE(text);
  EXPECT_EQ(text->MACROCONVERT(u"[<%MainImg.PathNameExt%><%MainImg.Width%><%MainImg.IPTC.City%>]"),
            u"[]");
}

// ---- Hit test and drawing

TEST_F(TextTest, ClicksBesideTheLinesGoThrough) {
  // Two centred lines half a line apart: "ABAB" over a short "A".
  LoadSlide(ObjectBlock("Box", "under", {"Size=800,600", "Action=next"}) +
            ObjectBlock("Text", "t",
                        {"FontName=TestFont", "Text=ABAB\\nA", "LineSpacing=100", "Action=prev"},
                        KeyAt(0, {"ScaleX=50", "ScaleY=50"})));
  auto* text = dynamic_cast<TTesText*>(Slide->Items.at(1));
  ASSERT_TRUE(text && text->Image);
  // A screen point at picture pixel (px, py) of the text.
  auto at = [text](double px, double py) {
    const double lx = px - text->FrameRect.Left + text->CenterShift.X;
    const double ly = py - text->FrameRect.Top + text->CenterShift.Y;
    return TFloatPoint{float(text->Basis.Origin.X + lx * text->Basis.X.X),
                       float(text->Basis.Origin.Y + ly * text->Basis.Y.Y)};
  };
  const double s = text->RasterScaleD;
  struct Case {
    const char* what;
    double x, y;
    bool onText;
  };
  // In text units: lines of 100 at 0 and 150, "ABAB" 280 wide, "A" from 105 to 175.
  const Case cases[] = {
      {"on the first line", 140, 50, true},
      {"between the lines", 140, 125, false},
      {"beside the short line", 20, 200, false},
      {"on the short line", 140, 200, true},
  };
  // The line boxes come with the rendered picture.
  ASSERT_TRUE(text->Image->GETORIGINALBITMAP());
  TFloatPoint local;
  for (const Case& c : cases) {
    const TFloatPoint p = at(1 + c.x * s, 1 + c.y * s);
    EXPECT_EQ(Slide->HITTESTEX(p.X, p.Y, local, {}), c.onText ? text : Slide->Items[0]) << c.what;
  }
}

TEST_F(TextTest, ATiledPictureIsDrawnTileByTile) {
  TTesText* text = LoadText({"Text=AB"});
  ASSERT_TRUE(text && text->Image);
  const auto whole = Draw();
  ASSERT_EQ(whole.size(), 1u);
  // A picture laid out as two tiles side by side.
  auto* compound = new TCompoundBitmap(text->ImageSize.cx, text->ImageSize.cy, PF_BGRA8);
  const int32_t half = text->ImageSize.cx / 2;
  compound->ADDITEM(ALLOCSYSBITMAP(half, text->ImageSize.cy, PF_BGRA8), true, 0, 0);
  compound->ADDITEM(ALLOCSYSBITMAP(text->ImageSize.cx - half, text->ImageSize.cy, PF_BGRA8), true,
                    half, 0);
  text->Image->GETTAGS()->ADD(compound);
  const auto tiles = Draw();
  ASSERT_EQ(tiles.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_NE(tiles[i].Image, text->Image);
    EXPECT_TRUE(test::Same(tiles[i].Pos, whole[0].Pos));
    EXPECT_TRUE(test::Same(tiles[i].U, whole[0].U));
    EXPECT_TRUE(test::Same(tiles[i].V, whole[0].V));
    EXPECT_TRUE(ISEQUALCOLORS(tiles[i].ImageParams.Color, text->PROFILEDCOLOR()));
  }
  // Each tile is placed where it lies in the picture.
  EXPECT_FLOAT_EQ(tiles[0].Center.X, whole[0].Center.X);
  EXPECT_FLOAT_EQ(tiles[1].Center.X, whole[0].Center.X - half);
  EXPECT_FLOAT_EQ(tiles[1].Center.Y, whole[0].Center.Y);
}

}  // namespace
}  // namespace sp
