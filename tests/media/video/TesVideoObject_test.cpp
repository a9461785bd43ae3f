// Video objects on slides made in the test, over GIF clips and clips of the run, drawn through a
// recording drawer whose frame images are CPU planes.
#include "media/video/TesVideoObject.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "FakeYUVImage.h"
#include "GifWriter.h"
#include "ImageCacheFixtures.h"
#include "RecordingDrawer.h"
#include "SlideFixtures.h"
#include "TempFolder.h"
#include "VideoClips.h"
#include "base/text/mvUTF8.h"
#include "base/threads/mvMonitors.h"
#include "media/video/FFMpegDll.h"
#include "media/video/GifVideoSource.h"

namespace sp {
namespace {

using test::KeyAt;
using test::Lines;
using test::ObjectBlock;
using test::SlideSection;
using test::TDrawCallKind;

const std::vector<TFColorA> kColours = {FCOLORA(200, 0, 0, 255), FCOLORA(0, 200, 0, 255),
                                        FCOLORA(0, 0, 200, 255), FCOLORA(200, 200, 0, 255)};

// 20 images of 100 ms, each of one colour (image i has colour i mod 4), played once: 2000 ms.
std::string TwentyFrames(uint16_t width = 40, uint16_t height = 30) {
  test::TGifSpec spec;
  spec.Width = width;
  spec.Height = height;
  spec.GlobalPalette = kColours;
  spec.LoopCount = 1;
  for (int32_t i = 0; i < 20; ++i) {
    test::TGifFrameSpec f;
    f.Width = width;
    f.Height = height;
    f.Indices.assign(size_t(width) * height, uint8_t(i % 4));
    f.GraphicControl = true;
    f.Delay = 10;
    spec.Frames.push_back(f);
  }
  return test::WriteGif(spec);
}

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Three slides of 10 s.
// "opt_synchpos" n is where slide n (counted from 0) starts.
const std::string kTimes = Lines({"[Times]", "opt_slidescount=3", "opt_synchpos1=10000",
                                  "opt_synchpos2=20000", "opt_synchpos3=30000"});

class VideoObjectTest : public ::testing::Test {
 protected:
  VideoObjectTest() {
    Source->Files = {{u"clip.gif", TwentyFrames()}, {u"broken.mkv", "this is no video"}};
    Stage.Host->OnGetProjSect = [this](const std::u16string& name) -> TIniList* {
      return Doc ? Doc->FINDSECTION(name) : nullptr;
    };
    Drawer->YUVMaker = [](int32_t w, int32_t h, bool rgb) -> TYUVImage* {
      return new test::TFakeYUVImage(w, h, rgb);
    };
    SavedPath = FFMpegDll::DEFMPEGDLLPATH;
    FFMpegDll::DEFMPEGDLLPATH = u"" SP_VIDEO_WRAPPER_PATH;
  }
  ~VideoObjectTest() override {
    Slides.clear();
    Docs.clear();
    FFMpegDll::DEFMPEGDLLPATH = SavedPath;
  }

  // Slide index of the project in a pass of the show, at slide time 0.
  TTesSlide* Produce(int32_t index, int32_t pass = 0) {
    TIniSection* section = Doc->FINDSECTION(u"Slide" + INTTOSTR(index + 1));
    TRef<TTesSlide> slide(TTesObject::CREATE<TTesSlide>(Stage.Host.get(), pass, nullptr));
    slide->SETSIZE({800, 600});
    slide->OriginPoint = {400, 300};
    slide->LOADNEW(Doc->FINDSECTION(u"Main"), section, Doc->FINDSECTION(u"Times"), false, index, 0,
                   0, false);
    slide->SETTIME(slide->SlideStart, true);
    Slides.push_back(slide);
    // Objects read their keys from the document as long as they live.
    Docs.push_back(Doc);
    return slide.get();
  }

  // A one-slide show holding one video object with the keys.
  TTesVideo* LoadVideo(std::initializer_list<std::string_view> keys, const std::string& more = "") {
    Doc = test::ProjectOf(kTimes + more + SlideSection(1, "", ObjectBlock("Video", "v", keys)));
    TTesSlide* slide = Produce(0);
    return slide->Items.empty() ? nullptr : dynamic_cast<TTesVideo*>(slide->Items[0]);
  }

  std::vector<test::TDrawCall> DrawAt(TTesSlide* slide, double t) {
    slide->SETTIME(slide->SlideStart + t, true);
    Drawer->Calls.clear();
    Drawer->DRAWITEM(slide);
    return Drawer->Find(TDrawCallKind::Video);
  }

  TRef<test::TMemoryFileSource> Source{new test::TMemoryFileSource};
  TRef<TFileAccessor> Accessor{new TFileAccessor(Source.get())};
  test::TSlideStage Stage{Accessor.get()};
  TRef<TIniFile> Doc;
  TRef<test::TRecordingDrawer> Drawer{new test::TRecordingDrawer};
  std::vector<TRef<TTesSlide>> Slides;
  std::vector<TRef<TIniFile>> Docs;
  std::u16string SavedPath;
};

TEST_F(VideoObjectTest, KeysAreReadAndDurationAndStartAreClampedToTheSource) {
  struct Case {
    const char* What;
    std::vector<std::string_view> Keys;
    double Duration, Start;
  };
  const Case cases[] = {
      {"inside", {"Duration=1500", "StartVideoTime=800"}, 1500, 800},
      {"past the end", {"Duration=5000", "StartVideoTime=2500"}, 2000, 0},
      {"negative", {"Duration=-1", "StartVideoTime=-5"}, 2000, 0},
      {"absent", {}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    std::vector<std::string_view> keys = {"FileName=clip.gif"};
    keys.insert(keys.end(), c.Keys.begin(), c.Keys.end());
    Doc = test::ProjectOf(kTimes + SlideSection(1, "", [&] {
                            std::string body = "GUID=v\r\n";
                            for (std::string_view k : keys) body.append(k).append("\r\n");
                            return test::Block("Video", body + KeyAt(0), "v");
                          }()));
    TTesSlide* slide = Produce(0);
    auto* video = dynamic_cast<TTesVideo*>(slide->Items.at(0));
    ASSERT_NE(video, nullptr);
    EXPECT_DOUBLE_EQ(video->SourceDuration, 2000);
    EXPECT_DOUBLE_EQ(video->GETDURATION(), c.Duration);
    EXPECT_DOUBLE_EQ(video->GETSTARTVIDEOTIME(), c.Start);
  }

  TTesVideo* video =
      LoadVideo({"FileName=clip.gif", "Mute=1", "FPSMultiplier=2.5", "StartTESTime=300",
                 "DeinterlaceType=bobodd", "ChromaEnable=1", "Chromakey=0.5,0.25,0.125",
                 "ChromaDelta=0.2", "ImageIndex=3", "WaitForConvert=1", "AntialiasedBorder=0"});
  ASSERT_NE(video, nullptr);
  EXPECT_TRUE(video->Mute);
  EXPECT_DOUBLE_EQ(video->GETFPSMULTIPLIER(), 2.5);
  EXPECT_DOUBLE_EQ(video->GETSTARTTESTIME(), 300);
  EXPECT_EQ(video->DeinterlaceType, dtBobOdd);
  EXPECT_TRUE(video->ChromaKey.Enabled);
  EXPECT_FLOAT_EQ(video->ChromaKey.KeyColor[1], 0.25f);
  EXPECT_FLOAT_EQ(video->ChromaKey.Tolerance, 0.2f);
  EXPECT_EQ(video->ImageIndex, 3);
  EXPECT_TRUE(video->WaitForConvert);
  EXPECT_FALSE(video->AntialiasedBorder);
  EXPECT_EQ(LoadVideo({"FileName=clip.gif", "DeinterlaceType=Sideways"})->DeinterlaceType, dtAuto);
}

TEST_F(VideoObjectTest, SizeCropBorderAndPixelAspect) {
  TTesVideo* plain = LoadVideo({"FileName=clip.gif"});
  EXPECT_TRUE(test::Same(plain->OrigSize, {40, 30}));
  EXPECT_EQ(plain->GETORIGSIZE().cx, 40);
  EXPECT_DOUBLE_EQ(plain->PixelAspect, 1);

  TTesVideo* framed = LoadVideo({"FileName=clip.gif", "EnableBorder=1", "BorderWidth=10",
                                 "EnableCrop=1", "CropRect=25,0,25,10"});
  // Crop: half the width and a tenth of the height off; the border is a tenth of the height.
  EXPECT_TRUE(test::Same(framed->PictureRect, {10, 0, 30, 27}));
  EXPECT_TRUE(test::Same(framed->BorderOffset, {3, 3}));
  EXPECT_TRUE(test::Same(framed->OrigSize, {26, 33}));

  Source->Files[u"wide.mpg"] = FileBytes(test::VideoClips::Get().Path("mpeg2.mpg"));
  TTesVideo* wide = LoadVideo({"FileName=wide.mpg"});
  ASSERT_NE(wide->Wrapper->GetSource(), nullptr);
  EXPECT_EQ(wide->Wrapper->GetSource()->Params.AspectKind, 2);
  EXPECT_NEAR(wide->PixelAspect, 16.0 / 9 * 240 / 320, 1e-9);
  EXPECT_NEAR(wide->OrigSize.Width, 320 * wide->PixelAspect, 1e-3);
  EXPECT_FLOAT_EQ(wide->OrigSize.Height, 240);
}

TEST_F(VideoObjectTest, SlideTimeMapsToVideoTime) {
  struct Case {
    const char* What;
    std::vector<std::string_view> Keys;
    double Appear, T, Want;
  };
  const Case cases[] = {
      {"speed 2 from 1000",
       {"FPSMultiplier=2", "StartTESTime=1000", "Duration=2000"},
       0,
       1500,
       1000},
      {"before the start the first frame",
       {"StartTESTime=1000", "StartVideoTime=300", "Duration=1000"},
       0,
       999,
       300},
      {"with a start in the video",
       {"StartTESTime=1000", "StartVideoTime=300", "Duration=1000"},
       0,
       1400,
       700},
      {"past the duration the last frame", {"StartVideoTime=300", "Duration=1000"}, 0, 9000, 1300},
      {"before the appearance delay", {"StartVideoTime=200", "Duration=1500"}, 700, 600, 200},
      {"after it", {"StartVideoTime=200", "Duration=1500"}, 700, 800, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    std::vector<std::string_view> keys = {"FileName=clip.gif"};
    keys.insert(keys.end(), c.Keys.begin(), c.Keys.end());
    Doc = test::ProjectOf(kTimes + SlideSection(1, "", [&] {
                            std::string body = "GUID=v\r\n";
                            for (std::string_view k : keys) body.append(k).append("\r\n");
                            return test::Block("Video", body + KeyAt(0), "v");
                          }()));
    auto* video = dynamic_cast<TTesVideo*>(Produce(0)->Items.at(0));
    ASSERT_NE(video, nullptr);
    video->GetProps()->DeltaTime1 = c.Appear;
    EXPECT_DOUBLE_EQ(video->LOCALTIME2EXTRACTORTIME(c.T), c.Want);
  }
}

// The colour of the first pixel of a drawn RGBA frame.
TFColorA FirstPixel(TYUVImage* frame) {
  TFColorA pixel{};
  frame->LOCK();
  if (TSysBitmap* plane = frame->LOCKTEXTURE(TYUVImage::PLANE_RGBA)) {
    pixel = reinterpret_cast<const TFColorA*>(plane->SCANLINE(0))[0];
    frame->UNLOCKTEXTURE(TYUVImage::PLANE_RGBA, plane);
  }
  frame->UNLOCK();
  return pixel;
}

// The image (mod 4) whose colour a drawn frame shows; -1 for none of them.
int32_t ShownImage(TYUVImage* frame) {
  const TFColorA c = FirstPixel(frame);
  for (size_t i = 0; i < kColours.size(); ++i)
    if (c.R == kColours[i].R && c.G == kColours[i].G && c.B == kColours[i].B) return int32_t(i);
  return -1;
}

TEST_F(VideoObjectTest, DrawsTheFrameOfTheShowTimeAndHoldsTheLastOne) {
  TTesVideo* video = LoadVideo({"FileName=clip.gif", "Duration=1500", "StartVideoTime=200"});
  TTesSlide* slide = video->GETSLIDE();
  slide->PRELOADEX(Drawer.get(), 0);
  ASSERT_EQ(Drawer->Find(TDrawCallKind::AllocYUV).size(), 2u);
  EXPECT_TRUE(Drawer->Find(TDrawCallKind::AllocYUV)[0].Flag);
  // A drawer that waits for frames gets the exact one: slide time t shows video time 200 + t,
  // image (200 + t) / 100, until 1700.
  Drawer->SnapshotMode = true;
  for (auto [t, image] : {std::pair<double, int32_t>{0, 2},
                          {300, 5},
                          {300, 5},
                          {1000, 12},
                          {1500, 17},
                          {4000, 17},
                          {100, 3}}) {
    SCOPED_TRACE(t);
    const std::vector<test::TDrawCall> calls = DrawAt(slide, t);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(ShownImage(calls[0].Frame), image % 4);
    EXPECT_TRUE(test::Same(calls[0].VideoParams.SrcRect, {0, 0, 40, 30}));
    EXPECT_EQ(calls[0].VideoParams.Field, 0);
    EXPECT_FLOAT_EQ(calls[0].VideoParams.Opacity, 100);
    // The frame goes back once the frame was drawn.
    EXPECT_EQ(video->Wrapper->Holders, 0);
    EXPECT_FALSE(video->Holding);
  }
  // Played on, frames are decoded ahead: while decoding keeps up, the frame drawn is never more
  // than one away from the show time's.
  Drawer->SnapshotMode = false;
  for (double t = 0; t <= 1400; t += 40) {
    SCOPED_TRACE(t);
    const std::vector<test::TDrawCall> calls = DrawAt(slide, t);
    ASSERT_EQ(calls.size(), 1u);
    const int32_t exact = int32_t((200 + t) / 100) % 4;
    const int32_t shown = ShownImage(calls[0].Frame);
    EXPECT_TRUE(shown == exact || shown == (exact + 3) % 4 || shown == (exact + 1) % 4) << shown;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

TEST_F(VideoObjectTest, FieldChoiceOfEachDeinterlaceType) {
  TTesVideo* video = LoadVideo({"FileName=clip.gif"});
  struct Case {
    uint8_t Type;
    uint8_t FirstHalf, SecondHalf;
  };
  for (const Case& c :
       {Case{dtAuto, 0, 0}, Case{dtWave, 0, 0}, Case{dtBobEven, 1, 2}, Case{dtBobOdd, 2, 1}}) {
    video->DeinterlaceType = c.Type;
    EXPECT_EQ(video->FIELDCHOICE(90, 50, 150), c.FirstHalf) << int(c.Type);
    EXPECT_EQ(video->FIELDCHOICE(100, 50, 150), c.SecondHalf) << int(c.Type);
  }
  // Automatic on an interlaced clip coded top field first: field 1 first, then field 2.
  Source->Files[u"inter.mp4"] = FileBytes(test::VideoClips::Get().Path("interlaced.mp4"));
  TTesVideo* interlaced = LoadVideo({"FileName=inter.mp4"});
  ASSERT_NE(interlaced->Wrapper->GetSource(), nullptr);
  ASSERT_TRUE(interlaced->Wrapper->GetSource()->Params.Interlaced);
  EXPECT_EQ(interlaced->FIELDCHOICE(90, 50, 150), 1);
  EXPECT_EQ(interlaced->FIELDCHOICE(100, 50, 150), 2);
}

TEST_F(VideoObjectTest, MissingAndBrokenFilesDrawTheirPlaceholder) {
  for (auto [name, state] : {std::pair<std::string, uint8_t>{"gone.mkv", 2}, {"broken.mkv", 1}}) {
    SCOPED_TRACE(name);
    const std::string key = "FileName=" + name;
    TTesVideo* video = LoadVideo({key});
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->Wrapper->OpenState, state);
    ASSERT_TRUE(video->Placeholder);
    TRef<TImage> expected(CREATEERRORBITMAP(UTF8TOWIDESTRING(name), state == 1, true));
    EXPECT_EQ(video->Placeholder->Params.Width, expected->Params.Width);
    EXPECT_TRUE(test::Same(video->OrigSize, {float(video->Placeholder->Params.Width),
                                             float(video->Placeholder->Params.Height)}));
    TTesSlide* slide = video->GETSLIDE();
    slide->SETTIME(0, true);
    Drawer->Calls.clear();
    Drawer->DRAWITEM(slide);
    const auto images = Drawer->Find(TDrawCallKind::Image);
    ASSERT_FALSE(images.empty());
    EXPECT_EQ(images.back().Image, video->Placeholder.get());
    EXPECT_TRUE(Drawer->Find(TDrawCallKind::Video).empty());
  }
}

// A video read from disk comes only from the show's folder or below; a name that leads
// elsewhere shows the placeholder of a missing video.
TEST_F(VideoObjectTest, VideosFromDiskComeOnlyFromTheShowsFolder) {
  test::TempFolder folder;
  folder.Put("outside.gif", TwentyFrames());
  folder.Put("Show/beside.gif", TwentyFrames());
  Source->ShowFolder = UTF8TOWIDESTRING(folder.Path() + "/Show");
  Stage.Host->GetFileAccessor()->BasePath = Source->ShowFolder + u"/";
  const std::pair<std::string, uint8_t> cases[] = {
      {"/etc/passwd", 2},
      {folder.Path() + "/outside.gif", 2},
      {folder.Path() + "/Show/../outside.gif", 2},
      {folder.Path() + "/Show/beside.gif", 0},
      // Written on the authoring machine: found by its file part beside the show.
      {"C:\\Shows\\beside.gif", 0},
  };
  for (const auto& [name, state] : cases) {
    SCOPED_TRACE(name);
    const std::string key = "FileName=" + name;
    TTesVideo* video = LoadVideo({"LoadFromDisk=1", key});
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->Wrapper->OpenState, state);
    EXPECT_EQ(bool(video->Placeholder), state != 0);
  }
}

TEST_F(VideoObjectTest, ClipsShareOneWrapperPerPassAcrossSlides) {
  const std::string tracks =
      "[Tracks]\r\n" +
      test::Block("VideoClip",
                  "ClipGUID={C1}\r\nFileName=clip.gif\r\nDuration=1800\r\nStartTESTime=500\r\n"
                  "StartVideoTime=100\r\nFPSMultiplier=1\r\nStartSlideIdx=1\r\n",
                  "c");
  const std::string video = ObjectBlock("Video", "v", {"ClipGUID={C1}"});
  const std::string other = ObjectBlock("Video", "w", {"ClipGUID={C1}"});
  Doc = test::ProjectOf(
      kTimes + tracks + SlideSection(1, "", video) + SlideSection(2, "", other) +
      SlideSection(3, "", ObjectBlock("Video", "x", {"ClipGUID={none}", "FileName=clip.gif"})));
  auto first = dynamic_cast<TTesVideo*>(Produce(0)->Items.at(0));
  auto second = dynamic_cast<TTesVideo*>(Produce(1)->Items.at(0));
  auto unknown = dynamic_cast<TTesVideo*>(Produce(2)->Items.at(0));
  auto nextPass = dynamic_cast<TTesVideo*>(Produce(1, 1)->Items.at(0));
  ASSERT_TRUE(first && second && unknown && nextPass);
  EXPECT_EQ(first->Wrapper.get(), second->Wrapper.get());
  EXPECT_EQ(first->Wrapper->Identifier, u"0:{C1}");
  EXPECT_EQ(first->Wrapper->Clips.size(), 1u);
  EXPECT_EQ(first->Clip, second->Clip);
  EXPECT_NE(nextPass->Wrapper.get(), first->Wrapper.get());
  EXPECT_EQ(nextPass->Wrapper->Identifier, u"1:{C1}");
  // A clip GUID without a block is dropped: the object uses its own keys.
  EXPECT_TRUE(unknown->ClipGUID.empty());
  EXPECT_EQ(unknown->Clip, nullptr);

  // The clip's timing counts from the clip's first slide (the second, at show time 10000).
  ASSERT_NE(second->Clip, nullptr);
  EXPECT_DOUBLE_EQ(second->Clip->ShowStart, 10000);
  EXPECT_DOUBLE_EQ(second->GETDURATION(), 1800);
  EXPECT_DOUBLE_EQ(second->LOCALTIME2EXTRACTORTIME(600), 200);
  EXPECT_DOUBLE_EQ(first->LOCALTIME2EXTRACTORTIME(-9000), 100);
}

// A repeating show loads the slides of every pass anew, and a user going back loads a slide
// again: each time the slide leaves, its video's wrapper, extractor and decoding thread go with
// it, while two slides of one pass that are loaded together share them.
TEST_F(VideoObjectTest, SlidesLoadedAndLeftManyTimesLeaveNoDecoderBehind) {
  const std::string tracks =
      "[Tracks]\r\n" +
      test::Block("VideoClip", "ClipGUID={C1}\r\nFileName=clip.gif\r\nStartSlideIdx=0\r\n", "c");
  Doc = test::ProjectOf(kTimes + tracks +
                        SlideSection(1, "", ObjectBlock("Video", "v", {"ClipGUID={C1}"})) +
                        SlideSection(2, "", ObjectBlock("Video", "w", {"ClipGUID={C1}"})) +
                        SlideSection(3, "", ObjectBlock("Video", "x", {"FileName=clip.gif"})));
  const int32_t before = ACTIVITIES();
  // Loads, preloads and draws slide index of the pass, as the loader and the engine do.
  auto show = [&](int32_t index, int32_t pass) {
    TTesSlide* slide = Produce(index, pass);
    slide->PRELOADEX(Drawer.get(), 0);
    Drawer->DRAWITEM(slide);
    return slide;
  };
  // The loader frees a slide that left its window; the slide's own tests keep the document.
  auto leave = [&](TTesSlide* slide) {
    std::erase_if(Slides, [slide](const TRef<TTesSlide>& held) { return held.get() == slide; });
  };
  for (int32_t pass = 0; pass < 25; ++pass) {
    SCOPED_TRACE(pass);
    TTesSlide* first = show(0, pass);
    TTesSlide* second = show(1, pass);
    auto* a = dynamic_cast<TTesVideo*>(first->Items.at(0));
    auto* b = dynamic_cast<TTesVideo*>(second->Items.at(0));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->Wrapper.get(), b->Wrapper.get());
    EXPECT_EQ(ACTIVITIES(), before + 1);
    leave(first);
    // The second slide still shows the clip: its decoder stays.
    EXPECT_EQ(ACTIVITIES(), before + 1);
    TTesSlide* third = show(2, pass);
    EXPECT_EQ(ACTIVITIES(), before + 2);
    leave(second);
    EXPECT_EQ(ACTIVITIES(), before + 1);
    // Back to the second slide and forth again.
    leave(show(1, pass));
    leave(third);
    EXPECT_EQ(ACTIVITIES(), before);
    EXPECT_EQ(Stage.Host->VIDEOHOSTCOUNT(), 0);
  }
}

TEST_F(VideoObjectTest, MainVideoIsFoundWithItsFrameSize) {
  Doc = test::ProjectOf(
      kTimes +
      SlideSection(1, "",
                   ObjectBlock("Frame", "f", {},
                               KeyAt(0) + ObjectBlock("Video", "v",
                                                      {"FileName=clip.gif", "ImageIndex=0"}))));
  TTesSlide* slide = Produce(0);
  std::u16string name;
  TSize size{};
  TTesObject* found = FINDMAINOBJECT(slide, name, size);
  ASSERT_NE(dynamic_cast<TTesVideo*>(found), nullptr);
  EXPECT_EQ(name, u"clip.gif");
  EXPECT_EQ(size.cx, 40);
  EXPECT_EQ(size.cy, 30);
  // Without "ImageIndex" the video is no main picture.
  TTesVideo* plain = LoadVideo({"FileName=clip.gif"});
  name.clear();
  EXPECT_EQ(FINDMAINOBJECT(plain->GETSLIDE(), name, size), nullptr);
}

}  // namespace
}  // namespace sp
