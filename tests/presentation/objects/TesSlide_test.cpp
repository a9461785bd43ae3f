/*
 * Builds small projects as text, turns one slide of each into objects and checks its times,
 * background, drawing, preloading and mouse handling. Load parses the text and has the stage
 * produce the slide. Where positions matter, a test sets a time first and then draws, because
 * object geometry follows from the time. The drawer only records its calls, so the expected values
 * are compared with those records instead of pixels. Pixel values rest on a slide shown at 800 ×
 * 600, where a position of 0,0 is the centre (400, 300).
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ImageCacheFixtures.h"
#include "RecordingDrawer.h"
#include "SlideFixtures.h"
#include "presentation/effects/mvTesTypes2.h"
#include "presentation/objects/BoxObject.h"
#include "presentation/objects/ImageObject.h"
#include "presentation/objects/mvTesObjects4.h"

namespace sp {
namespace {

using test::Block;
using test::KeyAt;
using test::Lines;
using test::ObjectBlock;
using test::SlideSection;
using test::TDrawCallKind;

// A drawer that reports a custom transition in progress.
class TCustomEffectDrawer : public test::TRecordingDrawer {
 public:
  // Can be switched in the middle of a test, so the same slide can be drawn with and without the
  // transition.
  bool CustomEffect = true;
  bool GETDRAWWITHCUSTEFFECT() override { return CustomEffect; }
};

// Three slides: ends at 1000, 2500 and 4000.
const std::string kTimes = Lines({"[Times]", "opt_slidescount=3", "opt_synchpos1=1000",
                                  "opt_synchpos2=2500", "opt_synchpos3=4000"});

// A box of a size whose first colour's red carries a tag.
std::string TaggedBox(int tag, std::string_view className = "Box",
                      std::initializer_list<std::string_view> more = {}) {
  // The tag also becomes the GUID and block name, so boxes in one slide need different tags. It
  // must fit a colour byte, as DrawnTags reads it back from the red channel.
  std::string keys = "Size=200,100\r\nColor1=" + std::to_string(tag) + ",0,0\r\n";
  for (std::string_view key : more) keys.append(key).append("\r\n");
  return Block(className, "GUID=b" + std::to_string(tag) + "\r\n" + keys + KeyAt(0),
               "b" + std::to_string(tag));
}

// Holds everything a slide needs: in-memory picture files, the accessor over them, the stage that
// produces slides and a recording drawer. GoogleTest builds a new one for each test, so cached
// pictures and recorded calls do not carry over.
class SlideTest : public ::testing::Test {
 protected:
  SlideTest() {
    // The shapes matter to the expected numbers: 40 × 30 has the slide's own 4:3 shape and fills
    // it, the square is bounded by the slide's height, and 64 × 16 is wider than the slide and
    // bounded by its width.
    Source->Files = {{u"pic.bmp", test::SolidBmp(40, 30, FCOLOR(10, 20, 30))},
                     {u"square.bmp", test::SolidBmp(64, 64, FCOLOR(1, 2, 3))},
                     {u"wide.bmp", test::SolidBmp(64, 16, FCOLOR(1, 2, 3))}};
  }

  // The parsed project is kept in Doc because the stage gets only a raw pointer to it. A second
  // Load in the same test replaces it. The values in and out are the lengths of the incoming and
  // outgoing transitions in milliseconds.
  TRef<TTesSlide> Load(const std::string& text, int32_t index = 0, double in = 0, double out = 0) {
    Doc = test::ProjectOf(text);
    // An ASSERT would not compile in a function that returns a value, so a failed parse is
    // recorded here and the call goes on.
    EXPECT_TRUE(Doc);
    return Stage.Produce(Doc.get(), index, in, out);
  }

  // The red tags of the boxes one frame draws, background included (its tag is its red).
  std::vector<int> DrawnTags(TTesSlide* slide, test::TRecordingDrawer& drawer) {
    // Without this, boxes of earlier frames would be counted again, as the drawer keeps adding to
    // its list.
    drawer.Calls.clear();
    drawer.DRAWITEM(slide);
    std::vector<int> tags;
    for (const test::TDrawCall& call : drawer.Find(TDrawCallKind::Box))
      tags.push_back(call.BoxParams.Color1.R);
    return tags;
  }

  // Members are built in declaration order: the accessor takes the source and the stage takes the
  // accessor, so these three must stay in this order.
  TRef<test::TMemoryFileSource> Source{new test::TMemoryFileSource};
  TRef<TFileAccessor> Accessor{new TFileAccessor(Source.get())};
  test::TSlideStage Stage{Accessor.get()};
  TRef<TIniFile> Doc;
  TRef<test::TRecordingDrawer> Drawer{new test::TRecordingDrawer};
};

// ---- Times

TEST_F(SlideTest, TimesOfEveryIndex) {
  // Holds only the bare slot of a slide. The transition lengths 300 and 500 are added in the
  // checks, so they extend even an empty slot.
  struct Case {
    int32_t index;
    double start, end;
  };
  // Index 3 is the count: it starts where the last slide ends and ends where it starts.
  const Case cases[] = {{0, 0, 1000},    {1, 1000, 2500}, {2, 2500, 4000},
                        {3, 4000, 4000}, {4, 0, 0},       {-1, 0, 0}};
  for (const Case& c : cases) {
    // For index 1 this gives a begin of 1000, an incoming transition until 1300, the next one from
    // 2500 and an end of 3000.
    TRef<TTesSlide> slide = Load(kTimes, c.index, 300, 500);
    SCOPED_TRACE(c.index);
    EXPECT_EQ(slide->SlideIndex, c.index);
    EXPECT_EQ(slide->GETTIMES(koSlideBegin), c.start);
    EXPECT_EQ(slide->GETTIMES(koPrevEffectEnd), c.start + 300);
    EXPECT_EQ(slide->GETTIMES(koNextEffectBegin), c.end);
    EXPECT_EQ(slide->GETTIMES(koSlideEnd), c.end + 500);
    const TTesSlideTimes& times = slide->GETROOTPROPS()->SlideTimes;
    // Counted from the slide's own start and including the outgoing transition: for index 1 it is
    // 2500 - 1000 + 500 = 2000, and for the empty slot of index 3 just 500.
    EXPECT_EQ(times.VisibleEnd, int32_t(c.end - c.start + 500));
    EXPECT_EQ(times.EffectIn, 300);
    EXPECT_EQ(times.EffectOut, 500);
  }
}

// Times are read wider than the 32-bit field that receives them, so an oversized value has to stop
// at the limit and not wrap round to an unrelated time.
TEST_F(SlideTest, SlideTimesBeyondThirtyTwoBitsAreClamped) {
  struct Case {
    const char* synchpos;
    int32_t visibleEnd;
  };
  const Case cases[] = {
      {"99999999999", INT32_MAX}, {"-99999999999", INT32_MIN}, {"9223372036854775807", INT32_MAX}};
  for (const Case& c : cases) {
    // The only slide starts at 0 and has no outgoing transition, so its visible end is the sync
    // position itself. The last case is the largest 64-bit number.
    TRef<TTesSlide> slide =
        Load(Lines({"[Times]", "opt_slidescount=1", std::string("opt_synchpos1=") + c.synchpos}));
    EXPECT_EQ(slide->GETROOTPROPS()->SlideTimes.VisibleEnd, c.visibleEnd) << c.synchpos;
  }
}

// Key frame times are stretched by the ratio of the real time to the time they were designed for.
// In mode 1 the three numbers add up to 500 and the visible time is 1500, so 400 becomes 1200. In
// mode 2 the first number, 500, is set against the slide's own 1000, so 400 becomes 800. A design
// time of zero leaves the keys as they are, which also avoids a division by zero.
TEST_F(SlideTest, ScaleModesRescaleKeyFrames) {
  struct Case {
    const char* what;
    std::string keys;
    double keyTime;
  };
  // The slide runs 0..1000 with 500 ms out: visible end 1500.
  const Case cases[] = {
      {"whole visible time", "ScaleMode=1\r\nScaleTimes=250,0,250\r\n", 400 * 3},
      {"own duration", "ScaleMode=2\r\nScaleTimes=500,0,0\r\n", 400 * 2},
      {"mode 1 without times", "ScaleMode=1\r\nScaleTimes=0,0,0\r\n", 400},
      {"mode 2 with no duration", "ScaleMode=2\r\nScaleTimes=0,100,100\r\n", 400},
      {"no mode", "ScaleTimes=100,0,0\r\n", 400},
  };
  for (const Case& c : cases) {
    TRef<TTesSlide> slide =
        Load(kTimes + SlideSection(1, c.keys,
                                   TaggedBox(1, "Box", {}) +
                                       ObjectBlock("Box", "k", {"Size=1,1"}, KeyAt(400))),
             0, 0, 500);
    // The second object is examined because its key lies at 400. The tagged box has its key at 0,
    // which no factor would move.
    TTesObjectProps* props = slide->GETROOTPROPS()->Children.Items.at(1);
    ASSERT_EQ(props->KeyFrames.Count(), 1) << c.what;
    EXPECT_DOUBLE_EQ(props->KeyFrames.Items[0]->Time, c.keyTime) << c.what;
    // Scaling moves the key frames only; the visible end stays 1000 + 500.
    EXPECT_EQ(props->SlideTimes.VisibleEnd, 1500) << c.what;
  }
}

// ---- Background

TEST_F(SlideTest, BackgroundsFromTheSlideAndFromMain) {
  // Colours are written as decimal numbers with red in the lowest byte: 255 is red, 65280 green
  // and 16711680 blue, while 7 is a very dark red.
  struct Case {
    const char* what;
    std::string main;
    std::string slide;
    uint8_t style;
    TFColorA color1, color2;
  };
  const TFColorA black = CLA_BLACK;
  const Case cases[] = {
      {"nothing: black", "", "", 8, black, black},
      {"own solid", "", "bstyle=1\r\nbcolor=255\r\n", 8, FCOLORA(255, 0, 0, 255), black},
      {"solid from Main", "opt_bstyle=1\r\nopt_bcolor=65280\r\n", "bstyle=0\r\n", 8,
       FCOLORA(0, 255, 0, 255), black},
      {"own keys win over Main", "opt_bstyle=1\r\nopt_bcolor=65280\r\n", "bstyle=1\r\nbcolor=7\r\n",
       8, FCOLORA(7, 0, 0, 255), black},
      {"gradient kind 1 is the vertical one", "",
       "bstyle=3\r\nbcolorstyle=1\r\nbcolor1=255\r\nbcolor2=16711680\r\n", 5,
       FCOLORA(255, 0, 0, 255), FCOLORA(0, 0, 255, 255)},
      {"gradient kind 2 is the horizontal one",
       "opt_bstyle=3\r\nopt_bcolorstyle=2\r\nopt_bcolor1=1\r\nopt_bcolor2=2\r\n", "", 6,
       FCOLORA(1, 0, 0, 255), FCOLORA(2, 0, 0, 255)},
      {"gradient of no kind stays black", "", "bstyle=3\r\nbcolorstyle=0\r\nbcolor1=255\r\n", 8,
       black, black},
      {"picture without a file stays black", "", "bstyle=2\r\nbfn=\r\n", 8, black, black},
      {"unknown style stays black", "", "bstyle=9\r\nbcolor=255\r\n", 8, black, black},
  };
  for (const Case& c : cases) {
    // The Main section is always written, even when empty, so a slide without a style of its own
    // looks there and still finds nothing in the first case.
    TRef<TTesSlide> slide = Load("[Main]\r\n" + c.main + kTimes + SlideSection(1, c.slide, ""));
    slide->SETTIME(0, true);
    Drawer->Calls.clear();
    Drawer->DRAWITEM(slide.get());
    const auto boxes = Drawer->Find(TDrawCallKind::Box);
    ASSERT_EQ(boxes.size(), 1u) << c.what;
    const test::TDrawCall& box = boxes[0];
    EXPECT_EQ(box.BoxParams.Style, c.style) << c.what;
    EXPECT_EQ(box.BoxParams.Color1, c.color1) << c.what;
    // A solid fill uses one colour, so the second one in those rows is only a filler and is not
    // compared.
    if (c.style != 8) {
      EXPECT_EQ(box.BoxParams.Color2, c.color2) << c.what;
    }
    EXPECT_EQ(box.BoxParams.Opacity, 100) << c.what;
    // Over the whole slide.
    EXPECT_TRUE(test::Same(box.Pos, T3DPoint{0, 0, 0})) << c.what;
    // The box starts at the top-left corner, and its vectors span the full 800 × 600 instead of a
    // single unit.
    EXPECT_TRUE(test::Same(box.U, T3DVector{800, 0, 0})) << c.what;
    EXPECT_TRUE(test::Same(box.V, T3DVector{0, 600, 0})) << c.what;
  }
}

// nx and ny are the tiles on each side of the middle one. At 50 % a square tile is 300 wide and
// the middle one covers 250 to 550, so one more on each side reaches from -50 to 850. The wide
// picture is 800 × 200, and three rows cover exactly 0 to 600. At the 1 % bound a tile is 6 wide:
// (400 - 3) / 6 is 66.2, hence 67 columns a side, and (300 - 3) / 6 is 49.5, hence 50 rows.
TEST_F(SlideTest, PictureBackgroundTilesFromTheCentre) {
  struct Case {
    const char* what;
    std::string keys;
    float tileW, tileH;
    int nx, ny;
    int32_t pixelsW, pixelsH;
    std::u16string name;
  };
  const Case cases[] = {
      // A square picture on a 4:3 slide: tiles of half the slide's height; never enlarged. One
      // tile each side of the centre reaches every edge; none lies wholly off the slide.
      {"square at 50 %", "bsize=50", 300, 300, 1, 1, 64, 64, u"SlideBg: 50:square.bmp"},
      // A picture wider than the slide: the width decides, and one column covers it.
      {"wide at 100 %", "bsize=100", 800, 200, 0, 1, 64, 16, u"SlideBg: 100:wide.bmp"},
      // No size is 0: a tile never shrinks below 1 % of the slide.
      {"size 0 is bounded", "bsize=0", 6, 6, 67, 50, 6, 6, u"SlideBg: 1:square.bmp"},
  };
  for (const Case& c : cases) {
    // The expected cache name ends with the file name, so the picture to load is taken from there.
    const std::string file = c.name.ends_with(u"wide.bmp") ? "wide.bmp" : "square.bmp";
    TRef<TTesSlide> slide =
        Load(kTimes + SlideSection(1, "bstyle=2\r\nbfn=" + file + "\r\n" + c.keys + "\r\n", ""));
    slide->SETTIME(0, true);
    Drawer->Calls.clear();
    Drawer->DRAWITEM(slide.get());
    const auto tiles = Drawer->Find(TDrawCallKind::Image);
    // This gives 9, 3 and 135 × 101 = 13635 tiles. A wrong count must stop the test, as the checks
    // below index into the list.
    ASSERT_EQ(tiles.size(), size_t((2 * c.nx + 1) * (2 * c.ny + 1))) << c.what;
    // Column by column from the top-left tile; the middle one lies on the slide's centre.
    EXPECT_TRUE(
        test::Same(tiles.front().Pos, T3DPoint{400 - c.nx * c.tileW, 300 - c.ny * c.tileH, 0}))
        << c.what;
    // Both counts are odd, so the element in the middle of the list is the centre tile: index 4 of
    // 9.
    EXPECT_TRUE(test::Same(tiles[tiles.size() / 2].Pos, T3DPoint{400, 300, 0})) << c.what;
    EXPECT_TRUE(
        test::Same(tiles.back().Pos, T3DPoint{400 + c.nx * c.tileW, 300 + c.ny * c.tileH, 0}))
        << c.what;
    // Each tile is placed by its picture's middle, its vectors spanning one picture pixel.
    for (const test::TDrawCall& tile : tiles) {
      EXPECT_TRUE(test::Same(tile.Center, TFloatPoint{c.pixelsW / 2.0f, c.pixelsH / 2.0f}));
      // For the square this is 300 / 64 = 4.6875 screen pixels for each picture pixel. The picture
      // keeps its 64 pixels and is stretched only when drawn. At the lower bound it is reduced to
      // 6 pixels, which gives 1.
      EXPECT_TRUE(test::Same(tile.U, T3DVector{c.tileW / c.pixelsW, 0, 0}));
      EXPECT_TRUE(test::Same(tile.V, T3DVector{0, c.tileH / c.pixelsH, 0}));
      EXPECT_EQ(tile.ImageParams.Opacity, 100);
      EXPECT_EQ(tile.ImageName, c.name);
      // The tiles share one picture, so covering the slide costs a single image in memory however
      // many tiles it takes.
      EXPECT_EQ(tile.Image, tiles[0].Image);
    }
    EXPECT_EQ(tiles[0].Image->Params.Width, c.pixelsW) << c.what;
    EXPECT_EQ(tiles[0].Image->Params.Height, c.pixelsH) << c.what;
  }
}

// Preloading and drawing must meet in the same cached picture. If drawing made its own, the
// preloaded one would be wasted and unloading would give back the wrong image.
TEST_F(SlideTest, BackgroundPictureIsCachedPreloadedAndReleased) {
  TRef<TTesSlide> slide = Load(kTimes + SlideSection(1, "bstyle=2\r\nbfn=square.bmp\r\n", ""));
  slide->PRELOAD(Drawer.get());
  const auto preloads = Drawer->Find(TDrawCallKind::Preload);
  ASSERT_EQ(preloads.size(), 1u);
  EXPECT_EQ(preloads[0].ImageName, u"SlideBg: 100:square.bmp");
  Drawer->DRAWITEM(slide.get());
  Drawer->DRAWITEM(slide.get());
  // Two frames were drawn after the preload, and still there is one entry.
  ASSERT_EQ(slide->BgPictures.size(), 1u);
  for (const test::TDrawCall& tile : Drawer->Find(TDrawCallKind::Image))
    EXPECT_EQ(tile.Image, preloads[0].Image);
  Drawer->Calls.clear();
  slide->UNLOAD(Drawer.get());
  const auto unloads = Drawer->Find(TDrawCallKind::Unload);
  ASSERT_EQ(unloads.size(), 1u);
  EXPECT_EQ(unloads[0].Image, preloads[0].Image);
  // This pointer has to be cleared, otherwise a later PRELOAD for the same drawer would be taken
  // as already done.
  EXPECT_EQ(slide->PreloadedFor, nullptr);
}

// ---- Time and drawing

TEST_F(SlideTest, SetTimeSkipsFramesWhereNothingChanged) {
  // An object without key frames keeps the values it is given.
  TRef<TTesSlide> slide =
      Load(kTimes + SlideSection(1, "", ObjectBlock("Box", "still", {"Size=100,100"}, "")));
  // The 100 × 100 box fits the slide's height by 6 and, with no position given, sits at the
  // centre.
  auto* box = dynamic_cast<TTesBox*>(slide->Items.at(0));
  ASSERT_TRUE(box);
  slide->SETTIME(200, true);
  Drawer->DRAWITEM(slide.get());
  EXPECT_TRUE(test::Same(box->Basis.Origin, T3DPoint{400, 300, 0}));

  // Writing the value directly does not tell the slide that something changed. Position 50 means
  // half of the way from the centre to the edge, so 400 + 200 = 600 once it is applied.
  box->GetProps()->Values[afPosX] = 50;
  slide->SETTIME(200, true);
  EXPECT_TRUE(test::Same(box->Basis.Origin, T3DPoint{400, 300, 0}))
      << "the same time again is skipped";
  // The flag on the object is enough: the slide finds it in its tree and updates although the time
  // is still 200.
  box->ParamsModified = true;
  slide->SETTIME(200, true);
  EXPECT_TRUE(test::Same(box->Basis.Origin, T3DPoint{600, 300, 0})) << "a modified tree is updated";
  box->GetProps()->Values[afPosX] = -50;
  Drawer->DRAWITEM(slide.get());
  slide->SETTIME(201, true);
  EXPECT_TRUE(test::Same(box->Basis.Origin, T3DPoint{200, 300, 0})) << "another time is applied";
}

// Tag 99 is the background. With ObjectsOnly set and a custom transition running, drawing starts
// after the first splitter; the second one is drawn like any box, which gives 3, 4, 5.
TEST_F(SlideTest, SplitterStartsTheObjectsOfACustomTransition) {
  TRef<TCustomEffectDrawer> drawer(new TCustomEffectDrawer);
  TRef<TTesSlide> slide =
      Load(kTimes + SlideSection(1, "bstyle=1\r\nbcolor=99\r\n",
                                 TaggedBox(1) + TaggedBox(2, "Splitter") + TaggedBox(3) +
                                     TaggedBox(4, "Splitter") + TaggedBox(5)));
  slide->SETTIME(0, true);
  EXPECT_EQ(DrawnTags(slide.get(), *drawer), (std::vector<int>{99, 1, 2, 3, 4, 5}));
  slide->ObjectsOnly = true;
  EXPECT_EQ(DrawnTags(slide.get(), *drawer), (std::vector<int>{3, 4, 5}));
  // Without a custom transition the splitter loses its meaning: ObjectsOnly then leaves out just
  // the background, and the splitters are drawn as boxes.
  drawer->CustomEffect = false;
  EXPECT_EQ(DrawnTags(slide.get(), *drawer), (std::vector<int>{1, 2, 3, 4, 5}));
}

// What the engine's custom transition was asked for.
struct TMadeFilter {
  // These are static because the hook captures nothing and has nowhere else to leave its
  // arguments. They outlive a test, so the counter is reset before use.
  static inline int Calls = 0;
  static inline TTesEffect* Effect = nullptr;
  static inline TRect Viewport{};
  static inline double Length = 0;
};

TEST_F(SlideTest, CustomTransitionGetsItsFilterAtPreload) {
  // The hook is global, so the previous one is put back at the end. The checks in between are all
  // EXPECT, since an ASSERT would return early and leave this test's hook in place for later
  // tests.
  const THook<TCustomEffectFilterFunc> saved = CUSTOMEFFECTFILTER;
  TMadeFilter::Calls = 0;
  CUSTOMEFFECTFILTER = [](TTesSlide*, TTesEffect* effect, TDeviceDrawer* drawer,
                          double length) -> TTransitionFilter* {
    ++TMadeFilter::Calls;
    TMadeFilter::Effect = effect;
    TMadeFilter::Viewport = drawer->GETVIEWPORT();
    TMadeFilter::Length = length;
    // The slide has to cope with getting no filter; only the arguments of the request matter here.
    return nullptr;
  };
  // The 700 ms of the incoming transition are what the hook must receive as its length, not the
  // slide's own 1500 ms.
  TRef<TTesSlide> slide = Load(kTimes, 1, 700, 0);
  slide->SETEFFECT(new TTesEffect(ekCustom));
  Drawer->DeviceRect = {0, 0, 640, 480};
  slide->PRELOAD(Drawer.get());
  EXPECT_EQ(TMadeFilter::Calls, 1);
  EXPECT_EQ(TMadeFilter::Effect, slide->Effect);
  EXPECT_EQ(TMadeFilter::Viewport, (TRect{0, 0, 640, 480}));
  EXPECT_EQ(TMadeFilter::Length, 700);
  // Other kinds have no filter of their own.
  TRef<TTesSlide> plain = Load(kTimes, 1, 700, 0);
  // The count staying at 1 shows that the neighbouring kind never reached the hook.
  plain->SETEFFECT(new TTesEffect(ekCustom - 1));
  plain->PRELOAD(Drawer.get());
  EXPECT_EQ(TMadeFilter::Calls, 1);
  CUSTOMEFFECTFILTER = saved;
}

// The slide remembers which drawer it was prepared for. The same drawer again costs nothing, while
// another drawer gets its own full set of calls.
TEST_F(SlideTest, PreloadsOncePerDrawerUntilUnloaded) {
  TRef<TTesSlide> slide =
      Load(kTimes + SlideSection(1, "bstyle=2\r\nbfn=square.bmp\r\n",
                                 ObjectBlock("Image", "i", {"ImageName=pic.bmp"})));
  auto preloads = [](test::TRecordingDrawer& d) { return d.Find(TDrawCallKind::Preload).size(); };
  slide->PRELOAD(Drawer.get());
  slide->PRELOAD(Drawer.get());
  // The calls are not cleared between the two preloads, so a repeated one would show up as 4.
  EXPECT_EQ(preloads(*Drawer), 2u) << "background and image, once";
  TRef<test::TRecordingDrawer> other(new test::TRecordingDrawer);
  slide->PRELOAD(other.get());
  EXPECT_EQ(preloads(*other), 2u);

  Drawer->Calls.clear();
  slide->UNLOAD(Drawer.get());
  std::vector<std::u16string> unloaded;
  for (const test::TDrawCall& call : Drawer->Find(TDrawCallKind::Unload))
    unloaded.push_back(call.ImageName);
  // Order counts: the background is given back before the pictures of the objects.
  EXPECT_EQ(unloaded, (std::vector<std::u16string>{u"SlideBg: 100:square.bmp", u"pic.bmp"}));
  slide->PRELOAD(Drawer.get());
  // The list was cleared before unloading, so these two are new calls.
  EXPECT_EQ(preloads(*Drawer), 2u) << "after UNLOAD the slide prepares again";

  TRef<test::TRecordingDrawer> dead(new test::TRecordingDrawer);
  // A drawer that is not initialised must not be touched at all, so even its list of calls stays
  // empty.
  dead->Inited = false;
  slide->PRELOAD(dead.get());
  EXPECT_TRUE(dead->Calls.empty());
}

// To learn how large each picture gets, the slide is evaluated at its key times before the first
// real frame. The 40 × 30 picture fits by 20, so its largest size is 800 × 600, at 1000.
// Afterwards the slide must be back at the requested 500, or the frame would show the last key's
// values.
TEST_F(SlideTest, VisibleSizePassRestoresTheTime) {
  // The picture fills the slide at 100 %: 800 × 600 on screen at its largest.
  TRef<TTesSlide> slide =
      Load(kTimes + SlideSection(1, "",
                                 ObjectBlock("Image", "i", {"ImageName=pic.bmp"},
                                             KeyAt(0, {"ScaleX=50", "ScaleY=50"}) +
                                                 KeyAt(1000, {"ScaleX=100", "ScaleY=100"}))));
  slide->SETTIME(500, true);
  auto* image = dynamic_cast<TTesImage*>(slide->Items.at(0));
  ASSERT_TRUE(image);
  EXPECT_TRUE(slide->VisSizeDone);
  EXPECT_EQ(slide->KeyTimes, (std::vector<double>{0, 1000}));
  EXPECT_DOUBLE_EQ(slide->LocalTime, 500);
  // Half way between 50 and 100. A value of 100 would mean that the measuring pass had left its
  // own state behind.
  EXPECT_FLOAT_EQ(image->GetProps()->Values[afScaleX], 75);
  EXPECT_FLOAT_EQ(image->VisibleSize.Width, 800);
  EXPECT_FLOAT_EQ(image->VisibleSize.Height, 600);
  EXPECT_FLOAT_EQ(slide->VisibleSize.Width, 800);
  // Drawn at 75 %: 600 × 450 around the centre.
  Drawer->DRAWITEM(slide.get());
  const auto images = Drawer->Find(TDrawCallKind::Image);
  ASSERT_EQ(images.size(), 1u);
  // The fit of 20 times 75 % gives 15 screen pixels for each picture pixel.
  EXPECT_TRUE(test::Same(images[0].U, T3DVector{15, 0, 0}));
}

// ---- The factory, the main picture and the mouse

TEST_F(SlideTest, UnknownClassesAreSkippedAndTheRestLoads) {
  TRef<TTesSlide> slide = Load(
      kTimes + SlideSection(1, "",
                            TaggedBox(1) + ObjectBlock("Gizmo", "g", {}, KeyAt(0) + TaggedBox(7)) +
                                ObjectBlock("Widget", "w", {}) + TaggedBox(2, "Frame") +
                                ObjectBlock("Image", "i", {"ImageName=pic.bmp"})));
  // Properties are kept for all five blocks, but only three become objects, so an index into Items
  // need not match one into Children.
  EXPECT_EQ(slide->GETROOTPROPS()->Children.Count(), 5);
  ASSERT_EQ(slide->Items.size(), 3u);
  EXPECT_TRUE(dynamic_cast<TTesBox*>(slide->Items[0]));
  EXPECT_TRUE(dynamic_cast<TTesBox*>(slide->Items[1]));
  EXPECT_TRUE(dynamic_cast<TTesImage*>(slide->Items[2]));
  slide->SETTIME(0, true);
  // The background is black and counts as 0. Tag 7 is absent because a skipped class takes its
  // children with it, and the image is not a box call.
  EXPECT_EQ(DrawnTags(slide.get(), *Drawer), (std::vector<int>{0, 1, 2}));
}

// The picture without an index is passed over although it comes first. The search goes down into
// the holder box and finds index 3 there before it reaches index 4 on the top level.
TEST_F(SlideTest, MainImageIsTheFirstIndexedPlainImage) {
  TRef<TTesSlide> slide = Load(
      kTimes +
      SlideSection(1, "",
                   ObjectBlock("Image", "plain", {"ImageName=square.bmp"}) +
                       ObjectBlock("Box", "holder", {"Size=10,10"},
                                   KeyAt(0) + ObjectBlock("Image", "main",
                                                          {"ImageName=pic.bmp", "ImageIndex=3"})) +
                       ObjectBlock("Image", "later", {"ImageName=square.bmp", "ImageIndex=4"})));
  std::u16string name;
  // An impossible size shows whether the search wrote to it: it stays untouched until the picture
  // has been loaded by SETTIME.
  TSize size{-1, -1};
  TTesObject* found = FINDMAINOBJECT(slide.get(), name, size);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->GETGUID(), u"main");
  EXPECT_EQ(name, u"pic.bmp");
  EXPECT_EQ(size, (TSize{-1, -1})) << "not loaded yet";
  slide->SETTIME(0, true);
  EXPECT_EQ(FINDMAINIMAGE(slide.get(), name, size), found);
  EXPECT_EQ(size, (TSize{40, 30}));

  TRef<TTesSlide> none = Load(kTimes + SlideSection(1, "", TaggedBox(1)));
  EXPECT_EQ(FINDMAINIMAGE(none.get(), name, size), nullptr);
}

// The 200 × 100 boxes fit by 4 and cover y from 100 to 500. The inner box fits its parent by 5,
// which makes 400 pixels, and at 10 % it is 40 × 40 around the centre. So (100, 300) passes
// through the cover to the lower box, (400, 300) meets the inner one and (100, 20) lies above
// everything.
TEST_F(SlideTest, PressAndReleaseHandOutTheAction) {
  // The box spans 800 × 400 around the centre; its child fills it; the cover on top lets clicks
  // through.
  TRef<TTesSlide> slide = Load(
      kTimes +
      SlideSection(
          1, "",
          ObjectBlock("Box", "under", {"Size=200,100", "Action=nextslide"}) +
              ObjectBlock("Box", "cover", {"Size=200,100", "TranspForClick=1"},
                          KeyAt(0) + ObjectBlock("Box", "inner", {"Size=20,20", "Action=prevslide"},
                                                 KeyAt(0, {"ScaleX=10", "ScaleY=10"})))));
  slide->SETTIME(0, true);
  TTesObject* under = slide->Items.at(0);
  // Starts with leftovers on purpose: each call must reset the action, even when it hits an object
  // and has nothing to hand out.
  TTesActionInfo action = ActionInfo(4, 0, u"stale");

  EXPECT_EQ(slide->MOUSEPROC(0, 100, 300, 0, maMove, action, true), under);
  EXPECT_EQ(action, DEFACTION);
  EXPECT_FALSE(under->Pressed);
  // Pressing only marks the object. The action comes with the release, which also clears the mark.
  EXPECT_EQ(slide->MOUSEPROC(SS_MOUSEBUTTON, 100, 300, 1, maDown, action, true), under);
  EXPECT_TRUE(under->Pressed);
  EXPECT_EQ(action, DEFACTION);
  EXPECT_EQ(slide->MOUSEPROC(0, 100, 300, 1, maUp, action, true), under);
  EXPECT_FALSE(under->Pressed);
  EXPECT_EQ(action, String2ActionInfo(u"nextslide"));

  // The cover's child takes clicks at the centre; the cover itself does not.
  TTesObject* inner = slide->Items.at(1)->Items.at(0);
  // No press came before this one: the release alone hands out the action of the object under the
  // pointer.
  EXPECT_EQ(slide->MOUSEPROC(0, 400, 300, 1, maUp, action, true), inner);
  EXPECT_EQ(action, String2ActionInfo(u"prevslide"));

  // Other shift states, a disabled slide and empty places hit nothing.
  EXPECT_EQ(slide->MOUSEPROC(1, 100, 300, 1, maUp, action, true), nullptr);
  EXPECT_EQ(action, DEFACTION);
  EXPECT_EQ(slide->MOUSEPROC(0, 100, 300, 1, maUp, action, false), nullptr);
  EXPECT_EQ(slide->MOUSEPROC(0, 100, 20, 1, maUp, action, true), nullptr);
  // A double click finds the object but yields no action, so the caller must not take a hit as a
  // sign that there is something to do.
  EXPECT_EQ(slide->MOUSEPROC(0, 100, 300, 1, maDoubleClick, action, true), under);
  EXPECT_EQ(action, DEFACTION);
}

}  // namespace
}  // namespace sp
