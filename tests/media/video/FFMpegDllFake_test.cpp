// The binding's frame cursor and loading against a stand-in library that counts decodes and
// seeks.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "FakeVideoWrapper.h"
#include "base/core/wpExceptions.h"
#include "media/video/FFMpegDll.h"

namespace sp {
namespace {

class FakeWrapperBinding : public testing::Test {
protected:
  void SetUp() override {
    Dll = TFFMpegDll::CREATE(u"" SP_FAKE_WRAPPER_PATH);
    // Opening the same path again yields the library already loaded, so State is the very block
    // the binding's calls change. RTLD_NODELETE keeps it in memory after the last close, counters
    // included, which is why they are reset before the clip is opened.
    Handle = dlopen(SP_FAKE_WRAPPER_PATH, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    ASSERT_NE(Handle, nullptr);
    State = reinterpret_cast<TFakeWrapperState* (*)()>(dlsym(Handle, "FakeWrapperState"))();
    *State = TFakeWrapperState();
    Stream = MakeRef<TMemoryStream>();
    Data = Dll->OPENSTREAM(u"clip", Stream.get());
    ASSERT_NE(Data, nullptr);
    Frame = Dll->Api().AllocBuffer(Data, WRAPPER_PIX_YUV420P);
  }
  // Frame and clip go back through the binding's own functions, so they must go before the binding
  // does. The checks cover a SetUp that stopped at a failed assertion.
  void TearDown() override {
    if (Frame) Dll->Api().FreeBuffer(Frame);
    if (Data) Dll->CLOSEFILE(Data);
    Free(Dll);
    if (Handle) dlclose(Handle);
  }

  TFFMpegDll* Dll = nullptr;
  void* Handle = nullptr;
  TFakeWrapperState* State = nullptr;
  TRef<TMemoryStream> Stream;
  PVideoData Data = nullptr;
  TFrameData* Frame = nullptr;
};

TEST_F(FakeWrapperBinding, CursorDecodesForwardUnderThirtyAndSeeksOtherwise) {
  EXPECT_EQ(Data->FrameCount, 100);
  struct Step {
    const char* What;
    int32_t Index, Number, Decodes, Seeks;
  };
  // Each row starts from the picture the last one left. From picture 1, index 30 takes 29 decodes;
  // from 30, index 60 takes a seek and one decode. Index 10 moves on to 11 only while 10 is in the
  // buffer, so the third request for it gets 11 again without decoding.
  const Step steps[] = {
      {"first request", 0, 0, 1, 0},       {"same index again", 0, 1, 1, 0},
      {"29 ahead", 30, 30, 29, 0},         {"30 ahead", 60, 60, 1, 1},
      {"backwards", 10, 10, 1, 1},         {"same index again", 10, 11, 1, 0},
      {"served from the buffer", 10, 11, 0, 0}, {"past the end", 150, -1, 2, 1},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << s.What << " " << s.Index);
    int32_t decodes = State->Decodes, seeks = State->Seeks;
    EXPECT_EQ(Dll->GETFRAME(Data, s.Index, Frame, nullptr, false), s.Number);
    EXPECT_EQ(State->Decodes - decodes, s.Decodes);
    EXPECT_EQ(State->Seeks - seeks, s.Seeks);
  }
}

TEST_F(FakeWrapperBinding, SeekStopsAtTheFrameAskedForWhenItLandsEarlier) {
  // A seek landing five frames early decodes up to the frame asked for, not one past it, so
  // that the requests one by one that follow stay in step with the sound.
  ASSERT_EQ(Dll->GETFRAME(Data, 0, Frame, nullptr, false), 0);
  State->SeekEarly = 5;
  int32_t decodes = State->Decodes;
  EXPECT_EQ(Dll->GETFRAME(Data, 50, Frame, nullptr, false), 50);
  EXPECT_EQ(State->LastSeek, 50);
  // The seek lands on 45, and decoding 45 through 50 makes six.
  EXPECT_EQ(State->Decodes - decodes, 6);
  EXPECT_EQ(Dll->GETFRAME(Data, 51, Frame, nullptr, false), 51);
}

TEST_F(FakeWrapperBinding, TheRequestAfterTheInterlaceProbeSeeks) {
  // The clip from SetUp is closed and opened again under the new settings. Data takes the new
  // clip, so TearDown closes that one.
  Dll->CLOSEFILE(Data);
  State->FormatName = "mov,mp4,m4a,3gp,3g2,mj2";
  State->Interlaced = 1;
  Data = Dll->OPENSTREAM(u"clip", Stream.get());
  ASSERT_NE(Data, nullptr);
  int32_t fieldOrder = 0;
  ASSERT_EQ(Dll->GETFRAME(Data, 0, Frame, nullptr, false), 0);
  ASSERT_EQ(Dll->GETFRAME(Data, 1, Frame, nullptr, false), 1);
  EXPECT_TRUE(Dll->ISINTERLACED(Data, fieldOrder));
  EXPECT_EQ(fieldOrder, 1);
  // Read after the probe, so the seek counted is the one made for frame 2. Coming straight after
  // frame 1, that frame would otherwise need just one decode.
  int32_t seeks = State->Seeks;
  EXPECT_EQ(Dll->GETFRAME(Data, 2, Frame, nullptr, false), 2);
  EXPECT_EQ(State->Seeks - seeks, 1);
}

TEST(FakeWrapperLoading, AMissingEntryPointRaises) {
  EXPECT_THROW(TFFMpegDll::CREATE(u"" SP_INCOMPLETE_WRAPPER_PATH), TCommonException);
  // A complete library still loads after the failed attempt.
  TFFMpegDll* complete = TFFMpegDll::CREATE(u"" SP_FAKE_WRAPPER_PATH);
  EXPECT_NE(complete, nullptr);
  Free(complete);
}

}  // namespace
}  // namespace sp
