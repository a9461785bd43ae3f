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

  // Makes the clip of 100 numbered pictures, the command line's decode of it, and opens it
  // through the binding.
  bool Open(const std::string& name, const std::string& codecs) {
    const std::string path = Files.Path(name);
    if (!Files.Make(name, "-f lavfi -i testsrc=size=320x240:rate=25:duration=4 " + codecs) ||
        !Files.Make(name + ".yuv", "-i '" + path + "' -vsync passthrough -f rawvideo -pix_fmt yuv420p"))
      return false;
    Reference = test::ReadBytes(path + ".yuv");
    Stream = MusicTypes::STREAMWRAPPER->GETSTREAM(nullptr, PathCase::FROMUTF8(path), nullptr);
    Data = Dll->OPENSTREAM(PathCase::FROMUTF8(path), Stream.get());
    if (Data) Frame = Dll->Api().AllocBuffer(Data, WRAPPER_PIX_YUV420P);
    return Frame != nullptr;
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
  TFFMpegDll* Dll = nullptr;
  TRef<TStream> Stream;
  PVideoData Data = nullptr;
  TFrameData* Frame = nullptr;
  Bytes Reference;
};

TEST_F(RealVideoFiles, AnElementaryMpeg1StreamCountsAllItsFrames) {
  ASSERT_TRUE(Open("clip.m1v", "-c:v mpeg1video -f mpeg1video"));
  ASSERT_EQ(Reference.size(), 100 * kPictureBytes);
  EXPECT_EQ(Data->FrameCount, 100);
  for (int i : {0, 1, 2, 37, 99}) {
    SCOPED_TRACE(i);
    int32_t number = -1;
    Bytes got = Picture(i, number);
    EXPECT_EQ(number, i);
    EXPECT_TRUE(got == ReferencePicture(static_cast<size_t>(i)));
  }
}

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

}  // namespace
}  // namespace sp
