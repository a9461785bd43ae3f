// A three-slide show packed into a container, opened by the locator and played the way the
// engine's slide producer does: every call of every drawn frame checked against the geometry
// worked out by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ContainerWriter.h"
#include "JpegFixtures.h"
#include "RecordingDrawer.h"
#include "ShowFixtures.h"
#include "SlideFixtures.h"
#include "TempFolder.h"
#include "TextFixtures.h"
#include "imaging/colour/mvColorProfile.h"
#include "presentation/effects/mvTesTypes2.h"
#include "presentation/objects/BoxObject.h"
#include "presentation/objects/ButtonObject.h"
#include "presentation/objects/ImageObject.h"
#include "presentation/objects/TesViewPort.h"
#include "presentation/objects/TextObject.h"
#include "presentation/show/PresentationPaths.h"
#include "presentation/show/mvTesLoader2.h"
#include "presentation/show/mvTesSource2.h"

namespace sp {
namespace {

using test::Block;
using test::KeyAt;
using test::Lines;
using test::ObjectBlock;
using test::SlideSection;
using test::TDrawCall;
using test::TDrawCallKind;

// Designed at 800 × 600 and shown at 1024 × 768: one slide unit is 1.28 pixels, and the slide's
// top-left corner lies at the view's origin.
std::string Project() {
  std::string text = Lines({"[Main]", "TesVersion=7.2", "opt_bstyle=1", "opt_bcolor=1056816",
                            "[Times]", "opt_slidescount=3", "opt_synchpos1=3000",
                            "opt_synchpos2=6000", "opt_synchpos3=9000"});
  // Slide 1: a photo fading in and sliding left, a red box up right, a translucent blue frame
  // below with a picture inside.
  text += SlideSection(
      1, "",
      ObjectBlock("Image", "photo", {"ImageName=photo.jpg"},
                  KeyAt(0, {"Opacity=0", "ScaleX=50", "ScaleY=50"}) +
                      KeyAt(2000, {"Opacity=100", "ScaleX=50", "ScaleY=50", "Position=-50,0"})) +
          ObjectBlock("Box", "red", {"Size=100,50", "Color1=255,0,0", "Antialiased=1"},
                      KeyAt(0, {"Position=50,-50", "ScaleX=25", "ScaleY=25"})) +
          ObjectBlock("Frame", "frame", {"Size=200,150", "Color1=0,0,255", "Alpha1=128"},
                      KeyAt(0, {"Position=0,50", "ScaleX=50", "ScaleY=50"}) +
                          ObjectBlock("Image", "inner", {"ImageName=pic.bmp"})));
  // Slide 2, reached through a dissolve of 1 s: a tiled picture and a viewport whose content is
  // a green box seen through the stencil.
  text +=
      "[Slide2]\r\nbstyle=2\r\nbfn=tile.bmp\r\nbsize=50\r\n" +
      Block("AnEffect", "ref=dissolve\r\ntime=1000\r\n", "TheEffect") +
      Block("Container",
            ObjectBlock("ViewPort", "vp", {"Size=400,300"},
                        KeyAt(0) + ObjectBlock("MaskStencil", "stencil", {}) +
                            ObjectBlock("MaskContent", "content", {},
                                        KeyAt(0) + ObjectBlock("Box", "green",
                                                               {"Size=10,10", "Color1=0,255,0"}))),
            "Root");
  // Slide 3: a red-to-green gradient and a small box crossing from left to right in 2 s; a
  // skinned button with its label low in the middle, and a growing text up left.
  text += SlideSection(
      3, "bstyle=3\r\nbcolorstyle=2\r\nbcolor1=255\r\nbcolor2=65280\r\n",
      ObjectBlock("Box", "mover", {"Size=80,60", "Color1=9,9,9"},
                  KeyAt(0, {"Position=-100,0", "ScaleX=10", "ScaleY=10"}) +
                      KeyAt(2000, {"Position=100,0", "ScaleX=10", "ScaleY=10"})) +
          ObjectBlock(
              "Button", "button", {"Theme=aqua", "Action=nextslide"},
              KeyAt(0, {"Position=0,60", "ScaleX=20", "ScaleY=20"}) +
                  ObjectBlock("Text", "label", {"FontName=TestFont", "Text=AB", "ShadowEnable=0"},
                              KeyAt(0, {"ScaleX=80", "ScaleY=80"}))) +
          ObjectBlock("Text", "title",
                      {"FontName=TestFont", "Text=BA", "ShadowEnable=0", "TextColor=0,0,255"},
                      KeyAt(0, {"Position=-50,-60", "ScaleX=20", "ScaleY=20"}) +
                          KeyAt(2000, {"Position=-50,-60", "ScaleX=40", "ScaleY=40"})));
  return text;
}

template <class T>
void ExpectNear(T actual, T expected, const char* what) {
  EXPECT_NEAR(actual.X, expected.X, 1e-3) << what;
  EXPECT_NEAR(actual.Y, expected.Y, 1e-3) << what;
  EXPECT_NEAR(actual.Z, expected.Z, 1e-3) << what;
}

class SlideShow : public ::testing::Test {
 protected:
  SlideShow() {
    GLYPHSTORAGE->CLEAR();
    test::LoadTestFont();
    test::ContainerWriter writer;
    test::TJpegShape photo;
    photo.Width = 64;
    photo.Height = 48;
    const test::TBytes jpeg = test::MakeJpeg(photo);
    writer.Add("Project.tes", Project())
        .Add("photo.jpg", std::string(jpeg.begin(), jpeg.end()))
        .Add("pic.bmp", test::SolidBmp(40, 30, FCOLOR(200, 100, 50)))
        .Add("tile.bmp", test::SolidBmp(32, 32, FCOLOR(7, 8, 9)))
        .Add("aqua\\btn.ini", SkinIni())
        .Add("aqua\\face.bmp", test::SolidBmp(30, 20, FCOLOR(40, 50, 60)));
    writer.WriteFile(Path);
    std::u16string error;
    Show = TRef<TTesShowLocator>(GETEXESHOW(test::U16(Path), error));
  }
  ~SlideShow() override {
    Slides.clear();
    Stage.reset();
    Show.Reset();
    SETPATHMODIFIERSLIST(SavedModifiers);
    DISABLECOLORMANAGEMENT = false;
    SETDEFCOLORPROFILE(nullptr, false);
    GLYPHSTORAGE->CLEAR();
  }

  // A 30 × 20 skin with 5-pixel borders, every state from one picture.
  static std::string SkinIni() {
    std::string ini;
    for (const char* section : {"NormalState", "HoverState", "ClickState"})
      ini.append("[").append(section).append(
          "]\r\nLeftTop=face.bmp,0,0,5,5\r\nTop=face.bmp,5,0,25,5\r\n"
          "RightTop=face.bmp,25,0,30,5\r\nLeft=face.bmp,0,5,5,15\r\n"
          "Center=face.bmp,5,5,25,15\r\nRight=face.bmp,25,5,30,15\r\n"
          "LeftBottom=face.bmp,0,15,5,20\r\nBottom=face.bmp,5,15,25,20\r\n"
          "RightBottom=face.bmp,25,15,30,20\r\n");
    return ini.append("[TextParams]\r\nColor=#FFFF00\r\n");
  }

  // Slide index as the producer makes it: with the source's transition lengths and its
  // incoming transition, then preloaded.
  TTesSlide* Produce(int32_t index) {
    TTesSource* source = Show->GETSOURCE();
    TSlideTimes times;
    source->GETSLIDETIMESWITHREP(index, times);
    TRef<TTesSlide> slide = Stage->Produce(Show->Ini, index, times.EffectIn, times.NextEffect);
    double time = 0, smooth = 0;
    slide->SETEFFECT(source->GETEFFPARAMS(index, time, smooth));
    slide->PRELOAD(Drawer.get());
    Slides.push_back(slide);
    return slide.get();
  }

  // The drawing calls of one slide at a show time.
  std::vector<TDrawCall> Frame(TTesSlide* slide, double time) {
    slide->SETTIME(time, true);
    Drawer->Calls.clear();
    Drawer->DRAWITEM(slide);
    std::vector<TDrawCall> calls;
    for (const TDrawCall& call : Drawer->Calls)
      if (call.Kind != TDrawCallKind::BeginDraw && call.Kind != TDrawCallKind::EndDraw)
        calls.push_back(call);
    return calls;
  }

  test::ScriptedVectorizerScope Vectorizer;
  TPathModifiersList SavedModifiers = GETPATHMODIFIERSLIST();
  test::TempFolder Folder;
  std::string Path = Folder.Path() + "/Show.app";
  TRef<TTesShowLocator> Show;
  std::unique_ptr<test::TSlideStage> Stage;
  TRef<test::TRecordingDrawer> Drawer{new test::TRecordingDrawer};
  std::vector<TRef<TTesSlide>> Slides;
};

TEST_F(SlideShow, ThreeSlidesDrawnCallByCall) {
  ASSERT_TRUE(Show);
  ASSERT_TRUE(Show->GETSOURCE());
  Stage = std::make_unique<test::TSlideStage>(Show->Accessor, TSize{1024, 768});
  TTesSlide* first = Produce(0);
  TTesSlide* second = Produce(1);
  TTesSlide* third = Produce(2);

  // Times: the dissolve into the second slide runs from 3000 to 4000.
  EXPECT_EQ(first->GETTIMES(koSlideEnd), 4000);
  EXPECT_EQ(second->GETTIMES(koSlideBegin), 3000);
  EXPECT_EQ(second->GETTIMES(koPrevEffectEnd), 4000);
  ASSERT_TRUE(second->Effect);
  EXPECT_EQ(second->Effect->Name, u"dissolve");
  EXPECT_EQ(first->Effect, nullptr);

  // Preloading prepared the pictures at level 0, and the tile once.
  {
    std::vector<std::u16string> names;
    for (const TDrawCall& call : Drawer->Find(TDrawCallKind::Preload)) {
      names.push_back(call.ImageName);
      EXPECT_EQ(call.ImageParams.Level, 0);
    }
    // Then the third slide's button faces for hover, click and normal, its label and its text.
    ASSERT_EQ(names.size(), 8u);
    EXPECT_EQ(std::vector<std::u16string>(names.begin(), names.begin() + 6),
              (std::vector<std::u16string>{u"photo.jpg", u"pic.bmp", u"SlideBg: 50:tile.bmp",
                                           u"Button: aqua:1:42:0:0:0", u"Button: aqua:2:42:0:0:0",
                                           u"Button: aqua:0:42:0:0:0"}));
    EXPECT_TRUE(names[6].starts_with(u"Text: TestFont:1.2288:"));
    EXPECT_TRUE(names[6].ends_with(u"\"<AB>\""));
    EXPECT_TRUE(names[7].starts_with(u"Text: TestFont:3.072:"));
  }

  // ---- The first slide at 1 s: the photo half faded in, half way to the left.
  {
    const auto calls = Frame(first, 1000);
    ASSERT_EQ(calls.size(), 5u);
    // The background from "Main", over the whole view.
    EXPECT_EQ(calls[0].Kind, TDrawCallKind::Box);
    ExpectNear(calls[0].Pos, {0, 0, 0}, "background");
    ExpectNear(calls[0].U, {1024, 0, 0}, "background");
    ExpectNear(calls[0].V, {0, 768, 0}, "background");
    EXPECT_EQ(calls[0].BoxParams.Color1, FCOLORA(48, 32, 16, 255));
    EXPECT_EQ(calls[0].BoxParams.Style, 8);
    // The photo: 64 × 48 fit the slide by 12.5, at 50 %, 8 pixels a picture pixel; its centre
    // 100 slide units left of the middle.
    EXPECT_EQ(calls[1].Kind, TDrawCallKind::Image);
    EXPECT_EQ(calls[1].ImageName, u"photo.jpg");
    ExpectNear(calls[1].Pos, {384, 384, 0}, "photo");
    EXPECT_TRUE(test::Same(calls[1].Center, TFloatPoint{32, 24}));
    ExpectNear(calls[1].U, {8, 0, 0}, "photo");
    ExpectNear(calls[1].V, {0, 8, 0}, "photo");
    EXPECT_NEAR(calls[1].ImageParams.Opacity, 50, 1e-4);
    EXPECT_TRUE(test::Same(calls[1].ImageParams.SrcRect, TFloatRect{0, 0, 64, 48}));
    EXPECT_EQ(calls[1].ImageParams.Level, 0);
    EXPECT_TRUE(calls[1].ImageParams.Antialias);
    EXPECT_EQ(calls[1].ImageParams.ColorGrade.Kind, 0);
    // The red box: fit by 8, at 25 %, 2.56 pixels a unit; its centre at (768, 192).
    EXPECT_EQ(calls[2].Kind, TDrawCallKind::Box);
    ExpectNear(calls[2].Pos, {640, 128, 0}, "red box");
    ExpectNear(calls[2].U, {256, 0, 0}, "red box");
    ExpectNear(calls[2].V, {0, 128, 0}, "red box");
    EXPECT_TRUE(test::Same(calls[2].Center, TFloatPoint{0, 0}));
    EXPECT_EQ(calls[2].BoxParams.Color1, FCOLORA(255, 0, 0, 255));
    EXPECT_TRUE(calls[2].BoxParams.EdgeAntialias[0] && calls[2].BoxParams.EdgeAntialias[3]);
    // The frame: fit by 4, at 50 %; its centre at (512, 576).
    EXPECT_EQ(calls[3].Kind, TDrawCallKind::Box);
    ExpectNear(calls[3].Pos, {256, 384, 0}, "frame");
    ExpectNear(calls[3].U, {512, 0, 0}, "frame");
    ExpectNear(calls[3].V, {0, 384, 0}, "frame");
    EXPECT_EQ(calls[3].BoxParams.Color1, FCOLORA(0, 0, 255, 128));
    EXPECT_FALSE(calls[3].BoxParams.EdgeAntialias[0]);
    // Its picture fills it: 40 × 30 fit 200 × 150 by 5, times the frame's 2.56.
    EXPECT_EQ(calls[4].Kind, TDrawCallKind::Image);
    EXPECT_EQ(calls[4].ImageName, u"pic.bmp");
    ExpectNear(calls[4].Pos, {512, 576, 0}, "inner picture");
    EXPECT_TRUE(test::Same(calls[4].Center, TFloatPoint{20, 15}));
    ExpectNear(calls[4].U, {12.8f, 0, 0}, "inner picture");
    EXPECT_NEAR(calls[4].ImageParams.Opacity, 100, 1e-4);
    EXPECT_EQ(calls[4].Nesting, 3) << "drawn as the frame's child";
  }

  // ---- 3.5 s: both slides of the dissolve, each drawn on its own.
  {
    const auto out = Frame(first, 3500);
    ASSERT_EQ(out.size(), 5u);
    ExpectNear(out[1].Pos, {256, 384, 0}, "photo at its last key frame");
    EXPECT_NEAR(out[1].ImageParams.Opacity, 100, 1e-4);

    const auto in = Frame(second, 3500);
    // Square tiles of half the slide's height (384 pixels) from the centre: 3 × 3 reach every
    // edge, then the viewport over the whole view with its content and stencil. Each 32-pixel picture spans 12
    // screen pixels a pixel and is placed by its middle.
    ASSERT_EQ(in.size(), 10u);
    for (size_t i = 0; i < 9; ++i) {
      EXPECT_EQ(in[i].Kind, TDrawCallKind::Image);
      EXPECT_EQ(in[i].ImageName, u"SlideBg: 50:tile.bmp");
      ExpectNear(in[i].U, {12, 0, 0}, "tile");
      ExpectNear(in[i].V, {0, 12, 0}, "tile");
      EXPECT_TRUE(test::Same(in[i].Center, TFloatPoint{16, 16}));
    }
    ExpectNear(in[0].Pos, {128, 0, 0}, "first tile");
    ExpectNear(in[4].Pos, {512, 384, 0}, "middle tile");
    ExpectNear(in[8].Pos, {896, 768, 0}, "last tile");
    EXPECT_EQ(in[0].Image->Params.Width, 32);
    EXPECT_EQ(in[9].Kind, TDrawCallKind::Viewport);
    auto* viewport = dynamic_cast<TTesViewPort*>(second->Items.at(0));
    ASSERT_TRUE(viewport);
    EXPECT_EQ(in[9].First, viewport->Items.at(1));
    EXPECT_EQ(in[9].Second, viewport->Items.at(0));
    EXPECT_EQ(in[9].Image, nullptr) << "the content has a child";
    EXPECT_FLOAT_EQ(in[9].Opacity, 100);
    ExpectNear(viewport->Basis.X, {2.56f, 0, 0}, "viewport axis");
  }

  // ---- The third slide at 7 s: the gradient and the box half way across, then the button's
  // face, its label and the text, 1.28 pixels a slide unit.
  {
    const auto calls = Frame(third, 7000);
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0].BoxParams.Style, 6);
    EXPECT_EQ(calls[0].BoxParams.Color1, FCOLORA(255, 0, 0, 255));
    EXPECT_EQ(calls[0].BoxParams.Color2, FCOLORA(0, 255, 0, 255));
    ExpectNear(calls[1].Pos, {460.8f, 345.6f, 0}, "mover");
    ExpectNear(calls[1].U, {102.4f, 0, 0}, "mover");
    ExpectNear(calls[1].V, {0, 76.8f, 0}, "mover");
    EXPECT_EQ(calls[1].BoxParams.Color1, FCOLORA(9, 9, 9, 255));

    // The face of "AB" fills 20 % of the height 768: "AB" is 1.4 times as wide as high, 80 % of
    // the 20 face pixels, with 20 pixels beside it: 42 × 20 pixels, 7.68 screen pixels each.
    auto* button = dynamic_cast<TTesButton*>(third->Items.at(1));
    ASSERT_TRUE(button && button->Label);
    EXPECT_EQ(calls[2].Image, button->Image);
    EXPECT_EQ(button->LoadedName, u"Button: aqua:0:42:0:0:0");
    ExpectNear(calls[2].Pos, {512, 614.4f, 0}, "button");
    ExpectNear(calls[2].U, {7.68f, 0, 0}, "button");
    ExpectNear(calls[2].V, {0, 7.68f, 0}, "button");
    EXPECT_EQ(calls[3].Image, button->Label->Image);
    ExpectNear(calls[3].Pos, {512, 614.4f, 0}, "label");
    EXPECT_NEAR(calls[3].V.Y * button->Label->OrigSize.Height, 0.8 * 153.6, 1e-2);
    EXPECT_EQ(calls[3].ImageParams.Color, FCOLOR(255, 255, 0));
    // The text is half way between its scales, its picture made for the larger one.
    auto* title = dynamic_cast<TTesText*>(third->Items.at(2));
    ASSERT_TRUE(title && title->Image);
    EXPECT_EQ(calls[4].Image, title->Image);
    ExpectNear(calls[4].Pos, {256, 153.6f, 0}, "text");
    EXPECT_NEAR(calls[4].V.Y * title->OrigSize.Height, 0.3 * 768, 1e-2);
    EXPECT_DOUBLE_EQ(title->RasterScaleD, 40 * 768 / 100.0 / 100);
    EXPECT_EQ(calls[4].ImageParams.Color, FCOLOR(0, 0, 255));

    const auto later = Frame(third, 8000);
    ExpectNear(later[1].Pos, {460.8f + 512, 345.6f, 0}, "mover at 2 s");
    ASSERT_EQ(later.size(), 5u);
    EXPECT_EQ(later[4].Image, title->Image);
    EXPECT_NEAR(later[4].V.Y * title->OrigSize.Height, 0.4 * 768, 1e-2);

    // Hovering the button swaps to the face preloaded for it.
    TTesActionInfo action;
    EXPECT_EQ(third->MOUSEPROC(0, 512, 614.4f, 0, maMove, action, true), button);
    const auto hovered = Frame(third, 8001);
    EXPECT_EQ(hovered[2].Image, button->HoverFace);
  }

  // Unloading gives every prepared picture back.
  Drawer->Calls.clear();
  for (const TRef<TTesSlide>& slide : Slides) slide->UNLOAD(Drawer.get());
  // The third slide's button gives back its three faces and its label and text their pictures.
  EXPECT_EQ(Drawer->Find(TDrawCallKind::Unload).size(), 8u);
}

}  // namespace
}  // namespace sp
