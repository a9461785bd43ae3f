/*
 * Exercises slide buttons from their keys to the recorded draw calls: which skin is loaded, how
 * wide the face becomes, which face a mouse state shows and what action a click yields. The
 * fixture keeps skins in an in-memory file source, and LoadButton turns key lines into a project,
 * a slide and a button at time 0. Tests then change the button or send mouse events through the
 * slide, use SETTIME to bring images and scales up to date, and read fields or the calls that Draw
 * collects. A further load replaces the slide that earlier pointers belong to.
 */
#include "presentation/objects/ButtonObject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ImageCacheFixtures.h"
#include "RecordingDrawer.h"
#include "SlideFixtures.h"
#include "TextFixtures.h"
#include "imaging/images/mvImage.h"
#include "imaging/text/mvTextVectorizer.h"
#include "presentation/objects/TextObject.h"

namespace sp {
namespace {

using test::Block;
using test::KeyAt;
using test::Lines;
using test::ObjectBlock;
using test::SlideSection;
using test::TDrawCallKind;

const std::string kTimes = Lines({"[Times]", "opt_slidescount=1", "opt_synchpos1=10000"});

// A skin of 60 × 40 pictures with 4-pixel borders, one picture of its own colour per state.
std::string SkinIni(const std::string& textColor, const std::string& extra = "") {
  std::string ini;
  for (const auto& [section, file] :
       {std::pair{"NormalState", "n.bmp"}, std::pair{"HoverState", "h.bmp"},
        std::pair{"ClickState", "c.bmp"}}) {
    // A std::string is needed here, because a literal cannot be joined to a plain char pointer
    // with +.
    const std::string f = file;
    ini += std::string("[") + section + "]\r\n";
    ini +=
        "LeftTop=" + f + ",0,0,4,4\r\nTop=" + f + ",4,0,56,4\r\nRightTop=" + f + ",56,0,60,4\r\n";
    ini +=
        "Left=" + f + ",0,4,4,36\r\nCenter=" + f + ",4,4,56,36\r\nRight=" + f + ",56,4,60,36\r\n";
    ini += "LeftBottom=" + f + ",0,36,4,40\r\nBottom=" + f + ",4,36,56,40\r\nRightBottom=" + f +
           ",56,36,60,40\r\n";
  }
  // The extra lines land in the TextParams section, since no other section header follows it.
  return ini + "[TextParams]\r\nColor=" + textColor + "\r\n" + extra;
}

// The ini names its bitmaps without a folder, so they are stored in the same skin folder as
// btn.ini.
void AddSkin(test::TMemoryFileSource* source, const std::u16string& skin,
             const std::string& textColor, const std::string& extra = "") {
  source->Files[skin + u"\\btn.ini"] = SkinIni(textColor, extra);
  source->Files[skin + u"\\n.bmp"] = test::SolidBmp(60, 40, FCOLOR(10, 10, 10));
  source->Files[skin + u"\\h.bmp"] = test::SolidBmp(60, 40, FCOLOR(20, 20, 20));
  source->Files[skin + u"\\c.bmp"] = test::SolidBmp(60, 40, FCOLOR(30, 30, 30));
}

class ButtonTest : public ::testing::Test {
 protected:
  ButtonTest() {
    // The glyph storage is global, so it is emptied before and after a test to keep glyphs of one
    // test out of the next.
    GLYPHSTORAGE->CLEAR();
    test::LoadTestFont();
    // The two skins differ on purpose: aqua, the fallback, sets its own least width and offset,
    // while blue leaves both to the defaults. The label colours tell which one was loaded.
    AddSkin(Source.get(), u"aqua", "#0000FF", "BtnMinWidth=150\r\nBtnOffset=10\r\n");
    AddSkin(Source.get(), u"blue", "#FF8000");
  }
  ~ButtonTest() override {
    // The slide goes before the storage is emptied, so that no label is left alive over cleared
    // glyphs.
    Slide.Reset();
    GLYPHSTORAGE->CLEAR();
  }

  // A slide with one button of the keys and key frame, labelled by a text of the keys when
  // given; at time 0.
  TTesButton* LoadButton(std::initializer_list<std::string_view> keys,
                         std::initializer_list<std::string_view> label = {},
                         const std::string& key = KeyAt(0, {"ScaleX=50", "ScaleY=50"})) {
    // The key frame and the label block are collected first and appended after the button's own
    // keys, because a nested block has to stand behind the plain keys of its parent.
    std::string nested = key;
    if (label.size() > 0) {
      // The shadow is switched off so that a label adds a single image call to a frame. The
      // caller's keys follow these two.
      std::vector<std::string_view> all{"FontName=TestFont", "ShadowEnable=0"};
      all.insert(all.end(), label.begin(), label.end());
      std::string body = "GUID=label\r\n";
      for (auto k : all) body.append(k).append("\r\n");
      nested += Block("Text", body + KeyAt(0, {"ScaleX=80", "ScaleY=80"}), "label");
    }
    std::string body = "GUID=b\r\n";
    for (auto k : keys) body.append(k).append("\r\n");
    // Doc and Slide are replaced on each call, so a button returned by an earlier call must not be
    // used afterwards.
    Doc = test::ProjectOf(kTimes + SlideSection(1, "", Block("Button", body + nested, "b")));
    Slide = Stage.Produce(Doc.get(), 0, 0, 0);
    Slide->SETTIME(0, true);
    // Null when the slide came out empty or its first item is not a button, hence the ASSERT_TRUE
    // after the loads.
    return Slide->Items.empty() ? nullptr : dynamic_cast<TTesButton*>(Slide->Items[0]);
  }

  std::vector<test::TDrawCall> Calls(TDrawCallKind kind) {
    std::vector<test::TDrawCall> calls;
    for (const test::TDrawCall& call : Drawer->Calls)
      if (call.Kind == kind) calls.push_back(call);
    return calls;
  }
  std::vector<test::TDrawCall> Draw() {
    // Clearing first limits the result to one frame. Only image calls are returned, in drawing
    // order, so with a label the face is at index 0 and the label at index 1.
    Drawer->Calls.clear();
    Drawer->DRAWITEM(Slide.get());
    return Calls(TDrawCallKind::Image);
  }

  // Members are destroyed in reverse order, so the scripted vectoriser, declared first, outlasts
  // the slide and its texts. Source, Accessor and Stage must keep their order too, as each is
  // built from the one before.
  test::ScriptedVectorizerScope Vectorizer;
  TRef<test::TMemoryFileSource> Source{new test::TMemoryFileSource};
  TRef<TFileAccessor> Accessor{new TFileAccessor(Source.get())};
  test::TSlideStage Stage{Accessor.get()};
  TRef<TIniFile> Doc;
  TRef<test::TRecordingDrawer> Drawer{new test::TRecordingDrawer};
  TRef<TTesSlide> Slide;
};

// ---- Skins

TEST_F(ButtonTest, TheSkinOfTheThemeOrTheFallback) {
  struct Case {
    const char* theme;
    std::u16string loaded;
    TFColor labelColour;
  };
  // A theme that exists, one that does not and no theme key at all; the last two must both end at
  // aqua.
  const Case cases[] = {
      {"Theme=blue", u"blue", FCOLOR(255, 128, 0)},
      {"Theme=nosuchskin", u"aqua", FCOLOR(0, 0, 255)},
      {"Hue=0", u"aqua", FCOLOR(0, 0, 255)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.theme);
    TTesButton* button = LoadButton({c.theme}, {"Text=AB"});
    ASSERT_TRUE(button && button->Image && button->Label);
    EXPECT_EQ(button->Theme, c.loaded);
    EXPECT_EQ(button->ButtonHeight, 40);
    EXPECT_EQ(button->ImageSize.cy, 40);
    // "Button: " has 8 characters, so for aqua the first 12 are compared; what follows in the
    // name, such as the tint, is left open.
    EXPECT_EQ(button->LoadedName.substr(0, 8 + c.loaded.size()), u"Button: " + c.loaded);
    // A label takes the skin's colour in every state.
    for (TFColor colour :
         {button->Label->ColorNormal, button->Label->ColorHover, button->Label->ColorClick})
      EXPECT_TRUE(ISEQUALCOLORS(colour, c.labelColour));
  }
  // A show without any skin has no face to draw.
  Source->Files.erase(u"aqua\\btn.ini");
  // Only the fallback's ini was removed. The skin blue is still there but is not asked for, so it
  // must not step in.
  TTesButton* bare = LoadButton({"Theme=nosuchskin"});
  ASSERT_TRUE(bare);
  EXPECT_FALSE(bare->Image);
  // The button was loaded without a label, so an image call here could only come from a face.
  EXPECT_TRUE(Draw().empty());
}

// ---- Width and height

TEST_F(ButtonTest, FittedWidths) {
  TTesButton* button = LoadButton({"Theme=blue"}, {"Text=AB"});
  ASSERT_TRUE(button && button->Label);
  // The label offset row, traced: y = 40 × 25 / 100 = 10 leaves 30 pixels for the label, 30 × 3 =
  // 90, and 40 more beside it make 130. In the least width row 40 × 250 / 100 = 100 beats 4 + 40 =
  // 44.
  struct Case {
    const char* what;
    float offsetY, minWidth, offsetX;
    double aspect;
    int32_t width;
  };
  // Face height 40; y = 40 × offsetY / 100 rounded; width = max(40, 40 × minWidth / 100,
  // (40 - y) × aspect + 40 × offsetX / 100), rounded.
  const Case cases[] = {
      {"no label width", 0, 0, 100, 0, 40},
      {"short label", 0, 0, 100, 0.1, 44},
      {"long label", 0, 0, 100, 3, 160},
      {"least width", 0, 250, 100, 0.1, 100},
      {"little room beside", 0, 0, 10, 3, 124},
      {"label offset", 25, 0, 100, 3, 130},
      {"label offset rounded", 12.4f, 0, 0, 2, 70},
  };
  for (const Case& c : cases) {
    button->SETBTNOFFSETY(c.offsetY);
    // The getter gives back 12.4 as it was set; rounding to whole pixels (4.96 to 5) belongs to
    // the fit alone.
    EXPECT_FLOAT_EQ(button->GETBTNOFFSETY(), c.offsetY) << c.what;
    button->BtnMinWidth = c.minWidth;
    button->BtnOffsetX = c.offsetX;
    // The aspect is passed in directly, so the widths do not depend on the text the button was
    // loaded with.
    button->FITBUTTON(c.aspect);
    EXPECT_EQ(button->ButtonWidth, c.width) << c.what;
  }
  // The label's offset lives in its first key frame: its scale.
  button->SETBTNOFFSETY(30);
  Slide->SETTIME(1, true);
  // An offset of 30 is stored as a scale of 100 - 30 = 70, on both axes so that the label keeps
  // its proportions. The scale read here is the one worked out by SETTIME, hence the new time
  // above.
  EXPECT_FLOAT_EQ(button->Label->GETSCALEY(), 70);
  EXPECT_FLOAT_EQ(button->Label->GETSCALEX(), 70);
}

TEST_F(ButtonTest, TheFaceFitsTheLabel) {
  // "AB" is 140 × 100 at scale 1: the label fills 80 % of the 40 pixels, 32 × 1.4 = 44.8, and
  // 40 more beside it.
  TTesButton* button = LoadButton({"Theme=blue"}, {"Text=AB"});
  ASSERT_TRUE(button && button->Image);
  // 44.8 + 40 = 84.8, rounded to 85.
  EXPECT_EQ(button->ButtonWidth, 85);
  EXPECT_EQ(button->ImageSize, (TSize{85, 40}));
  EXPECT_TRUE(test::Same(button->OrigSize, TFloatSize{85, 40}));
  // The skin's defaults: the fallback skin asks for at least 150 % of the height.
  TTesButton* least = LoadButton({"Theme=aqua", "BtnOffsetX=0"}, {"Text=A"});
  ASSERT_TRUE(least);
  EXPECT_FLOAT_EQ(least->BtnMinWidth, 150);
  // 40 × 150 / 100 = 60. With BtnOffsetX at 0 the label asks for no more than that, so the least
  // width decides.
  EXPECT_EQ(least->ButtonWidth, 60);
  // The block's own values win over the skin's.
  TTesButton* own = LoadButton({"Theme=aqua", "BtnMinWidth=300", "BtnOffsetX=0"}, {"Text=A"});
  ASSERT_TRUE(own);
  // 40 × 300 / 100 = 120, where the skin's 150 would have given 60.
  EXPECT_EQ(own->ButtonWidth, 120);
}

TEST_F(ButtonTest, ALabelWithoutHeightIsLeftOutOfTheFit) {
  // No vectoriser at hand: the label cannot be laid out.
  const TAllocVectorizerFunc saved = ALLOCVECTORIZER;
  // The hook is global. It is put back right after the load and before the first ASSERT, which
  // would leave the test early and let the null vectoriser reach later tests.
  ALLOCVECTORIZER = []() -> TVectorizer* { return nullptr; };
  TTesButton* button = LoadButton({"Theme=blue"}, {"Text=AB"});
  ALLOCVECTORIZER = saved;
  ASSERT_TRUE(button && button->Label);
  // A height of 0 gives no aspect ratio to fit by, so the label cannot take part in the width.
  EXPECT_EQ(button->Label->DefaultSize.Height, 0);
  // The skin's own width stays, and the label draws nothing.
  EXPECT_EQ(button->ButtonWidth, 60);
  // 60 is the width of the skin's picture; the same keys with a working vectoriser give 85.
  ASSERT_TRUE(button->Image);
  EXPECT_EQ(button->ImageSize.cx, 60);
  EXPECT_FALSE(button->Label->Image);
  // The one call is the face; a label without an image must not produce a second.
  EXPECT_EQ(Draw().size(), 1u);
}

TEST_F(ButtonTest, HeightFitAndItsFitMode) {
  struct Case {
    const char* label;
    uint8_t fit;
  };
  // Without room beside the label, "A" gives a square face, relatively narrower than 800 × 600;
  // a long label's face is wider.
  const Case cases[] = {{"Text=A", fmPlaceInto}, {"Text=ABABABAB", fmCover}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TTesButton* button = LoadButton({"Theme=blue", "FitMode=None", "BtnOffsetX=0"}, {c.label});
    ASSERT_TRUE(button && button->Image);
    // The key says None, yet the button picks the mode by comparing its face with 800 / 600. For a
    // 40 × 40 face fmPlaceInto is bound by the height, and for a face wider than 4 : 3 fmCover is
    // too. Either way the scale comes from 600 / 40 = 15, and half of it is 7.5.
    EXPECT_EQ(button->FitMode, c.fit);
    // 0.01 × 600 / 40 × 50.
    EXPECT_DOUBLE_EQ(button->ScaleY, 7.5);
    EXPECT_DOUBLE_EQ(button->ScaleX, 7.5);
  }
}

// ---- Faces

TEST_F(ButtonTest, PreloadPreparesTheFacesThatTheMouseSwaps) {
  TTesButton* button = LoadButton({"Theme=blue", "Action=nextslide"}, {"Text=AB"});
  ASSERT_TRUE(button);
  // Loading may have recorded calls already; only those of PRELOAD are wanted below.
  Drawer->Calls.clear();
  Slide->PRELOAD(Drawer.get());
  ASSERT_TRUE(button->NormalFace && button->HoverFace && button->ClickFace);
  // Preparing the hover and click faces must leave the button in its normal look.
  EXPECT_EQ(button->State, bsNormal);
  EXPECT_EQ(button->Image, button->NormalFace);
  std::vector<TImage*> preloaded;
  for (const test::TDrawCall& call : Calls(TDrawCallKind::Preload)) preloaded.push_back(call.Image);
  for (TImage* face : {button->NormalFace, button->HoverFace, button->ClickFace})
    EXPECT_NE(std::find(preloaded.begin(), preloaded.end(), face), preloaded.end());
  EXPECT_NE(button->HoverFace, button->ClickFace);

  // Both counters are read after preloading and compared after the mouse steps: swapping faces may
  // neither create a picture nor open a file.
  const int32_t pictures = IMAGESCOUNT();
  const int32_t streams = Source->StreamsMade;
  TTesActionInfo action;
  const float x = button->Basis.Origin.X, y = button->Basis.Origin.Y;
  // The shift flag tells the two moves apart: a move with the mouse button held shows the click
  // face, a free one the hover face.
  struct Step {
    uint32_t shift;
    TMouseAction mouse;
    TImage* face;
  };
  const Step steps[] = {{0, maMove, button->HoverFace},
                        {SS_MOUSEBUTTON, maDown, button->ClickFace},
                        {0, maUp, button->HoverFace},
                        {SS_MOUSEBUTTON, maMove, button->ClickFace}};
  for (const Step& step : steps) {
    EXPECT_EQ(Slide->MOUSEPROC(step.shift, x, y, 1, step.mouse, action, true), button);
    // The time is 1 on each step, so the image has to follow the state even when the clock stands
    // still.
    Slide->SETTIME(1, true);
    EXPECT_EQ(button->Image, step.face);
    const auto calls = Draw();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0].Image, step.face);
  }
  EXPECT_EQ(IMAGESCOUNT(), pictures);
  EXPECT_EQ(Source->StreamsMade, streams);

  // A new tint is a new face.
  button->SETHUE(40);
  Slide->SETTIME(2, true);
  ASSERT_TRUE(button->Image);
  // The preloaded faces are untinted, so none of them may serve for the new hue.
  for (TImage* face : {button->NormalFace, button->HoverFace, button->ClickFace})
    EXPECT_NE(button->Image, face);
  // The name ends its description with hue, saturation and lightness, here 40:0:0 and further down
  // 40:5:-5. That keeps faces of different tints apart.
  EXPECT_NE(button->LoadedName.find(u":40:0:0"), std::u16string::npos);
  const std::u16string tinted = button->LoadedName;
  button->SETSATURATION(5);
  Slide->SETTIME(3, true);
  EXPECT_NE(button->LoadedName, tinted);
  button->SETLIGHTNESS(-5);
  Slide->SETTIME(4, true);
  EXPECT_NE(button->LoadedName.find(u":40:5:-5"), std::u16string::npos);
  // Undoes the PRELOAD above with the same drawer while both still exist.
  Slide->UNLOAD(Drawer.get());
}

TEST_F(ButtonTest, LabelOpacityAndItsSingleLine) {
  TTesButton* button =
      LoadButton({"Theme=blue", "BtnOpacity=40", "TxtOpacity=10"}, {"Text=AB\\nBA"},
                 KeyAt(0, {"ScaleX=50", "ScaleY=50", "Opacity=50"}));
  ASSERT_TRUE(button && button->Label);
  TTesText* label = button->Label;
  // The text has a backslash and an n between AB and BA, which marks a line break; a button's
  // label keeps the first line only.
  EXPECT_EQ(label->Lines->GETCOUNT(), 1);
  EXPECT_EQ(label->Lines->GETSTRING(0), u"AB");
  // 40 % button opacity of the key frame's 50 % gives 20.
  EXPECT_FLOAT_EQ(button->GETIMAGEOPACITY(), 20);
  // The label's own 80 % of the button's 50 %; the text opacity key is kept only.
  label->GetProps()->SETKF(afOpacity, 80);
  // 80 % of 50 % is 40. Had BtnOpacity counted as well it would be 16, and TxtOpacity would bring
  // it down to 4.
  EXPECT_FLOAT_EQ(label->GETIMAGEOPACITY(), 40);
  EXPECT_FLOAT_EQ(button->TxtOpacity, 10);
  // The face is drawn first, the label over it.
  const auto calls = Draw();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].Image, button->Image);
  EXPECT_EQ(calls[1].Image, label->Image);
  EXPECT_FLOAT_EQ(calls[0].ImageParams.Opacity, 20);
  // The label's ink fills 80 % of the face's height on screen.
  T3DPoint corners[4];
  // Corners 0 and 3 are the two ends of one side edge, so their distance is the height. At a
  // ScaleY of 7.5, for example, 0.8 × 40 × 7.5 = 240.
  label->GETAROUNDBOX3D(corners, 0);
  EXPECT_NEAR(GET3DDISTANCE(corners[0], corners[3]), 0.8 * 40 * button->ScaleY, 1e-3);
}

// ---- The slide's mouse

TEST_F(ButtonTest, TheSlidesMouseOnButtonsAndTexts) {
  Doc = test::ProjectOf(
      kTimes +
      SlideSection(
          1, "",
          Block("Button",
                "GUID=b\r\nTheme=blue\r\nAction=nextslide\r\n" +
                    KeyAt(0, {"ScaleX=30", "ScaleY=30", "Position=-50,0"}) +
                    Block("Text", "GUID=label\r\nFontName=TestFont\r\nText=AB\r\n" + KeyAt(0),
                          "label"),
                "b") +
              ObjectBlock("Text", "t",
                          {"FontName=TestFont", "Text=A", "Action=prevslide", "TextColor=1,1,1",
                           "TextColorHover=2,2,2", "TextColorClick=3,3,3"},
                          KeyAt(0, {"ScaleX=30", "ScaleY=30", "Position=50,0"})) +
              ObjectBlock("Button", "quiet", {"Theme=blue"},
                          KeyAt(0, {"ScaleX=20", "ScaleY=20", "Position=0,70"}))));
  // The slide is built by hand because LoadButton makes a single object. The three objects stand
  // left, right and low in the middle, so a point on one does not touch another.
  Slide = Stage.Produce(Doc.get(), 0, 0, 0);
  Slide->SETTIME(0, true);
  auto* button = dynamic_cast<TTesButton*>(Slide->Items.at(0));
  auto* text = dynamic_cast<TTesText*>(Slide->Items.at(1));
  auto* quiet = dynamic_cast<TTesButton*>(Slide->Items.at(2));
  ASSERT_TRUE(button && button->Label && text && quiet);
  // A little off the centre. At 30 % the face is 40 × 4.5 = 180 high, so 10 is well inside.
  const TFloatPoint onButton{button->Basis.Origin.X, button->Basis.Origin.Y + 10};
  // The middle of the letter.
  const TFloatPoint onText{text->Basis.Origin.X, text->Basis.Origin.Y};
  const TFloatPoint onQuiet{quiet->Basis.Origin.X, quiet->Basis.Origin.Y};
  const TFloatPoint nowhere{5, 5};

  // hit is the object MOUSEPROC returns, or null over empty ground. The remaining fields are what
  // must hold after the call, including the looks of the objects that were not hit.
  struct Step {
    const char* what;
    uint32_t shift;
    TFloatPoint at;
    int32_t mouseButton;
    TMouseAction mouse;
    TTesObject* hit;
    TButtonState buttonState, textState;
    bool pressed;
    TTesActionInfo action;
  };
  const TTesActionInfo next = String2ActionInfo(u"nextslide");
  const TTesActionInfo prev = String2ActionInfo(u"prevslide");
  // The rows are played in order on one slide, so "up" relies on the press of "down" before it.
  // The action comes with the release and not with the press, and a double click or mouse button 2
  // gives none.
  const Step steps[] = {
      {"move over the button", 0, onButton, 0, maMove, button, bsHover, bsNormal, false, DEFACTION},
      {"move held over the button", SS_MOUSEBUTTON, onButton, 0, maMove, button, bsClick, bsNormal,
       false, DEFACTION},
      {"down with button 2", SS_MOUSEBUTTON, onButton, 2, maDown, button, bsNormal, bsNormal, false,
       DEFACTION},
      {"down", SS_MOUSEBUTTON, onButton, 1, maDown, button, bsClick, bsNormal, true, DEFACTION},
      {"up", 0, onButton, 1, maUp, button, bsHover, bsNormal, false, next},
      {"double click", 0, onButton, 1, maDoubleClick, button, bsNormal, bsNormal, false, DEFACTION},
      {"move over the text", 0, onText, 0, maMove, text, bsNormal, bsHover, false, DEFACTION},
      {"down on the text", SS_MOUSEBUTTON, onText, 1, maDown, text, bsNormal, bsClick, true,
       DEFACTION},
      {"up on the text", 0, onText, 1, maUp, text, bsNormal, bsHover, false, prev},
      {"move away", 0, nowhere, 0, maMove, nullptr, bsNormal, bsNormal, false, DEFACTION},
      {"a button without an action", 0, onQuiet, 0, maMove, quiet, bsNormal, bsNormal, false,
       DEFACTION},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    // Filled with other values beforehand, so a row expecting DEFACTION shows that MOUSEPROC
    // resets the action instead of leaving it alone.
    TTesActionInfo action = ActionInfo(4, 0, u"stale");
    EXPECT_EQ(Slide->MOUSEPROC(step.shift, step.at.X, step.at.Y, step.mouseButton, step.mouse,
                               action, true),
              step.hit);
    EXPECT_EQ(button->State, step.buttonState);
    // The caption shows the button's look.
    EXPECT_EQ(button->Label->State, step.buttonState);
    EXPECT_EQ(text->State, step.textState);
    // Without an action a button is still reported as hit, but its look does not react.
    EXPECT_EQ(quiet->State, bsNormal);
    if (step.hit) {
      EXPECT_EQ(step.hit->Pressed, step.pressed);
    }
    EXPECT_EQ(action, step.action);
  }
  // A disabled slide only resets the looks.
  TTesActionInfo action;
  // The first move, with the slide enabled, gives the button a look to lose; false as the last
  // argument then has to clear it and report no hit.
  Slide->MOUSEPROC(0, onButton.X, onButton.Y, 0, maMove, action, true);
  EXPECT_EQ(Slide->MOUSEPROC(0, onButton.X, onButton.Y, 0, maMove, action, false), nullptr);
  EXPECT_EQ(button->State, bsNormal);
}

}  // namespace
}  // namespace sp
