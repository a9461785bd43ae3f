/*
 * Follows a slide's image from its keys to the recorded draw calls: the name it asks for, its
 * crop, border and zoom, sprite frames, mip level, shadow and colour grading. LoadImage builds a
 * project with one image and sets time 0; tests with a table of cases build the slide themselves.
 * SETTIME works out the state for a time, and Draw then records what is painted, in order. The
 * grading tests also swap global hooks or texture classes for fakes, and slides using these must
 * end before the fakes do.
 */
#include "presentation/objects/ImageObject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ImageCacheFixtures.h"
#include "RecordingDrawer.h"
#include "SlideFixtures.h"
#include "imaging/bitmaps/SysBitmap.h"
#include "imaging/colour/mvColorProfile.h"

namespace sp {
namespace {

using test::Block;
using test::KeyAt;
using test::Lines;
using test::ObjectBlock;
using test::SlideSection;
using test::TDrawCallKind;

// One long slide, so that sprite times far on stay inside it.
const std::string kTimes = Lines({"[Times]", "opt_slidescount=1", "opt_synchpos1=100000"});

class ImageTest : public ::testing::Test {
 protected:
  // The sizes matter to the numbers below: pic is 2 : 1, sprites splits into three cells of 40 ×
  // 40, and big is exactly half the 800 × 600 slide.
  ImageTest() {
    Source->Files = {{u"pic.bmp", test::SolidBmp(100, 50, FCOLOR(10, 20, 30))},
                     {u"sprites.bmp", test::SolidBmp(120, 40, FCOLOR(1, 2, 3))},
                     {u"big.bmp", test::SolidBmp(400, 300, FCOLOR(4, 5, 6))}};
  }

  // A slide holding one image with the keys and nested blocks; the image at time 0.
  TTesImage* LoadImage(std::initializer_list<std::string_view> keys,
                       const std::string& nested = KeyAt(0)) {
    // Doc and Slide are replaced on each call, so an image from an earlier call must not be used
    // afterwards.
    Doc = test::ProjectOf(kTimes + SlideSection(1, "", ObjectBlock("Image", "i", keys, nested)));
    Slide = Stage.Produce(Doc.get(), 0, 0, 0);
    Slide->SETTIME(0, true);
    return Slide->Items.empty() ? nullptr : dynamic_cast<TTesImage*>(Slide->Items[0]);
  }

  // The image calls of one frame.
  std::vector<test::TDrawCall> Draw() {
    // Cleared first so that one frame is returned. Border calls are kept along with images, in
    // drawing order, which lets tests check what lies under what.
    Drawer->Calls.clear();
    Drawer->DRAWITEM(Slide.get());
    std::vector<test::TDrawCall> calls;
    for (const test::TDrawCall& call : Drawer->Calls)
      if (call.Kind == TDrawCallKind::Image || call.Kind == TDrawCallKind::BorderBoxes)
        calls.push_back(call);
    return calls;
  }

  // Each of Source, Accessor and Stage is built from the one before it, so their order must stay.
  TRef<test::TMemoryFileSource> Source{new test::TMemoryFileSource};
  TRef<TFileAccessor> Accessor{new TFileAccessor(Source.get())};
  test::TSlideStage Stage{Accessor.get()};
  TRef<TIniFile> Doc;
  TRef<test::TRecordingDrawer> Drawer{new test::TRecordingDrawer};
  TRef<TTesSlide> Slide;
};

// ---- Names

TEST_F(ImageTest, NamesAskedOfTheAccessor) {
  struct Case {
    const char* what;
    std::vector<std::string_view> keys;
    std::u16string name;
  };
  // clip.gif is not in the source: LoadedName holds the name asked for, whether or not a picture
  // came of it. The atlas suffix is added for an animated GIF only, and the extension before it is
  // put in lower case. An effect buffer takes the place of ImageName.
  const Case cases[] = {
      {"plain", {"ImageName=pic.bmp"}, u"pic.bmp"},
      {"animated GIF", {"ImageName=clip.gif", "AnimEnable=1"}, u"clip.gif|framesatlas"},
      {"animated GIF in capitals", {"ImageName=CLIP.GIF", "AnimEnable=1"}, u"CLIP.gif|framesatlas"},
      {"still GIF", {"ImageName=clip.gif"}, u"clip.gif"},
      {"sprite sheet of another kind", {"ImageName=sprites.bmp", "AnimEnable=1"}, u"sprites.bmp"},
      {"alpha from the colours", {"ImageName=pic.bmp", "RestoreAlpha=1"}, u"Mask: pic.bmp"},
      {"effect buffer",
       {"ImageName=pic.bmp", "ReplaceWithEffectBuffer=2"},
       u"EffectResource2, 64, 48"},
  };
  // Set before a slide is produced, since the size becomes part of the buffer's name.
  Stage.Host->EffectResourceSize = {64, 48};
  for (const Case& c : cases) {
    // The block is put together here because LoadImage takes an initializer list, which cannot be
    // made from a vector.
    Doc = test::ProjectOf(kTimes + SlideSection(1, "", Block("Image", [&] {
                                                  std::string body = "GUID=i\r\n";
                                                  for (auto key : c.keys)
                                                    body.append(key).append("\r\n");
                                                  return body + KeyAt(0);
                                                }())));
    Slide = Stage.Produce(Doc.get(), 0, 0, 0);
    Slide->SETTIME(0, true);
    auto* image = dynamic_cast<TTesImage*>(Slide->Items.at(0));
    ASSERT_TRUE(image) << c.what;
    EXPECT_EQ(image->LoadedName, c.name) << c.what;
  }
  // The slide of a custom transition reads the transition's own buffer.
  const THook<TIsCustomEffectSlideFunc> saved = ISCUSTOMEFFECTSLIDE;
  // The hook is global, so it is held only during the load and put back before an ASSERT can leave
  // the test.
  ISCUSTOMEFFECTSLIDE = [](TTesSlide*) { return true; };
  TTesImage* image = LoadImage({"ReplaceWithEffectBuffer=1"});
  ISCUSTOMEFFECTSLIDE = saved;
  ASSERT_TRUE(image);
  // The 64, 48 is still the host's effect size set above; the picture's real size is checked
  // separately below.
  EXPECT_EQ(image->ImageName, u"64, 48");
  EXPECT_EQ(image->LoadedName, u"SlideEffectBuffer1, 64, 48");
  ASSERT_TRUE(image->Image);
  // The stand-in of the transition's buffer has the visible slide's size.
  EXPECT_EQ(image->ImageSize, (TSize{800, 600}));
}

// ---- Frame: crop, border, zoom and offset

TEST_F(ImageTest, CropBorderZoomAndOffsetPlaceThePicture) {
  struct Case {
    const char* what;
    std::vector<std::string_view> keys;
    std::string key;
    TFloatRect src;
    TFloatPoint centre;
    T3DVector u;
    bool border;
  };
  // CropRect holds percentages cut from left, top, right and bottom: 10 % of 100 and 20 % of 50
  // give the corner 10, 10, and 100 - 30 and 50 - 20 give 70, 30. In the last case the fit is 800
  // / 100 = 8, doubled by the zoom to 16; a centred view would be 25 to 75, and the full offset
  // moves it to 50 to 100.
  const Case cases[] = {
      // 60 × 20 of the picture fit 800 × 600 by 40/3.
      {"crop",
       {"EnableCrop=1", "CropRect=10,20,30,40"},
       KeyAt(0),
       {10, 10, 70, 30},
       {40, 20},
       {40.0f / 3, 0, 0},
       false},
      // A border of 10 % of the height: 5 pixels round a 110 × 60 own size.
      {"border",
       {"EnableBorder=1", "BorderWidth=10", "BorderColor=255,0,0,128"},
       KeyAt(0),
       {0, 0, 100, 50},
       {50, 25},
       {800.0f / 110, 0, 0},
       true},
      // Zoom 200 shows half the picture, twice as large; the offset moves it to the right edge.
      {"zoom and offset",
       {},
       KeyAt(0, {"Zoom=200", "OffsX=100"}),
       {50, 12.5f, 100, 37.5f},
       {75, 25},
       {16, 0, 0},
       false},
  };
  for (const Case& c : cases) {
    Doc = test::ProjectOf(kTimes + SlideSection(1, "", Block("Image", [&] {
                                                  std::string body =
                                                      "GUID=i\r\nImageName=pic.bmp\r\n";
                                                  for (auto key : c.keys)
                                                    body.append(key).append("\r\n");
                                                  return body + c.key;
                                                }())));
    Slide = Stage.Produce(Doc.get(), 0, 0, 0);
    Slide->SETTIME(0, true);
    const auto calls = Draw();
    ASSERT_EQ(calls.size(), c.border ? 2u : 1u) << c.what;
    // The border is drawn first, so the picture is the last call with or without one.
    const test::TDrawCall& image = calls.back();
    EXPECT_EQ(image.Kind, TDrawCallKind::Image);
    EXPECT_TRUE(test::Same(image.ImageParams.SrcRect, c.src)) << c.what;
    EXPECT_NEAR(image.Center.X, c.centre.X, 1e-4) << c.what;
    EXPECT_NEAR(image.Center.Y, c.centre.Y, 1e-4) << c.what;
    EXPECT_NEAR(image.U.X, c.u.X, 1e-4) << c.what;
    // Compared with the horizontal scale on purpose: the picture is scaled alike on both axes.
    EXPECT_NEAR(image.V.Y, c.u.X, 1e-4) << c.what;
    // Crop and offset change the part of the picture that is shown, while the object stays in the
    // middle of the slide.
    EXPECT_TRUE(test::Same(image.Pos, T3DPoint{400, 300, 0})) << c.what;
    EXPECT_TRUE(image.ImageParams.Antialias) << c.what;
    if (!c.border) continue;
    const test::TDrawCall& border = calls.front();
    EXPECT_EQ(border.Kind, TDrawCallKind::BorderBoxes);
    EXPECT_TRUE(test::Same(border.Pos, T3DPoint{400, 300, 0}));
    // The border's centre is a fraction of its size, 0.5 being the middle, whereas the image's
    // centre is counted in picture pixels.
    EXPECT_TRUE(test::Same(border.Center, TFloatPoint{0.5f, 0.5f}));
    EXPECT_TRUE(test::Same(border.Border, TFloatSize{5, 5}));
    EXPECT_TRUE(test::Same(border.Size, TFloatSize{110, 60}));
    EXPECT_EQ(border.Color, FCOLORA(255, 0, 0, 128));
    EXPECT_EQ(image.ImageParams.BorderColor, FCOLORA(255, 0, 0, 128));
  }
}

// ---- Sprites

TEST_F(ImageTest, SpriteFramesOverTime) {
  struct Case {
    const char* what;
    std::vector<std::string_view> keys;
    std::vector<std::pair<double, int32_t>> frames;
  };
  // The common keys of a 3 × 1 sheet; each case made with the helper below starts from a copy of
  // them.
  const std::vector<std::string_view> grid = {"ImageName=sprites.bmp", "AnimEnable=1",
                                              "AnimColumns=3", "AnimCount=3"};
  auto with = [&](std::initializer_list<std::string_view> more) {
    std::vector<std::string_view> keys = grid;
    keys.insert(keys.end(), more);
    return keys;
  };
  // With repetitions, two cycles of 600 end at 1200 and the last frame stays. An offset of 250
  // holds frame 0 until then, so 351 counts as 101 and shows frame 1. 6e9 is a whole number of
  // cycles, thus the end of frame 2, and does not fit in 32 bits. Delays of zero or none at all
  // give no cycle to divide by and stay on frame 0.
  const Case cases[] = {
      // Delays 100, 200, 300: a cycle of 600; a time on a frame's end still shows that frame.
      {"endless",
       with({"AnimInterval=100,200,300"}),
       {{0, 0},
        {100, 0},
        {101, 1},
        {300, 1},
        {301, 2},
        {600, 2},
        {601, 0},
        {1300, 0},
        {1301, 1},
        {6e9, 2}}},
      {"two repetitions",
       with({"AnimInterval=100,200,300", "AnimRepCount=2"}),
       {{601, 0}, {1200, 2}, {1201, 2}, {99999, 2}}},
      {"offset",
       with({"AnimInterval=100,200,300", "AnimOffset=250"}),
       {{100, 0}, {350, 0}, {351, 1}}},
      {"all delays zero", with({"AnimInterval=x,y"}), {{0, 0}, {500, 0}, {99999, 0}}},
      {"no frame count",
       {"ImageName=sprites.bmp", "AnimEnable=1", "AnimColumns=3", "AnimCount=0"},
       {{0, 0}, {500, 0}}},
      {"a grid of nothing",
       {"ImageName=sprites.bmp", "AnimEnable=1", "AnimColumns=0", "AnimRows=-2", "AnimCount=3",
        "AnimInterval=100"},
       {{0, 0}, {250, 0}}},
  };
  for (const Case& c : cases) {
    Doc = test::ProjectOf(kTimes + SlideSection(1, "", Block("Image", [&] {
                                                  std::string body = "GUID=i\r\n";
                                                  for (auto key : c.keys)
                                                    body.append(key).append("\r\n");
                                                  return body + KeyAt(0);
                                                }())));
    Slide = Stage.Produce(Doc.get(), 0, 0, 0);
    auto* image = dynamic_cast<TTesImage*>(Slide->Items.at(0));
    ASSERT_TRUE(image) << c.what;
    // Columns and rows are raised to at least 1 on loading, so the cell size can be divided by
    // them even for 0 and -2.
    EXPECT_GE(image->Anim.Columns, 1) << c.what;
    EXPECT_GE(image->Anim.Rows, 1) << c.what;
    for (auto [time, frame] : c.frames) {
      Slide->SETTIME(time, true);
      EXPECT_EQ(image->GETCURPARTNUMBER(), frame) << c.what << " at " << time;
    }
    // The result is not looked at; the call takes the odd grids and empty delay lists through the
    // drawing code as well.
    Draw();
  }
}

TEST_F(ImageTest, SpriteCellIsDrawnWithItsGutter) {
  TTesImage* image = LoadImage({"ImageName=sprites.bmp", "AnimEnable=1", "AnimColumns=3",
                                "AnimCount=3", "AnimInterval=100", "EnableBorder=1"});
  ASSERT_TRUE(image);
  // With delays of 100 the time 150 falls into the second frame, which runs from 101 to 200.
  Slide->SETTIME(150, true);
  EXPECT_TRUE(image->GETMODIFIED()) << "another frame";
  const auto calls = Draw();
  ASSERT_EQ(calls.size(), 1u) << "no border on a sprite";
  const test::TDrawCall& call = calls[0];
  // Cells are surrounded by a gutter of 1 pixel, so a cell of 40 takes 42. The second starts at 42
  // and its picture at 43, and the centre is 43 + 20 = 63.
  EXPECT_TRUE(test::Same(call.ImageParams.SrcRect, TFloatRect{43, 1, 83, 41}));
  EXPECT_TRUE(test::Same(call.Center, TFloatPoint{63, 21}));
  // The single cell is fitted, not the sheet: the smaller of 800 / 40 and 600 / 40 is 15.
  EXPECT_TRUE(test::Same(call.U, T3DVector{15, 0, 0}));
  EXPECT_TRUE(call.ImageParams.Animated);
  EXPECT_FALSE(call.ImageParams.Antialias);
  EXPECT_EQ(call.ImageParams.Columns, 3);
  EXPECT_EQ(call.ImageParams.Rows, 1);
  EXPECT_EQ(call.ImageParams.BorderColor, CLA_WHITE);
  // Drawing notes the frame shown and clears the modified mark that the change of frame had set.
  EXPECT_EQ(image->LastFrame, 1);
  EXPECT_FALSE(image->GETMODIFIED());
}

// ---- Mip level

TEST_F(ImageTest, MipLevelFollowsTheScreenSizeAndThePreloadedFloor) {
  // 400 × 300 fit the slide twice; at 10 % it shows 80 × 60, asked for 107 × 80: level 1.
  TTesImage* image = LoadImage({"ImageName=big.bmp", "MipLodBias=0.25", "Filtering=nearest"},
                               KeyAt(0, {"ScaleX=10", "ScaleY=10"}));
  ASSERT_TRUE(image);
  EXPECT_FLOAT_EQ(image->VisibleSize.Width, 80);
  // The bias of 0.25 enlarges the wanted size: 80 / 0.75 is about 107 and 60 / 0.75 is 80. Level 1
  // has 200 × 150 and covers that; level 2 with 100 × 75 does not, though it would have covered
  // the plain 80 × 60.
  EXPECT_EQ(image->MipLevel, 1);
  auto calls = Draw();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].ImageParams.Level, 1);
  EXPECT_EQ(calls[0].ImageParams.LodBias, 0.25f);
  EXPECT_EQ(calls[0].ImageParams.Filtering, ifNearest);

  // Prepared at level 2, it is never drawn finer.
  image->MipLevel = 2;
  // Preloading takes the current MipLevel and remembers it as PreloadedLevel.
  image->PRELOADIMAGE(Drawer.get(), image->Image);
  EXPECT_EQ(image->PreloadedLevel, 2);
  EXPECT_EQ(Drawer->Find(TDrawCallKind::Preload).back().ImageParams.Level, 2);
  Slide->SETTIME(10, true);
  // The size on screen is unchanged and would give level 1 again; the preloaded level lifts it to
  // 2.
  EXPECT_EQ(image->MipLevel, 2);
  calls = Draw();
  EXPECT_EQ(calls.at(0).ImageParams.Level, 2);
}

// ---- Shadow

TEST_F(ImageTest, ShadowIsMadeAgainOnlyWhenItsParametersChange) {
  TTesImage* image = LoadImage({"ImageName=pic.bmp", "ShadowEnable=1", "ShadowSize=8",
                                "EnableBorder=1", "BorderWidth=10", "BorderColor=0,0,0,200"});
  ASSERT_TRUE(image);
  TShadow* shadow = image->Shadow;
  ASSERT_TRUE(shadow);
  EXPECT_TRUE(test::Same(shadow->Params.CropRect, TFloatRect{0, 0, 100, 50}));
  // The shadow has to include the border: 10 % of the height of 50 is a margin of 5 on each side,
  // and the border's alpha of 200 goes with it.
  EXPECT_TRUE(test::Same(shadow->Params.Margin, TFloatPoint{5, 5}));
  EXPECT_EQ(shadow->Params.MarginAlpha, 200);
  EXPECT_EQ(shadow->Params.Direction, 8);
  auto calls = Draw();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].Image, shadow->Image.get()) << "the shadow goes under";
  EXPECT_EQ(calls[1].Kind, TDrawCallKind::BorderBoxes);
  EXPECT_EQ(calls[2].ImageName, u"pic.bmp");

  Slide->SETTIME(20, true);
  // The same pointer shows that a new time alone does not make the shadow again.
  EXPECT_EQ(image->Shadow, shadow) << "same parameters";
  // The field is only written here; the shadow is made anew at the next SETTIME, after which the
  // old pointer is no longer valid.
  image->ShadowSize = 12;
  Slide->SETTIME(30, true);
  // Made again (the old one freed, so its address may come back): its size tells.
  ASSERT_NE(image->Shadow, nullptr);
  EXPECT_FLOAT_EQ(image->Shadow->Params.Size, 12);
}

// ---- Colour grading

// A transform that turns every colour into its complement.
class TComplementTransform : public TColorTransform {
 public:
  using TColorTransform::TColorTransform;
  void APPLYPROFILE(TSysBitmap* bitmap) override {
    for (int32_t y = 0; y < bitmap->Height; ++y) {
      uint8_t* row = bitmap->SCANLINE(y);
      // Three bytes per pixel are turned over; padding at the end of a row is not touched.
      for (int32_t x = 0; x < bitmap->Width * 3; ++x) row[x] = uint8_t(255 - row[x]);
    }
  }
};

TEST_F(ImageTest, EmbeddedProfileGradesThroughAVolume) {
  // Declared before the slide's image is loaded, so that textures made while drawing are fakes
  // which record what they were fed.
  test::TFakeColorGradeScope fakeTextures;
  const THook<TColorTransformFunc> savedTransform = COLORTRANSFORMFUNC;
  COLORTRANSFORMFUNC = [](TColorProfile* source, TColorProfile* dest) -> TColorTransform* {
    return new TComplementTransform(source, dest);
  };
  // The default profile must be in place before the load, because the image builds its table from
  // it.
  SETDEFCOLORPROFILE(FUNKYRGB, false);
  TTesImage* image = LoadImage({"ImageName=pic.bmp"});
  ASSERT_TRUE(image);
  TSysBitmap* volume = image->EmbeddedProfile;
  ASSERT_TRUE(volume);
  // A cube of 32 steps per colour laid out flat: 32 columns, and 32 × 32 = 1024 rows.
  EXPECT_EQ(volume->Width, 32);
  EXPECT_EQ(volume->Height, 1024);
  // The entry of red 255 (column 31 of the first row) holds its complement.
  const uint8_t* entry = volume->SCANLINE(0) + 31 * 3;
  // Bytes are stored blue, green, red: the input 0, 0, 255 becomes 255, 255, 0.
  EXPECT_EQ((std::vector<int>{entry[0], entry[1], entry[2]}), (std::vector<int>{255, 255, 0}));

  const auto calls = Draw();
  ASSERT_EQ(calls.size(), 1u);
  const TColorGradeParams& grade = calls[0].ImageParams.ColorGrade;
  EXPECT_EQ(grade.Kind, 1);
  EXPECT_EQ(grade.Blend, 0);
  ASSERT_TRUE(grade.GradeA);
  // A single grade fills both slots, and a blend of 0 goes with it.
  EXPECT_EQ(grade.GradeA, grade.GradeB);
  ASSERT_EQ(test::TFakeColorGradeTexture::Made.size(), 1u);
  const test::TFakeColorGradeTexture* texture = test::TFakeColorGradeTexture::Made[0];
  EXPECT_EQ(texture->Kind, CGK_VOLUME);
  EXPECT_EQ(texture->Drawer, Drawer.get());
  EXPECT_EQ(texture->Table, volume);
  // The table belongs to the image as EmbeddedProfile, so the texture may not free it.
  EXPECT_FALSE(texture->Owns);
  Draw();
  EXPECT_EQ(texture->Feeds, 1) << "fed again only when something changed";

  // The textures go with the slide, which therefore has to be released while the fake scope still
  // counts them.
  Slide.Reset();
  EXPECT_EQ(test::TFakeColorGradeTexture::Alive, 0);
  COLORTRANSFORMFUNC = savedTransform;
  SETDEFCOLORPROFILE(nullptr, false);
  // The profile is global and its table was made by the complement transform. Dropping it and
  // clearing the mark lets a later user build a proper one.
  FreeAndNil(FUNKYRGB->LUT);
  FUNKYRGB->LUTTried = false;
}

TEST_F(ImageTest, ColourFiltersBlendBetweenKeyFrames) {
  test::TFakeColorGradeScope fakeTextures;
  // The key frame at 0 carries an Invert filter and the one at 1000 has none, so time 500 is
  // halfway between the two.
  TTesImage* image = LoadImage(
      {"ImageName=pic.bmp"},
      Block("KeyPoint", "Time=0\r\n" + Block("Filter", "", "Invert"), "kf") + KeyAt(1000));
  ASSERT_TRUE(image);
  Slide->SETTIME(500, true);
  const auto calls = Draw();
  ASSERT_EQ(calls.size(), 1u);
  const TColorGradeParams& grade = calls[0].ImageParams.ColorGrade;
  EXPECT_EQ(grade.Kind, 2);
  EXPECT_FLOAT_EQ(grade.Blend, 0.5f);
  ASSERT_TRUE(grade.GradeA && grade.GradeB);
  EXPECT_NE(grade.GradeA, grade.GradeB);
  // The grade points to the key frame's own filters; a null filter on the other side stands for
  // the unfiltered picture, so Invert fades out.
  EXPECT_EQ(grade.GradeA->Filter, image->GetProps()->KeyFrames.Items[0]->Filters);
  EXPECT_EQ(grade.GradeB->Filter, nullptr);
  ASSERT_TRUE(grade.GradeA->Texture);
  // A filter is fed to the texture as CGK_LINEAR, unlike the profile's table, which needs a
  // volume.
  EXPECT_EQ(static_cast<test::TFakeColorGradeTexture*>(grade.GradeA->Texture)->Kind, CGK_LINEAR);
  EXPECT_EQ(static_cast<test::TFakeColorGradeTexture*>(grade.GradeA->Texture)->Filter,
            grade.GradeA->Filter);
}

}  // namespace
}  // namespace sp
