// MPEG video files as Debian's encoders write them (made at test time by the ffmpeg command line)
// through the wrapper binding: frame indices against the pictures the command line decodes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CommandLineFiles.h"
#include "VideoClips.h"
#include "base/text/PathCase.h"
#include "base/streams/mvStream.h"
#include "media/streams/MusicTypes.h"
#include "media/video/FFMpegDll.h"

namespace sp {
namespace {

using Bytes = std::vector<uint8_t>;
constexpr int kWidth = 320, kHeight = 240;
constexpr size_t kPictureBytes = kWidth * kHeight * 3 / 2;

class RealVideoFiles : public testing::Test {
protected:
  void SetUp() override { Dll = FFMpegDll::GETVIDDLL(u"" SP_VIDEO_WRAPPER_PATH); }
  void TearDown() override {
    if (Frame) Dll->Api().FreeBuffer(Frame);
    if (Data) Dll->CLOSEFILE(Data);
    if (Stream) MusicTypes::STREAMWRAPPER->RELEASESTREAM(nullptr, Stream.Detach(), nullptr);
    FFMpegDll::RELEASEVIDDLL(Dll);
  }

  // Makes the clip of numbered pictures (100 unless the codecs cut it) and the command line's
  // decode of it at the constant rate (picture k: what it shows at k / 25 s), and opens it through
  // the binding.
  bool Open(const std::string& name, const std::string& codecs) {
    Name = name;
    const std::string path = Files.Path(name);
    if (!Files.Make(name, "-f lavfi -i testsrc=size=320x240:rate=25:duration=4 " + codecs) ||
        !Files.Make(name + ".yuv", "-i '" + path + "' -vsync cfr -f rawvideo -pix_fmt yuv420p"))
      return false;
    Reference = test::ReadBytes(path + ".yuv");
    return Reopen();
  }
  // Opens the clip afresh as a new frame source does.
  bool Reopen() {
    if (Frame) Dll->Api().FreeBuffer(Frame);
    if (Data) Dll->CLOSEFILE(Data);
    if (Stream) MusicTypes::STREAMWRAPPER->RELEASESTREAM(nullptr, Stream.Detach(), nullptr);
    Frame = nullptr;
    Data = nullptr;
    const std::u16string path = PathCase::FROMUTF8(Files.Path(Name));
    Stream = MusicTypes::STREAMWRAPPER->GETSTREAM(nullptr, path, nullptr);
    Data = Dll->OPENSTREAM(path, Stream.get());
    if (!Data) return false;
    // A frame source probes the interlacing first, which moves the decoder.
    int32_t fieldOrder = 0;
    Dll->ISINTERLACED(Data, fieldOrder);
    Frame = Dll->Api().AllocBuffer(Data, WRAPPER_PIX_YUV420P);
    return Frame != nullptr;
  }
  // Every index played from the first, then some sought in fresh sources, against the pictures
  // the command line shows at their times; the last index shows the last picture.
  void ExpectPicturesAtTheirTimes() {
    const int count = static_cast<int>(Reference.size() / kPictureBytes);
    ASSERT_GT(count, 0);
    EXPECT_EQ(Data->FrameCount, count);
    int wrong = 0;
    for (int i = 0; i < count; ++i) {
      int32_t number = -1;
      wrong += !(Picture(i, number) == ReferencePicture(static_cast<size_t>(i)));
    }
    EXPECT_EQ(wrong, 0) << "of " << count << " played";
    for (int i : {count / 3, count / 2, count - 1}) {
      SCOPED_TRACE(i);
      ASSERT_TRUE(Reopen());
      int32_t number = -1;
      EXPECT_TRUE(Picture(i, number) == ReferencePicture(static_cast<size_t>(i)));
      EXPECT_GE(number, 0);
    }
  }
  // Picture i as the command line decodes it; empty past the end.
  Bytes ReferencePicture(size_t i) const {
    if (Reference.size() < (i + 1) * kPictureBytes) return {};
    return Bytes(Reference.begin() + i * kPictureBytes, Reference.begin() + (i + 1) * kPictureBytes);
  }
  // The picture the binding serves for index i, with the number it says it is.
  Bytes Picture(int i, int32_t& number) {
    number = Dll->GETFRAME(Data, i, Frame, nullptr, false);
    return test::VideoClips::Planar(Frame->Planes, Frame->LineSizes);
  }

  test::CommandLineFiles Files;
  std::string Name;
  TFFMpegDll* Dll = nullptr;
  TRef<TStream> Stream;
  PVideoData Data = nullptr;
  TFrameData* Frame = nullptr;
  Bytes Reference;
};

TEST_F(RealVideoFiles, ProgramStreamIndicesAreThePicturesAtTheirTimes) {
  ASSERT_TRUE(Open("clip.mpg", "-f lavfi -i sine=frequency=440:duration=4 -c:v mpeg2video "
                               "-c:a mp2"));
  ASSERT_EQ(Reference.size(), 100 * kPictureBytes);
  EXPECT_EQ(Data->FrameCount, 100);
  // In order from the first, a step ahead, far ahead and back: the last two seek.
  for (int i : {0, 1, 2, 12, 20, 60, 30, 99, 5}) {
    SCOPED_TRACE(i);
    int32_t number = -1;
    Bytes got = Picture(i, number);
    EXPECT_EQ(number, i);
    EXPECT_TRUE(got == ReferencePicture(static_cast<size_t>(i)));
  }
}

TEST_F(RealVideoFiles, MpegPicturesComeAtTheCommandLinesTimesAndTheLastIndexShowsTheLast) {
  struct Case {
    const char* Name;
    const char* Codecs;
  } cases[] = {
      // Timed by the decoder alone, which shows the first picture for two frame times.
      {"b.m1v", "-c:v mpeg1video -bf 2 -g 12 -f mpeg1video"},
      // Pictures coded out of their order, with sound beside them: sought, the first key picture
      // found may carry no time of its own.
      {"b.mpg",
       "-f lavfi -i sine=frequency=440:duration=4 -t 1 -c:v mpeg2video -bf 2 -g 12 "
       "-c:a mp2"},
      // A second of pictures alone: the last ones carry no time stamps, so that the container's
      // length falls short and a seek to the last key picture lands on one without a time.
      {"short.mpg", "-t 1 -c:v mpeg2video -g 12 -f mpeg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_TRUE(Open(c.Name, c.Codecs));
    ExpectPicturesAtTheirTimes();
  }
}

}  // namespace
}  // namespace sp
