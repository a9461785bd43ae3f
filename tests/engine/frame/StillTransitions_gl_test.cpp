// A slide that stands still through a transition is rendered once and composed from its kept
// picture every frame; this must not change what a frame shows. Slides made from a packed show as
// the loader makes them (a photo fitted on a colour, the same with a caption, boxes and text on a
// gradient, one of them blurred, a photo moving along key frames during the transition, one moving
// only after it, a playing video) go through every kind of transition the frame path composes,
// drawn both ways at several phases: the frames must agree within two levels a channel, and
// exactly where nothing was kept. The moving slides must never be kept, and the pictures must go
// once a frame shows no transition.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "BmpWriter.h"
#include "ComposedSlides.h"
#include "ContainerWriter.h"
#include "DrawerFixtures.h"
#include "LoaderSlides.h"
#include "ShowFixtures.h"
#include "SlideFixtures.h"
#include "SpyRenderer.h"
#include "TempFolder.h"
#include "VideoClips.h"
#include "engine/frame/TesRootItem.h"
#include "engine/frame/mvTesEngineUtils2.h"
#include "engine/slides/mvTesSlideUtils3.h"
#include "media/video/TesVideoObject.h"
#include "presentation/effects/mvTesTypes2.h"
#include "presentation/show/mvTesLoader2.h"
#include "presentation/show/mvTesSource2.h"
#include "render/drawing/DrawManager3D2.h"
#include "render/drawing/StillItems.h"

namespace sp {
namespace {

constexpr int32_t kWidth = 96, kHeight = 72;
constexpr double kLength = 1000;
// The slides that move through their transitions: a photo along key frames, and a video.
constexpr int32_t kMovingPhoto = 3, kVideoSlide = 5;
// Where the video lies on the frame: three quarters of its size, in its middle.
constexpr int32_t kVideoLeft = 12, kVideoTop = 9, kVideoWidth = 72, kVideoHeight = 54;

// A picture of fine detail, so that any resampling or blending difference shows.
std::string Picture(int32_t width, int32_t height, uint32_t seed) {
  std::vector<std::vector<uint32_t>> rows(size_t(height), std::vector<uint32_t>(size_t(width), 0));
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      const uint32_t r = (uint32_t(x) * 37 + uint32_t(y) * 11 + seed * 53) & 255;
      const uint32_t g = (uint32_t(x * y) * 7 + seed * 29) & 255;
      const uint32_t b = (uint32_t(x) * 5 + uint32_t(y) * 41 + seed) & 255;
      rows[size_t(height - 1 - y)][size_t(x)] = (r << 16) | (g << 8) | b;
    }
  test::TBmpFixture f(width, height, 24);
  f.Pixels = test::PackBmpRows(24, rows);
  return test::WriteBmp(f);
}

// The share of the video's pixels on a frame that show the clip's frame, counted where the clip
// is flat around the spot a pixel samples (scaling cannot blur it there); 0 without such spots.
double VideoShown(const std::vector<TFColorA>& frame, int32_t clipFrame) {
  using test::VideoClips;
  constexpr int32_t w = VideoClips::kWidth, h = VideoClips::kHeight, reach = 3;
  const std::vector<uint8_t> rgb =
      VideoClips::RgbOfPlanar(VideoClips::Get().Frame(clipFrame), w, h);
  if (rgb.size() != size_t(w * h * 3) || frame.size() != size_t(kWidth * kHeight)) return 0;
  auto at = [&](int32_t x, int32_t y, int32_t c) {
    return int32_t(rgb[size_t((y * w + x) * 3 + c)]);
  };
  int32_t spots = 0, shown = 0;
  for (int32_t y = kVideoTop; y < kVideoTop + kVideoHeight; ++y)
    for (int32_t x = kVideoLeft; x < kVideoLeft + kVideoWidth; ++x) {
      const int32_t cx = int32_t((x + 0.5 - kVideoLeft) * w / kVideoWidth);
      const int32_t cy = int32_t((y + 0.5 - kVideoTop) * h / kVideoHeight);
      if (cx < reach || cy < reach || cx >= w - reach || cy >= h - reach) continue;
      bool flat = true;
      for (int32_t dy = -reach; dy <= reach && flat; ++dy)
        for (int32_t dx = -reach; dx <= reach && flat; ++dx)
          for (int32_t c = 0; c < 3; ++c)
            flat = flat && std::abs(at(cx + dx, cy + dy, c) - at(cx, cy, c)) <= 2;
      if (!flat) continue;
      ++spots;
      const TFColorA clip{uint8_t(at(cx, cy, 2)), uint8_t(at(cx, cy, 1)), uint8_t(at(cx, cy, 0)),
                          255};
      shown += test::NearColour(frame[size_t(y * kWidth + x)], clip, 8);
    }
  return spots >= 100 ? double(shown) / spots : 0;
}

std::string Transition() {
  return "object TheEffect:AnEffect\r\nref=dissolve\r\ntime=" + std::to_string(int(kLength)) +
         "\r\nend\r\n";
}

std::string Coloured(const std::string& colour) {
  return "bstyle=1\r\nbcolor=" + colour + "\r\n" + Transition();
}

std::string Photo(const std::string& guid, const std::string& keys) {
  return test::ObjectBlock("Image", guid, {"ImageName=photo.bmp"}, keys);
}

std::string Caption(const std::string& guid, const std::string& text, const char* position) {
  return test::ObjectBlock("Text", guid,
                           {"FontName=DejaVu Sans", "TextColor=255,255,255", "Text=" + text},
                           test::KeyAt(0, {position, "ScaleX=10", "ScaleY=10"}));
}

// Slide n starts at (n - 1) seconds; each comes in with a dissolve of a second, so that every
// slide stays visible through the transition out of it.
std::string Project() {
  std::string text =
      test::Lines({"[Main]", "TesVersion=7.2", "opt_scr_width=" + std::to_string(kWidth),
                   "opt_scr_height=" + std::to_string(kHeight), "[Times]", "opt_slidescount=6",
                   "opt_synchpos1=1000", "opt_synchpos2=2000", "opt_synchpos3=3000",
                   "opt_synchpos4=4000", "opt_synchpos5=5000", "opt_synchpos6=6000"});
  const std::string still = test::KeyAt(0, {"ScaleX=70", "ScaleY=70"});
  text += test::SlideSection(1, Coloured("3947580"), Photo("photo1", still));
  text += test::SlideSection(
      2, Coloured("6303792"),
      Photo("photo2", test::KeyAt(0, {"ScaleX=70", "ScaleY=70", "Position=0,-10"})) +
          Caption("caption2", "A caption", "Position=0,80"));
  text += test::SlideSection(
      3, "bstyle=3\r\nbcolorstyle=2\r\nbcolor1=1315860\r\nbcolor2=4600360\r\n" + Transition(),
      test::ObjectBlock("Box", "box3a", {"Size=40,30", "Color1=200,40,40"},
                        test::KeyAt(0, {"Position=-40,-30"})) +
          test::ObjectBlock("Box", "box3b", {"Size=30,30", "Color1=40,200,90", "Alpha1=60"},
                            test::KeyAt(0, {"Position=30,20", "Angle=20", "Blur=20"})) +
          Caption("caption3", "Boxes", "Position=0,60"));
  // Across the slide during the transition in, and back during the transition out.
  auto at = [](int32_t ms, const char* position) {
    return test::KeyAt(ms, {"ScaleX=60", "ScaleY=60", position});
  };
  text += test::SlideSection(
      4, Coloured("2105376"),
      Photo("photo4", at(0, "Position=-60,0") + at(int(kLength), "Position=60,0") +
                          at(2 * int(kLength), "Position=-60,0")));
  // Still through the transition in, moving later.
  text += test::SlideSection(
      5, Coloured("5263440"),
      Photo("photo5",
            test::KeyAt(int(kLength) + 200, {"ScaleX=60", "ScaleY=60", "Position=-30,0"}) +
                test::KeyAt(int(kLength) + 800, {"ScaleX=60", "ScaleY=60", "Position=30,0"})));
  // A clip of two seconds playing from the slide's start, through both its transitions.
  text += test::SlideSection(
      6, Coloured("7368816"),
      test::ObjectBlock("Video", "video6", {"FileName=clip.mkv", "Duration=2000"},
                        test::KeyAt(0, {"ScaleX=75", "ScaleY=75"})));
  return text;
}

struct TKind {
  const char* Name;
  int32_t Effect;
  std::vector<bool> Flags;
  std::vector<int32_t> Ints;
  std::vector<float> Floats;
};

std::vector<bool> Flag(size_t index, size_t count) {
  std::vector<bool> flags(count, false);
  flags[index] = true;
  return flags;
}

std::vector<TKind> Kinds() {
  std::vector<bool> depth = Flag(6, 12);
  depth[11] = true;
  return {
      {"dissolve", ekDissolve, {}, {}, {}},
      {"mosaic", ekMosaic, {}, {6, 4, 50, 7}, {}},
      {"slide", ekSlide, Flag(0, 4), {}, {}},
      {"push", ekPush, Flag(2, 4), {}, {}},
      {"flip", ekFlip, {true}, {}, {0.5f}},
      {"swap", ekSwap, Flag(2, 3), {}, {1.0f, 0.5f, 30.0f}},
      {"clock", ekHourHand, Flag(6, 11), {}, {}},
      {"broom", ekHourHand, Flag(3, 11), {}, {0.2f}},
      {"curl in depth", ekCurling, depth, {0, 0}, {0.1f, 1}},
      {"circle", ekShapes, Flag(2, 5), {50, 50}, {}},
      {"gates", ekGates, Flag(0, 8), {}, {}},
  };
}

class StillTransitions : public ::testing::Test {
 protected:
  StillTransitions() {
    test::ContainerWriter writer;
    writer.Add("Project.tes", Project())
        .Add("photo.bmp", Picture(64, 48, 2))
        .Add("clip.mkv", test::VideoClips::Get().Bytes("clip.mkv"));
    writer.WriteFile(Path);
    Loaded = std::make_unique<test::TLoaderSlides>(Path, kWidth, kHeight);
    Controller = Loaded->Controller;
  }
  T3DDrawer* Drawer() const { return Loaded->Drawer(); }
  TTesSlide* Slide(int32_t index) { return Loaded->Slide(index); }
  TTesVideo* Video() {
    TTesSlide* slide = Slide(kVideoSlide);
    return slide && !slide->Items.empty() ? dynamic_cast<TTesVideo*>(slide->Items[0]) : nullptr;
  }
  TTesVideoExtractor* Extractor() {
    TTesVideo* video = Video();
    return video && video->Wrapper ? video->Wrapper->GetExtractor() : nullptr;
  }
  // The clip's frame the video shows at its current time.
  int32_t VideoFrame() {
    TTesVideoExtractor* extractor = Extractor();
    return extractor ? extractor->TIME2FRAMEINDEX(Video()->GETTIMEFOREXTRACTOR()) : -1;
  }
  // A drawing waits only so long for the video's frame of its time and then shows the nearest
  // one decoded: the frame is decoded before, so that both ways draw that very frame.
  bool AwaitVideoFrame() {
    TTesVideoExtractor* extractor = Extractor();
    if (!extractor) return false;
    // The pictures it decodes into come from the drawer, as on the first drawing.
    Video()->Wrapper->NEEDYUV(Drawer());
    const double time = Video()->GETTIMEFOREXTRACTOR();
    for (int32_t tries = 0; tries < 50; ++tries) {
      extractor->PRELOAD(time, true);
      TVideoItem item;
      const bool exact = extractor->GETITEM(item, 0, time);
      extractor->RELEASEITEM(item);
      if (exact) return true;
    }
    return false;
  }
  // The frame at phase ms into the transition from outgoing to incoming, read back top row
  // first; each slide at its own time: the outgoing one from its end, the incoming one from its
  // start, whatever their places in the show.
  std::vector<TFColorA> Paint(TTesFilter* transition, TTesSlide* outgoing, TTesSlide* incoming,
                              double phase) {
    double clock = incoming->SlideStart + phase;
    outgoing->SETTIME(outgoing->SlideEnd + phase, true);
    incoming->SETTIME(clock, true);
    if (outgoing == Slide(kVideoSlide) || incoming == Slide(kVideoSlide)) {
      EXPECT_TRUE(AwaitVideoFrame());
    }
    test::TClockSlide a(clock,
                        {incoming->SlideStart - 1000, incoming->SlideStart, 0, kLength,
                         incoming->SlideStart + kLength},
                        outgoing, nullptr);
    test::TClockSlide b(clock,
                        {incoming->SlideStart, incoming->SlideStart + 2000, kLength, 0,
                         incoming->SlideStart + 2000},
                        incoming, transition);
    std::vector<TComposedSlide*> slides{&a, &b};
    TRef<TRootItem> root(new TRootItem(true));
    EXPECT_TRUE(root->SETPARAMS(slides, nullptr));
    EXPECT_TRUE(root->TWOSLIDES());
    EXPECT_TRUE(Controller->PAINT(root.get()));
    return test::FramePixels(Drawer(), kWidth, kHeight);
  }
  // A frame of the slide alone, as after the transition.
  void PaintAlone(TTesSlide* slide) {
    double clock = slide->SlideStart + kLength + 100;
    slide->SETTIME(clock, true);
    test::TClockSlide a(
        clock, {slide->SlideStart, slide->SlideStart + 2000, 0, 0, slide->SlideStart + 2000}, slide,
        nullptr);
    std::vector<TComposedSlide*> slides{&a};
    TRef<TRootItem> root(new TRootItem(true));
    EXPECT_TRUE(root->SETPARAMS(slides, nullptr));
    EXPECT_TRUE(Controller->PAINT(root.get()));
  }
  static TRef<TTesFilter> Filter(const TKind& kind) {
    TRef<TTesEffect> effect(new TTesEffect(kind.Effect));
    effect->Flags = kind.Flags;
    effect->IntParams = kind.Ints;
    effect->FloatParams = kind.Floats;
    return TRef<TTesFilter>(new TTesFilter(effect.get(), kLength, 0.1));
  }

  test::TDisplayHooksScope Monitors{{{{0, 0, 1920, 1080}, 0, 60}}};
  test::TempFolder Folder;
  std::string Path = Folder.Path() + "/Show.app";
  std::unique_ptr<test::TLoaderSlides> Loaded;
  TTesDrawController* Controller = nullptr;
};

TEST_F(StillTransitions, JudgesTheSlidesThatStandStillThroughTheTransition) {
  struct Case {
    const char* Name;
    int32_t Slide;
    bool Still;
  };
  const Case cases[] = {
      {"a photo fitted on a colour", 0, true},
      {"a photo with a caption", 1, true},
      {"boxes and text on a gradient", 2, true},
      {"a photo moving during the transitions", 3, false},
      {"a photo moving only after the transition", 4, true},
      {"a video", kVideoSlide, false},
  };
  for (const Case& c : cases) {
    TTesSlide* slide = Slide(c.Slide);
    ASSERT_TRUE(slide) << c.Name;
    slide->SETTIME(slide->SlideStart, true);
    EXPECT_EQ(ITEMSTILLFOR(slide, kLength), c.Still) << c.Name;
  }
  // A blurred object stands still too: its pass draws the same picture into a kept one.
  ASSERT_EQ(Slide(2)->Items.size(), 3u);
  EXPECT_GT(Slide(2)->Items[1]->GETBLUR(), 0);
  // Once the later movement falls within the span, that slide moves too.
  TTesSlide* later = Slide(4);
  later->SETTIME(later->SlideStart, true);
  EXPECT_FALSE(ITEMSTILLFOR(later, kLength + 500));
  later->SETTIME(later->SlideStart + 500, true);
  EXPECT_FALSE(ITEMSTILLFOR(later, kLength));
  // The outgoing slide's objects go at the transition's end, which the frames reckon from a
  // phase rounded otherwise: a span that reaches past it by a rounding keeps the slide still.
  TTesSlide* outgoing = Slide(0);
  outgoing->SETTIME(outgoing->SlideEnd + 250, true);
  const double toEnd = outgoing->GETTIMES(koSlideEnd) - (outgoing->SlideEnd + 250);
  EXPECT_TRUE(ITEMSTILLFOR(outgoing, toEnd + 0.0005));
  // Nothing else vouches for itself.
  TRef<test::TCallbackItem> item(new test::TCallbackItem(nullptr));
  EXPECT_FALSE(ITEMSTILLFOR(item.get(), kLength));
  EXPECT_FALSE(ITEMSTILLFOR(nullptr, kLength));
}

TEST_F(StillTransitions, KeptPicturesShowWhatTheSlidesDrawnLiveShow) {
  ASSERT_TRUE(Drawer()->GETINITED());
  struct Pair {
    const char* Name;
    int32_t Outgoing, Incoming;
  };
  const Pair pairs[] = {
      {"photo on a colour to photo with a caption", 0, 1},
      {"boxes and text to photo on a colour", 2, 0},
      {"photo on a colour to a moving photo", 0, 3},
      {"a moving photo to boxes and text", 3, 2},
      {"boxes and text to a photo moving later", 2, 4},
      {"photo on a colour to a video", 0, kVideoSlide},
      {"a video to photo with a caption", kVideoSlide, 1},
  };
  const double phases[] = {1, 250, 480, 520, 760, 999};
  for (const TKind& kind : Kinds()) {
    for (const Pair& pair : pairs) {
      TTesSlide* outgoing = Slide(pair.Outgoing);
      TTesSlide* incoming = Slide(pair.Incoming);
      ASSERT_TRUE(outgoing && incoming) << pair.Name;
      const std::string name = std::string(kind.Name) + ", " + pair.Name;
      // The same transition drawn live, then keeping its still slides, phase by phase.
      Drawer()->StillTransitions = false;
      TRef<TTesFilter> liveTransition = Filter(kind);
      std::vector<std::vector<TFColorA>> live;
      for (double phase : phases) {
        live.push_back(Paint(liveTransition.get(), outgoing, incoming, phase));
        // Where the video slide is all but whole, the clip's frame of the time is there: frames
        // without it would agree and prove nothing.
        const bool whole =
            phase == (pair.Incoming == kVideoSlide ? phases[std::size(phases) - 1] : phases[0]);
        if ((pair.Incoming == kVideoSlide || pair.Outgoing == kVideoSlide) && whole) {
          EXPECT_GE(VideoShown(live.back(), VideoFrame()), 0.9) << name << " at phase " << phase;
        }
      }
      EXPECT_EQ(Drawer()->KEPTSTILLS(), 0) << name;
      Drawer()->StillTransitions = true;
      TRef<TTesFilter> keptTransition = Filter(kind);
      int32_t keptFrames = 0;
      for (size_t p = 0; p < std::size(phases); ++p) {
        const std::vector<TFColorA> kept =
            Paint(keptTransition.get(), outgoing, incoming, phases[p]);
        ASSERT_EQ(kept.size(), live[p].size()) << name;
        const int32_t keeping = Drawer()->KEPTSTILLS();
        keptFrames += keeping > 0;
        EXPECT_FALSE(Drawer()->KEEPS(Slide(kMovingPhoto))) << name << " keeps the moving photo";
        EXPECT_FALSE(Drawer()->KEEPS(Slide(kVideoSlide))) << name << " keeps the video";
        // Where every slide was drawn live the frames are the same frames.
        const int tolerance = keeping > 0 ? 2 : 0;
        size_t differing = 0, first = kept.size();
        for (size_t i = 0; i < kept.size(); ++i)
          if (!test::NearColour(kept[i], live[p][i], tolerance)) {
            if (!differing) first = i;
            ++differing;
          }
        EXPECT_EQ(differing, 0u) << name << " at phase " << phases[p] << ": first at "
                                 << first % kWidth << "," << first / kWidth << ", kept "
                                 << test::ColourText(kept[first < kept.size() ? first : 0])
                                 << " live "
                                 << test::ColourText(live[p][first < kept.size() ? first : 0]);
      }
      // Every kind draws a still slide through a kept picture, but for the push, whose outgoing
      // slide moves and is drawn live: into a moving slide it keeps nothing.
      if (kind.Effect != ekPush ||
          (pair.Incoming != kMovingPhoto && pair.Incoming != kVideoSlide)) {
        EXPECT_GT(keptFrames, 0) << name;
      }
      PaintAlone(incoming);
      EXPECT_EQ(Drawer()->KEPTSTILLS(), 0) << name << ": the pictures outlive the transition";
      // Their textures wait for the next pair's pictures, whose frames above are compared with
      // the slides drawn live: a reused texture must show nothing of its last picture.
    }
  }
}

TEST_F(StillTransitions, PicturesRenderedAheadServeTheTransitionsFrames) {
  ASSERT_TRUE(Drawer()->GETINITED());
  // The incoming slide stands at another time than its start (shown before, going back), where
  // its objects are not visible.
  TTesSlide* outgoing = Slide(0);
  TTesSlide* incoming = Slide(1);
  ASSERT_TRUE(outgoing && incoming);
  outgoing->SETTIME(outgoing->SlideEnd - 200, true);
  incoming->SETTIME(incoming->SlideStart - 500, true);
  const TKind dissolve = Kinds().front();
  TRef<TTesFilter> ahead = Filter(dissolve);
  Drawer()->PREPARESLIDECELLS(outgoing, incoming, ahead.get());
  EXPECT_EQ(Drawer()->KEPTSTILLS(), 2);
  const int64_t rendered = Drawer()->KEPTRENDERS();
  EXPECT_EQ(rendered, 2);
  std::vector<std::vector<TFColorA>> kept;
  for (double phase : {1.0, 500.0}) kept.push_back(Paint(ahead.get(), outgoing, incoming, phase));
  // Neither slide changed: the transition's frames drew nothing again.
  EXPECT_EQ(Drawer()->KEPTRENDERS(), rendered);
  Drawer()->StillTransitions = false;
  TRef<TTesFilter> liveTransition = Filter(dissolve);
  size_t p = 0;
  for (double phase : {1.0, 500.0}) {
    const std::vector<TFColorA> live = Paint(liveTransition.get(), outgoing, incoming, phase);
    ASSERT_EQ(live.size(), kept[p].size());
    size_t differing = 0;
    for (size_t i = 0; i < live.size(); ++i) differing += !test::NearColour(kept[p][i], live[i], 2);
    EXPECT_EQ(differing, 0u) << "at phase " << phase;
    ++p;
  }
}

TEST_F(StillTransitions, TheNextTransitionsPicturesTakeTheTexturesOfTheOneThatEnded) {
  ASSERT_TRUE(Drawer()->GETINITED());
  // Made anew each transition, the textures would be three at a time: the driver keeps a
  // deleted one until a later draw.
  const TKind dissolve = Kinds().front();
  TRef<TTesFilter> first = Filter(dissolve), second = Filter(dissolve);
  const int64_t made = Drawer()->STILLTEXTURESMADE();
  Paint(first.get(), Slide(0), Slide(1), 250);
  EXPECT_EQ(Drawer()->KEPTSTILLS(), 2);
  EXPECT_EQ(Drawer()->STILLTEXTURESMADE(), made + 2);
  PaintAlone(Slide(1));
  EXPECT_EQ(Drawer()->KEPTSTILLS(), 0);
  EXPECT_EQ(Drawer()->SPARESTILLS(), 2);
  // The outgoing slide was the incoming one: now a picture, before a cell; same kinds of
  // texture, as in every dissolve.
  Paint(second.get(), Slide(1), Slide(2), 250);
  EXPECT_EQ(Drawer()->KEPTSTILLS(), 2);
  EXPECT_EQ(Drawer()->SPARESTILLS(), 0);
  EXPECT_EQ(Drawer()->STILLTEXTURESMADE(), made + 2) << "new textures beside the spares";
}

}  // namespace
}  // namespace sp
