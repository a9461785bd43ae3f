/*
 * Checks how media code gets at its bytes, by a table of callbacks over an opaque handle and by
 * the shared STREAMWRAPPER object. The callbacks receive the raw stream pointer as their handle,
 * so both routes end at the same kind of stream. Opening goes from a name, perhaps with an audio
 * stream suffix, through the name check or an event to a file, and what GETSTREAM returns goes
 * back through RELEASESTREAM after Detach. Complaints that raise nothing are looked for in
 * captured standard output. The name check is a global variable, so the test that replaces it has
 * to put the old one back.
 */
#include "media/streams/MusicTypes.h"

#include <gtest/gtest.h>

#include "CaptureStdout.h"
#include "StreamFixtures.h"
#include "TempFolder.h"
#include "base/files/wpFileStream.h"

namespace sp {
namespace {

using MusicTypes::GLOBAL_STREAMCALLBACKS;
using MusicTypes::STREAMWRAPPER;
using test::Bytes;

TEST(MediaStreamAccess, CallbackRecordReadsSeeksAndSizesInBothWidths) {
  Bytes content = test::SampleBytes(100);
  auto stream = test::MemoryWith(content);
  void* handle = stream.get();
  const TStreamCallbacks& cb = GLOBAL_STREAMCALLBACKS;

  EXPECT_EQ(cb.GETSTREAMSIZE(handle), 100);
  EXPECT_EQ(cb.GETSTREAMSIZE2(handle), 100);

  struct Seek {
    int64_t Offset;
    int32_t Origin;
    int64_t Expected;
  };
  // Origin 2 counts back from the end; origin 1 moves from wherever the previous seek landed.
  const Seek seeks[] = {{30, 0, 30}, {5, 1, 35}, {-10, 1, 25}, {10, 2, 90}, {0, 2, 100}, {0, 0, 0}};
  // Each pass opens with an absolute seek, so the wide pass needs nothing from the narrow one.
  // Within a pass 30 + 5 gives 35 and 35 - 10 gives 25, so those rows hold only in this order.
  for (bool wide : {false, true}) {
    for (const Seek& s : seeks) {
      SCOPED_TRACE(testing::Message() << s.Offset << " from " << s.Origin << " wide " << wide);
      int64_t landed = wide ? cb.SETSTREAMPOINTER2(handle, s.Offset, s.Origin)
                            : cb.SETSTREAMPOINTER(handle, static_cast<int32_t>(s.Offset), s.Origin);
      EXPECT_EQ(landed, s.Expected);
      EXPECT_EQ(wide ? cb.GETSTREAMPOINTER2(handle) : cb.GETSTREAMPOINTER(handle), s.Expected);
    }
  }

  Bytes buffer(60);
  cb.SETSTREAMPOINTER(handle, 10, 0);
  ASSERT_EQ(cb.READSTREAM(handle, buffer.data(), 20), 20);
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 20), Bytes(content.begin() + 10, content.begin() + 30));
  // Reads stop at the end.
  cb.SETSTREAMPOINTER2(handle, 30, 2);
  // 30 back from the end of 100 is position 70, so a request for 60 bytes yields 30. The read
  // after it starts at the end and returns 0, not an error.
  ASSERT_EQ(cb.READSTREAM2(handle, buffer.data(), 60), 30);
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 30), Bytes(content.begin() + 70, content.end()));
  EXPECT_EQ(cb.READSTREAM2(handle, buffer.data(), 60), 0);
}

TEST(MediaStreamAccess, UnknownOriginIsReportedAndSeeksToStart) {
  auto stream = test::MemoryWith(test::SampleBytes(100));
  // Starting from 50 tells a return to the start apart from a position left as it was. The capture
  // opens after this valid seek, so the message found below comes from the unknown origin.
  STREAMWRAPPER->SETPOINTER(stream.get(), 50, 0);
  test::CaptureStdout capture;
  EXPECT_EQ(STREAMWRAPPER->SETPOINTER(stream.get(), 10, 7), 0);
  EXPECT_NE(capture.Finish().find("SetPointer"), std::string::npos);
}

TEST(MediaStreamAccess, LargeReadThroughCallbacksIsReportedAndStillDone) {
  auto stream = test::MemoryWith(test::SampleBytes(16));
  // 16 bytes are enough despite the huge count, because the read ends with the stream. A longer
  // stream here would be written past the buffer.
  Bytes buffer(16);
  test::CaptureStdout capture;
  // The count announces more than the limit; the stream holds only 16 bytes.
  EXPECT_EQ(GLOBAL_STREAMCALLBACKS.READSTREAM2(stream.get(), buffer.data(),
                                               MusicTypes::kLargeReadLimit + 1),
            16);
  EXPECT_NE(capture.Finish().find("large read"), std::string::npos);
}

TEST(MediaStreamAccess, NameSuffixChoosesTheAudioStream) {
  struct Case {
    std::u16string Name;
    std::u16string File;
    int32_t Index;
  };
  // With two question marks the last one splits the name, so a?b.mp4?13 gives file a?b.mp4 and
  // index 13. An empty or non-numeric suffix is still cut off and counts as index 0.
  const Case cases[] = {
      {u"/music/a.mp4?2", u"/music/a.mp4", 2},
      {u"/music/a.mp4", u"/music/a.mp4", 0},
      {u"/music/a?b.mp4?13", u"/music/a?b.mp4", 13},
      {u"/music/a.mp4?", u"/music/a.mp4", 0},
      {u"/music/a.mp4?x", u"/music/a.mp4", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MusicTypes::GETRIGHTFILENAME(c.Name), c.File);
    EXPECT_EQ(MusicTypes::GETAUDIOSTREAMINDEXFROMFILENAME(c.Name), c.Index);
  }
}

TEST(MediaStreamAccess, GetStreamOpensTheFileBeforeTheSuffix) {
  test::TempFolder folder;
  folder.Put("clip.wav", "0123456789");
  std::u16string path = folder.Path16() + u"/clip.wav";
  TRef<TStream> stream = STREAMWRAPPER->GETSTREAM(nullptr, path + u"?2", nullptr);
  ASSERT_TRUE(stream);
  EXPECT_EQ(STREAMWRAPPER->GETSIZE(stream.get()), 10);
  // RELEASESTREAM takes over the raw pointer. Detach gives up the reference's hold first,
  // otherwise both would let go of the same stream.
  STREAMWRAPPER->RELEASESTREAM(nullptr, stream.Detach(), nullptr);
}

TEST(MediaStreamAccess, MissingFileRaisesWithItsPath) {
  test::TempFolder folder;
  std::u16string path = folder.Path16() + u"/missing.mp3";
  // Caught by hand and not with EXPECT_THROW because the message is compared too. It carries the
  // path in narrow characters although the name went in as UTF-16.
  try {
    STREAMWRAPPER->GETSTREAM(nullptr, path, nullptr);
    FAIL() << "no exception";
  } catch (const EFileOpenError& e) {
    EXPECT_EQ(e.Message(), "cannot open file: " + folder.Path() + "/missing.mp3");
  }
}

bool ClaimsComposite(const std::u16string& name) { return name.starts_with(u"composite:"); }

TEST(MediaStreamAccess, EventAndNameCheckDecideBeforeTheFile) {
  auto checkBefore = MusicTypes::CHECKSTREAMNAME;
  MusicTypes::CHECKSTREAMNAME = ClaimsComposite;
  // A claimed name gives an empty reference without an exception, so callers have to test the
  // result as well as catch.
  EXPECT_FALSE(STREAMWRAPPER->GETSTREAM(nullptr, u"composite:xyz", nullptr));
  MusicTypes::CHECKSTREAMNAME = checkBefore;

  std::u16string asked;
  TOnGetStream event = [&](TObject*, const std::u16string& name) {
    asked = name;
    return TRef<TStream>(test::MemoryWith(test::SampleBytes(8)));
  };
  int released = 0;
  // The release event owns the stream it is handed and has to free it.
  TOnReleaseStream release = [&](TObject*, TStream* s) {
    ++released;
    Free(s);
  };
  // The event gets the name unchanged and its stream is used. Opening this name as a file would
  // have raised instead.
  TRef<TStream> stream = STREAMWRAPPER->GETSTREAM(nullptr, u"no such file", event);
  ASSERT_TRUE(stream);
  EXPECT_EQ(asked, u"no such file");
  STREAMWRAPPER->RELEASESTREAM(nullptr, stream.Detach(), release);
  EXPECT_EQ(released, 1);
}

TEST(MediaStreamAccess, ShiftStreamIsAWindowFromTheShift) {
  Bytes content = test::SampleBytes(100);
  int released = 0;
  TOnGetStream event = [&](TObject*, const std::u16string&) {
    return TRef<TStream>(test::MemoryWith(content));
  };
  TOnReleaseStream release = [&](TObject*, TStream* s) {
    ++released;
    Free(s);
  };
  // A shift of 4 hides the first four of 100 bytes: the size is 96, and 6 back from the end is 90
  // in the view but 94 in the content.
  TRef<TStream> shifted = STREAMWRAPPER->GETSTREAM2(nullptr, u"x.mp3", event, 4);
  ASSERT_TRUE(shifted);
  EXPECT_EQ(STREAMWRAPPER->GETSIZE(shifted.get()), 96);
  EXPECT_EQ(STREAMWRAPPER->GETPOINTER(shifted.get()), 0);
  EXPECT_EQ(STREAMWRAPPER->SETPOINTER(shifted.get(), 6, 2), 90);
  uint8_t bytes[10];
  ASSERT_EQ(STREAMWRAPPER->READ(shifted.get(), bytes, 10), 6);
  EXPECT_EQ(Bytes(bytes, bytes + 6), Bytes(content.begin() + 94, content.end()));
  {
    test::CaptureStdout capture;
    // Resizing a view is refused with a printed message and no exception, and the size stays 96.
    shifted->SETSIZE(5);
    EXPECT_NE(capture.Finish().find("SetSize"), std::string::npos);
  }
  EXPECT_EQ(STREAMWRAPPER->GETSIZE(shifted.get()), 96);
  // Releasing the view hands the inner stream to the event and frees the view.
  STREAMWRAPPER->RELEASESTREAM(nullptr, shifted.Detach(), release);
  EXPECT_EQ(released, 1);
}

}  // namespace
}  // namespace sp
