// A show packed in the test whose slide holds a video object over the lossless clip of the run,
// loaded as the engine's slide producer loads it and drawn through the real drawer on Mesa's
// renderer: the pictures on screen are the reference decode's frames, and played on, they keep
// up with the show clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ContainerWriter.h"
#include "DrawerFixtures.h"
#include "ShowFixtures.h"
#include "SlideFixtures.h"
#include "SpyRenderer.h"
#include "TempFolder.h"
#include "VideoClips.h"
#include "base/threads/mvMonitors.h"
#include "imaging/colour/mvColorProfile.h"
#include "media/video/FFMpegDll.h"
#include "media/video/TesVideoObject.h"
#include "media/video/mvVideoSource.h"
#include "presentation/show/mvTesLoader2.h"
#include "render/egl/oglmacContext.h"
#include "render/gl/oglWrapper.h"
#include "render/screen/Dev3DApp2.h"

namespace sp {
namespace {

using test::KeyAt;
using test::Lines;
using test::ObjectBlock;
using test::SlideSection;
using test::VideoClips;

// The view is the clip's size, so one slide unit is one frame pixel.
constexpr int32_t kWidth = VideoClips::kWidth;
constexpr int32_t kHeight = VideoClips::kHeight;
constexpr TFColorA kBlack{0, 0, 0, 255};
// The colour tables' interpolation and rounding: no channel of a drawn frame lies further from
// its reference.
constexpr int32_t kTolerance = 8;

// A 4:2:0 frame as the drawer shows it, packed R, G, B: the texture filter reads chroma between
// its half-size samples (edges repeated), and the conversion is the reference's. The reference
// gives a pixel the chroma of its 2 x 2 block, so the frame goes through it at twice the size,
// where every pixel has a block of its own.
std::vector<uint8_t> ShownRgb(const std::vector<uint8_t>& planar) {
  constexpr int32_t w = kWidth, h = kHeight, cw = w / 2, ch = h / 2;
  if (planar.size() < size_t(w * h + 2 * cw * ch)) return {};
  const uint8_t* luma = planar.data();
  const uint8_t* chroma[2] = {luma + w * h, luma + w * h + cw * ch};
  std::vector<uint8_t> twice(size_t(4 * w * h + 2 * w * h));
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      for (int32_t dy = 0; dy < 2; ++dy)
        for (int32_t dx = 0; dx < 2; ++dx)
          twice[size_t((2 * y + dy) * 2 * w + 2 * x + dx)] = luma[y * w + x];
      // Pixel centre x + 0.5 falls at (x + 0.5) / 2 of the chroma plane, between two samples.
      const double fx = (x + 0.5) / 2 - 0.5, fy = (y + 0.5) / 2 - 0.5;
      const int32_t x0 = int32_t(std::floor(fx)), y0 = int32_t(std::floor(fy));
      const double ax = fx - x0, ay = fy - y0;
      for (int32_t plane = 0; plane < 2; ++plane) {
        auto at = [&](int32_t cx, int32_t cy) {
          return double(chroma[plane][std::clamp(cy, 0, ch - 1) * cw + std::clamp(cx, 0, cw - 1)]);
        };
        const double value = (at(x0, y0) * (1 - ax) + at(x0 + 1, y0) * ax) * (1 - ay) +
                             (at(x0, y0 + 1) * (1 - ax) + at(x0 + 1, y0 + 1) * ax) * ay;
        twice[size_t(4 * w * h + plane * w * h + y * w + x)] = uint8_t(std::lround(value));
      }
    }
  const std::vector<uint8_t> rgb = VideoClips::RgbOfPlanar(twice, 2 * w, 2 * h);
  std::vector<uint8_t> shown;
  shown.reserve(size_t(w * h * 3));
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const auto at = rgb.begin() + (ptrdiff_t(2 * y) * 2 * w + 2 * x) * 3;
      shown.insert(shown.end(), at, at + 3);
    }
  return shown;
}

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// One slide of 5 s designed at the clip's size, holding the video with the keys; its key frame
// has the lines.
std::string Project(std::initializer_list<std::string_view> keys,
                    std::initializer_list<std::string_view> key = {}) {
  return Lines({"[Main]", "TesVersion=7.2", "[Times]", "opt_slidescount=1", "opt_synchpos1=5000"}) +
         SlideSection(1, "", ObjectBlock("Video", "video", keys, KeyAt(0, key)));
}

// How far a drawn picture lies from a reference frame (packed R, G, B).
struct TDistance {
  double Mean = 0;
  int32_t Worst = 0;
  // Channels more than the tolerance away.
  int32_t Off = 0;
};

TDistance Distance(const std::vector<TFColorA>& drawn, const std::vector<uint8_t>& rgb,
                   int32_t tolerance) {
  TDistance d;
  if (rgb.size() != drawn.size() * 3) {
    d.Mean = 255;
    d.Worst = 255;
    d.Off = int32_t(drawn.size() * 3) + 1;
    return d;
  }
  int64_t sum = 0;
  for (size_t i = 0; i < drawn.size(); ++i) {
    const int32_t channels[3] = {drawn[i].R, drawn[i].G, drawn[i].B};
    for (int32_t c = 0; c < 3; ++c) {
      const int32_t e = std::abs(channels[c] - rgb[i * 3 + size_t(c)]);
      sum += e;
      d.Worst = std::max(d.Worst, e);
      if (e > tolerance) ++d.Off;
    }
  }
  d.Mean = double(sum) / double(drawn.size() * 3);
  return d;
}

// The frame source the wrapper opens, watched: it knows which frame each picture holds, so that a
// test can wait until the frame the decoder was asked for ahead is there without asking for it.
class TWatchedSource : public TFrameSource {
 public:
  explicit TWatchedSource(TFrameSource* inner) : Inner(inner) { Params = inner->Params; }

  bool GETFRAME(int32_t index, TYUVImage* image) override {
    {
      std::unique_lock hold(Lock);
      Held[image] = -1;
      Changed.wait(hold, [] { return !Closed; });
    }
    const bool decoded = Inner->GETFRAME(index, image);
    {
      std::lock_guard hold(Lock);
      Held[image] = decoded ? index : -1;
      ++Decodes;
    }
    Changed.notify_all();
    return decoded;
  }
  bool GETFRAME24(int32_t index, TSysBitmap* bitmap) override {
    return Inner->GETFRAME24(index, bitmap);
  }

  // Waits until a picture holds the frame; false after the time.
  bool WaitHeld(int32_t index, std::chrono::milliseconds time) {
    std::unique_lock hold(Lock);
    return Changed.wait_for(hold, time, [&] {
      return std::any_of(Held.begin(), Held.end(), [&](auto& p) { return p.second == index; });
    });
  }
  int32_t DecodeCount() {
    std::lock_guard hold(Lock);
    return Decodes;
  }
  // While closed, every watched source's decodes wait.
  static void SetClosed(bool closed) {
    {
      std::lock_guard hold(Lock);
      Closed = closed;
    }
    Changed.notify_all();
  }

 private:
  TRef<TFrameSource> Inner;
  // Guard the gate and every source's records.
  static inline std::mutex Lock;
  static inline std::condition_variable Changed;
  static inline bool Closed = false;
  // The frame each picture holds, -1 while it is written.
  std::map<TYUVImage*, int32_t> Held;
  int32_t Decodes = 0;
};

TOpenVideoFunc OpenUnwatched = nullptr;

TFrameSource* OpenWatched(TStream* stream, bool ownsStream, const std::u16string& fileName) {
  TFrameSource* inner = OpenUnwatched ? OpenUnwatched(stream, ownsStream, fileName) : nullptr;
  return inner ? new TWatchedSource(inner) : nullptr;
}

class VideoObjectGl : public ::testing::Test {
 protected:
  VideoObjectGl() {
    FFMpegDll::DEFMPEGDLLPATH = u"" SP_VIDEO_WRAPPER_PATH;
    References.resize(VideoClips::kFrames);
    OpenUnwatched = OPENVIDEOFUNC;
    OPENVIDEOFUNC = OpenWatched;
  }
  ~VideoObjectGl() override {
    TWatchedSource::SetClosed(false);
    if (Slide) Slide->UNLOAD(Drawer.get());
    Slide.Reset();
    Stage.reset();
    Show.Reset();
    // The extractor's activity ends on its own after the wrapper let it go.
    WAITACTIVITIES(10000);
    OPENVIDEOFUNC = OpenUnwatched;
    FFMpegDll::DEFMPEGDLLPATH = SavedWrapperPath;
    SETPATHMODIFIERSLIST(SavedModifiers);
    DISABLECOLORMANAGEMENT = false;
    SETDEFCOLORPROFILE(nullptr, false);
  }

  // Packs the show with a clip of the run (the video's keys and its key frame's lines), opens it
  // and makes its slide as the producer does, preloaded as the engine preloads it.
  TTesVideo* Load(std::initializer_list<std::string_view> keys,
                  std::initializer_list<std::string_view> key = {},
                  const std::string& clip = "clip.mkv") {
    if (Slide) Slide->UNLOAD(Drawer.get());
    Slide.Reset();
    test::ContainerWriter writer;
    writer.Add("Project.tes", Project(keys, key))
        .Add(clip, FileBytes(VideoClips::Get().Path(clip)));
    writer.WriteFile(Path);
    std::u16string error;
    Show = TRef<TTesShowLocator>(GETEXESHOW(test::U16(Path), error));
    if (!Show || !Show->GETSOURCE()) return nullptr;
    Stage = std::make_unique<test::TSlideStage>(Show->Accessor, TSize{kWidth, kHeight});
    Slide = Stage->Produce(Show->Ini, 0, 0, 0, {float(kWidth), float(kHeight)});
    Slide->PRELOAD(Drawer.get());
    Slide->PRELOADEX(Drawer.get(), 0);
    return Slide->Items.empty() ? nullptr : dynamic_cast<TTesVideo*>(Slide->Items[0]);
  }

  // The engine shows a slide once its preload is done: the frame the preload asked for is decoded
  // (the slowest, as it opens the decoder) before the first draw.
  bool Preloaded(TTesVideo* video) {
    auto* source = dynamic_cast<TWatchedSource*>(video->Wrapper->GetSource());
    TTesVideoExtractor* extractor = video->Wrapper->GetExtractor();
    return source && extractor &&
           source->WaitHeld(extractor->TIME2FRAMEINDEX(video->LOCALTIME2EXTRACTORTIME(0)),
                            std::chrono::seconds(10)) &&
           Settled(extractor);
  }

  // The watch sees a picture filled a moment before the decoder hands it back: waits until both
  // pictures are in the cache again, where a played draw looks, none being lent.
  static bool Settled(TTesVideoExtractor* extractor) {
    for (int32_t i = 0; i < 1000 && extractor->CACHECOUNT() < 2; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return extractor->CACHECOUNT() == 2;
  }

  // Asks the decoder for the frame and waits until it is there.
  bool Decoded(TTesVideo* video, int32_t frame) {
    auto* source = dynamic_cast<TWatchedSource*>(video->Wrapper->GetSource());
    TTesVideoExtractor* extractor = video->Wrapper->GetExtractor();
    if (!source || !extractor) return false;
    extractor->PRELOAD(frame * 1000.0 / VideoClips::kRate, false);
    return source->WaitHeld(frame, std::chrono::seconds(10));
  }

  // The slide drawn at slide time t. Snapshot frames wait for the exact video frame; played
  // frames take what the decoder has, as the engine's do.
  std::vector<TFColorA> DrawAt(double t, bool snapshot) {
    Slide->SETTIME(Slide->SlideStart + t, true);
    TRef<TSnapshotSwitch> item(new TSnapshotSwitch(Slide.get(), snapshot));
    EXPECT_TRUE(Drawer->DRAWITEM(item.get()));
    return Drawer.Pixels();
  }

  // Frame i of the clip as the drawer shows it; empty outside the clip.
  const std::vector<uint8_t>& Reference(int32_t i) {
    static const std::vector<uint8_t> none;
    if (i < 0 || i >= VideoClips::kFrames) return none;
    std::vector<uint8_t>& made = References[size_t(i)];
    if (made.empty()) made = ShownRgb(VideoClips::Get().Frame(i));
    return made;
  }

  // The reference frame among [from, to] with the fewest channels off, then the nearest on
  // average.
  int32_t NearestFrame(const std::vector<TFColorA>& drawn, int32_t from, int32_t to) {
    int32_t best = -1;
    TDistance bestDistance;
    for (int32_t i = std::max(from, 0); i <= std::min(to, VideoClips::kFrames - 1); ++i) {
      const TDistance d = Distance(drawn, Reference(i), kTolerance);
      if (best < 0 || d.Off < bestDistance.Off ||
          (d.Off == bestDistance.Off && d.Mean < bestDistance.Mean)) {
        bestDistance = d;
        best = i;
      }
    }
    return best;
  }

  // Draws the slide; the drawer keeps its frames for reading, only the object is told whether
  // it draws a snapshot or a played frame.
  class TSnapshotSwitch : public TDrawItem {
   public:
    TSnapshotSwitch(TDrawItem* item, bool snapshot) : Item(item), Snapshot(snapshot) {}
    void DRAWTO(TDeviceDrawer* drawer) override {
      drawer->CLEAR(kBlack, true);
      drawer->SnapshotMode = Snapshot;
      Item->DRAWTO(drawer);
      drawer->SnapshotMode = true;
    }
    void PERFORMENDDRAW(TDeviceDrawer* drawer) override { Item->PERFORMENDDRAW(drawer); }

   private:
    TDrawItem* Item;
    bool Snapshot;
  };

  test::TDisplayHooksScope Monitors{{{{0, 0, 1920, 1080}, 0, 60}}};
  TPathModifiersList SavedModifiers = GETPATHMODIFIERSLIST();
  std::u16string SavedWrapperPath = FFMpegDll::DEFMPEGDLLPATH;
  test::TempFolder Folder;
  std::string Path = Folder.Path() + "/Show.app";
  // Made when first compared with.
  std::vector<std::vector<uint8_t>> References;
  test::THeadlessDrawer Drawer{kWidth, kHeight};
  TRef<TTesShowLocator> Show;
  std::unique_ptr<test::TSlideStage> Stage;
  TRef<TTesSlide> Slide;
};

::testing::AssertionResult ShowsFrame(const std::vector<TFColorA>& drawn,
                                      const std::vector<uint8_t>& rgb) {
  const TDistance d = Distance(drawn, rgb, kTolerance);
  if (d.Off == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << d.Off << " channels off by more than " << kTolerance
                                       << ", by " << d.Worst << " at worst (mean " << d.Mean << ")";
}

TEST_F(VideoObjectGl, FramesDrawnAtChosenTimesAreTheReferenceFrames) {
  ASSERT_TRUE(VideoClips::Get().Made());
  ASSERT_TRUE(Drawer->GETINITED());
  struct TCase {
    const char* What;
    std::initializer_list<std::string_view> Keys;
    // Slide times and the frames shown then, in the order drawn.
    std::vector<std::pair<double, int32_t>> Times;
  };
  const TCase cases[] = {
      {"played from its start",
       {"FileName=clip.mkv", "Duration=2000"},
       {{0, 0}, {480, 12}, {1000, 25}, {1960, 49}, {3000, 49}, {400, 10}}},
      // Video time 400 + 2 (t - 200) from slide time 200 until 1000 ms of video are played.
      {"from 400 ms in at double speed",
       {"FileName=clip.mkv", "StartVideoTime=400", "StartTESTime=200", "FPSMultiplier=2",
        "Duration=1000"},
       {{0, 10}, {400, 20}, {600, 30}, {2000, 35}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TTesVideo* video = Load(c.Keys);
    ASSERT_NE(video, nullptr);
    ASSERT_TRUE(Preloaded(video));
    for (auto [t, frame] : c.Times) {
      SCOPED_TRACE(t);
      // Decoding keeps up: the frame is there when the snapshot asks for it.
      ASSERT_TRUE(Decoded(video, frame));
      const std::vector<TFColorA> drawn = DrawAt(t, true);
      EXPECT_TRUE(ShowsFrame(drawn, Reference(frame)));
      // Its neighbours are not as near: the frames are told apart.
      EXPECT_EQ(NearestFrame(drawn, frame - 2, frame + 2), frame);
    }
  }
}

TEST_F(VideoObjectGl, ACroppedVideoShowsItsPartOfTheFrameInPlace) {
  ASSERT_TRUE(VideoClips::Get().Made());
  ASSERT_TRUE(Drawer->GETINITED());
  // A quarter off every side: the middle of the frame, drawn at the middle of the view.
  TTesVideo* video = Load({"FileName=clip.mkv", "Duration=2000", "EnableCrop=1",
                           "CropRect=25,25,25,25", "AntialiasedBorder=0"},
                          {"ScaleX=50", "ScaleY=50"});
  ASSERT_NE(video, nullptr);
  ASSERT_TRUE(Preloaded(video));
  ASSERT_TRUE(test::Same(video->PictureRect, {80, 60, 240, 180}));
  ASSERT_TRUE(Decoded(video, 25));
  const std::vector<TFColorA> drawn = DrawAt(1000, true);
  const std::vector<uint8_t>& frame = Reference(25);
  std::vector<TFColorA> inside;
  std::vector<uint8_t> expected;
  int32_t outside = 0;
  for (int32_t y = 0; y < kHeight; ++y)
    for (int32_t x = 0; x < kWidth; ++x) {
      const size_t i = size_t(y) * kWidth + x;
      if (x >= 80 && x < 240 && y >= 60 && y < 180) {
        inside.push_back(drawn[i]);
        expected.insert(expected.end(), frame.begin() + ptrdiff_t(i * 3),
                        frame.begin() + ptrdiff_t(i * 3 + 3));
      } else if (drawn[i].R != 0 || drawn[i].G != 0 || drawn[i].B != 0) {
        ++outside;
      }
    }
  EXPECT_TRUE(ShowsFrame(inside, expected));
  EXPECT_EQ(outside, 0);
}

TEST_F(VideoObjectGl, FramesWithAlphaAreDrawnOverWhatLiesBelow) {
  ASSERT_TRUE(VideoClips::Get().Made());
  ASSERT_TRUE(Drawer->GETINITED());
  TTesVideo* video = Load({"FileName=alpha.mkv", "Duration=400"}, {}, "alpha.mkv");
  ASSERT_NE(video, nullptr);
  ASSERT_TRUE(Preloaded(video));
  ASSERT_TRUE(video->Wrapper->GetSource()->Params.RGBA);
  // B, G, R, A pictures of ten frames, alpha rising from left to right.
  const std::vector<uint8_t> pictures = VideoClips::Get().Reference("alpha.mkv.bgra");
  const size_t pixels = size_t(kWidth) * kHeight;
  ASSERT_EQ(pictures.size(), 10 * pixels * 4);
  for (int32_t frame : {0, 5, 9}) {
    SCOPED_TRACE(frame);
    ASSERT_TRUE(Decoded(video, frame));
    const std::vector<TFColorA> drawn = DrawAt(frame * 40, true);
    // Over the black below: each colour times its alpha.
    std::vector<uint8_t> expected;
    for (size_t i = 0; i < pixels; ++i) {
      const uint8_t* p = pictures.data() + (size_t(frame) * pixels + i) * 4;
      for (int32_t c : {2, 1, 0}) expected.push_back(uint8_t(std::lround(p[c] * p[3] / 255.0)));
    }
    EXPECT_TRUE(ShowsFrame(drawn, expected));
  }
}

TEST_F(VideoObjectGl, NothingIsDrawnUntilTheFirstFrameIsDecoded) {
  ASSERT_TRUE(VideoClips::Get().Made());
  ASSERT_TRUE(Drawer->GETINITED());
  // A decoder slower than the draw's bounded wait.
  TWatchedSource::SetClosed(true);
  TTesVideo* video = Load({"FileName=clip.mkv", "Duration=2000"});
  ASSERT_NE(video, nullptr);
  for (bool snapshot : {false, true}) {
    SCOPED_TRACE(snapshot);
    const std::vector<TFColorA> drawn = DrawAt(0, snapshot);
    // Not a picture that holds no frame: nothing, and the object wants to be drawn again.
    EXPECT_TRUE(std::all_of(drawn.begin(), drawn.end(),
                            [](TFColorA c) { return c.R == 0 && c.G == 0 && c.B == 0; }));
    EXPECT_TRUE(video->GETMODIFIED());
    EXPECT_EQ(video->Wrapper->Holders, 0);
  }
  TWatchedSource::SetClosed(false);
  ASSERT_TRUE(Preloaded(video));
  EXPECT_TRUE(ShowsFrame(DrawAt(0, false), Reference(0)));
}

TEST_F(VideoObjectGl, ADrawThatFoundNoFrameHasItsOwnFrameDecodedOnceTheDecoderIsFree) {
  ASSERT_TRUE(VideoClips::Get().Made());
  ASSERT_TRUE(Drawer->GETINITED());
  // The decoder is held on the preload's frame 0 (or on whatever it took first) while the show
  // plays on to 1 s: the draw's bounded wait gives up, and it also asks for frame 26 ahead.
  TWatchedSource::SetClosed(true);
  TTesVideo* video = Load({"FileName=clip.mkv", "Duration=2000"});
  ASSERT_NE(video, nullptr);
  auto* source = dynamic_cast<TWatchedSource*>(video->Wrapper->GetSource());
  ASSERT_NE(source, nullptr);
  DrawAt(1000, false);
  EXPECT_TRUE(video->GETMODIFIED());
  TWatchedSource::SetClosed(false);
  // Frame 25 is the one the slide waits for; the one after it is of no use before its time.
  ASSERT_TRUE(source->WaitHeld(25, std::chrono::seconds(10)));
  ASSERT_TRUE(Settled(video->Wrapper->GetExtractor()));
  EXPECT_TRUE(ShowsFrame(DrawAt(1000, false), Reference(25)));
}

TEST_F(VideoObjectGl, PlayedOnNoFrameIsMoreThanOneBehindTheShowClock) {
  ASSERT_TRUE(VideoClips::Get().Made());
  ASSERT_TRUE(Drawer->GETINITED());
  TTesVideo* video = Load({"FileName=clip.mkv", "Duration=2000"});
  ASSERT_NE(video, nullptr);
  ASSERT_TRUE(Preloaded(video));
  auto* source = dynamic_cast<TWatchedSource*>(video->Wrapper->GetSource());
  ASSERT_NE(source, nullptr);
  TTesVideoExtractor* extractor = video->Wrapper->GetExtractor();
  ASSERT_NE(extractor, nullptr);
  // The engine's display rate, the rate at which the object asks for frames ahead.
  const double step = 1000.0 / video->DisplayRate;
  for (int32_t n = 0; n * step <= 1000; ++n) {
    const double t = n * step;
    SCOPED_TRACE(t);
    const std::vector<TFColorA> drawn = DrawAt(t, false);
    const int32_t due = extractor->TIME2FRAMEINDEX(t);
    const int32_t shown = NearestFrame(drawn, due - 2, due + 1);
    EXPECT_TRUE(ShowsFrame(drawn, Reference(shown)));
    EXPECT_GE(shown, due - 1);
    EXPECT_LE(shown, due);
    // Decoding keeps up: the frame the draw asked for ahead is decoded before the next draw. The
    // test only watches the decoder; it asks for nothing.
    int32_t ahead = extractor->TIME2FRAMEINDEX(t + step);
    if (ahead == due) ++ahead;
    if (ahead < VideoClips::kFrames) {
      EXPECT_TRUE(source->WaitHeld(ahead, std::chrono::seconds(5))) << ahead;
    }
  }
  // Frames are decoded once each as they fall due, not again for every draw.
  EXPECT_LE(source->DecodeCount(), extractor->TIME2FRAMEINDEX(1000) + 3);
}

// A repeating show loads its video slide anew in every pass, on one slide host: each pass's
// decoder uploads its frames on a thread of its own, and when the slide goes, that thread has
// ended and given back its GL context.
TEST_F(VideoObjectGl, EveryPassOfARepeatingShowLeavesNoDecoderOrContextBehind) {
  ASSERT_TRUE(VideoClips::Get().Made());
  ASSERT_TRUE(Drawer->GETINITED());
  ASSERT_NE(Load({"FileName=clip.mkv", "Duration=2000"}), nullptr);
  Slide->UNLOAD(Drawer.get());
  Slide.Reset();
  T3DScreen* screen = Drawer->SCREEN();
  auto* renderer = screen ? dynamic_cast<TOpenGLRenderer*>(screen->RENDERER()) : nullptr;
  auto* context = renderer ? dynamic_cast<TCarbonGLContext*>(renderer->GETCONTEXT()) : nullptr;
  ASSERT_NE(context, nullptr);
  const int32_t activities = ACTIVITIES();
  const int32_t contexts = context->ENTRYCOUNT();
  for (int32_t pass = 1; pass <= 12; ++pass) {
    SCOPED_TRACE(pass);
    Slide = Stage->Produce(Show->Ini, 0, 0, 0, {float(kWidth), float(kHeight)}, pass);
    Slide->PRELOAD(Drawer.get());
    Slide->PRELOADEX(Drawer.get(), 0);
    auto* video = Slide->Items.empty() ? nullptr : dynamic_cast<TTesVideo*>(Slide->Items[0]);
    ASSERT_NE(video, nullptr);
    EXPECT_TRUE(video->Wrapper->Identifier.starts_with(INTTOSTR(pass) + u":"));
    ASSERT_TRUE(Preloaded(video));
    EXPECT_TRUE(ShowsFrame(DrawAt(0, false), Reference(0)));
    ASSERT_TRUE(Decoded(video, 5));
    EXPECT_EQ(ACTIVITIES(), activities + 1);
    Slide->UNLOAD(Drawer.get());
    Slide.Reset();
    EXPECT_EQ(ACTIVITIES(), activities);
    EXPECT_EQ(context->ENTRYCOUNT(), contexts);
  }
}

}  // namespace
}  // namespace sp
