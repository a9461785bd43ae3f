#include "imaging/images/ImageLoadGuard.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "BmpWriter.h"
#include "GfxWriter.h"
#include "GifWriter.h"
#include "JpegFixtures.h"
#include "LogLines.h"
#include "StreamFixtures.h"
#include "imaging/images/mvImage.h"
#include "imaging/loaders/bmp/SysBitmapLoader.h"
#include "imaging/loaders/gfx/SysGfxLoader.h"
#include "imaging/loaders/gif/SysGifLoader.h"
#include "imaging/loaders/jpeg/SysJpegLoader.h"

namespace sp {
namespace {

using test::TLogLines;
using test::TScriptedStream;

// Not derived from std::exception: what a foreign library or a broken callback may throw.
struct TForeignFailure {};

struct TFailure {
  const char* What;
  void (*Throw)();
};
const TFailure kFailures[] = {
    {"length_error", [] { throw std::length_error("vector"); }},
    {"out_of_range", [] { throw std::out_of_range("at"); }},
    {"bad_alloc", [] { throw std::bad_alloc(); }},
    {"stream error", [] { throw EStreamReadError("broken"); }},
    {"foreign", [] { throw TForeignFailure(); }},
};

std::string SmallBmp() {
  test::TBmpFixture f(2, 2, 24);
  f.Pixels = test::PackBmpRows(24, {{0x102030, 0x405060}, {0x708090, 0xA0B0C0}});
  return test::WriteBmp(f);
}

std::string AnimatedGif() {
  test::TGifSpec g;
  g.Width = 2;
  g.Height = 1;
  g.GlobalPalette = {{0, 0, 255, 255}, {0, 255, 0, 255}};
  g.LoopCount = 0;
  test::TGifFrameSpec frame;
  frame.Width = 2;
  frame.Indices = {0, 1};
  frame.GraphicControl = true;
  frame.Delay = 10;
  g.Frames = {frame, frame};
  return test::WriteGif(g);
}

struct TLoaderCase {
  const char* What;
  TImageLoadFunc Loader;  // nil: through the registry
  std::u16string Name;
  std::string File;
};

std::vector<TLoaderCase> LoaderCases() {
  const test::TBytes jpeg = test::MakeJpeg({});
  return {
      {"jpeg", LOADJPG, u"a.jpg", std::string(jpeg.begin(), jpeg.end())},
      {"bmp", LOADBMP, u"a.bmp", SmallBmp()},
      {"gif atlas", LOADGIF1, u"a.gif|framesatlas", AnimatedGif()},
      {"container", LOADGFX, u"a.mvgfx",
       test::WriteGfx(test::GfxFields(2, 2), test::RawDeflateText(SmallBmp()))},
      // The search itself reads first: the PNG signature check of a ".bmp" name.
      {"registry", nullptr, u"a.bmp", SmallBmp()},
  };
}

// Fails the n-th read of the loader with each kind of failure, for every read the loader makes:
// each gives nil, the stream back at the picture's start and one log line, never an exception.
TEST(LoaderEdge, AnyExceptionIsNilWithTheStreamBackAndALogLine) {
  const std::string prefix = "xx";
  for (const TLoaderCase& c : LoaderCases()) {
    for (const TFailure& failure : kFailures) {
      for (int32_t n = 1;; ++n) {
        SCOPED_TRACE(std::string(c.What) + ", " + failure.What + " at read " + std::to_string(n));
        TRef<TScriptedStream> s(new TScriptedStream(test::Bytes(prefix.begin(), prefix.end())));
        s->Content.insert(s->Content.end(), c.File.begin(), c.File.end());
        s->Position = int64_t(prefix.size());
        s->FailAtRead = n;
        s->Fail = failure.Throw;
        TLogLines log;
        TRef<TBitmapStore> store(c.Loader ? c.Loader(s.get(), c.Name, false, DEFLOADFILTER)
                                          : LOADSTORE(s.get(), c.Name, false, DEFLOADFILTER));
        if (s->Reads < n) {
          // The loader finished before the n-th read: every read point has been tried.
          EXPECT_TRUE(store);
          EXPECT_TRUE(log.Lines.empty());
          break;
        }
        EXPECT_FALSE(store);
        EXPECT_EQ(s->Position, int64_t(prefix.size()));
        ASSERT_FALSE(log.Lines.empty());
        EXPECT_NE(log.Lines.back().find(u"not loaded"), std::u16string::npos);
      }
    }
  }
}

// The rule itself: the log line names the reader, the picture and the failure.
TEST(LoaderEdge, LogLineNamesReaderPictureAndFailure) {
  TRef<TStream> s(new TStringStream("abcdef"));
  s->SETPOSITION(1);
  TLogLines log;
  TBitmapStore* store = GUARDEDLOAD(s.get(), "LoadTest", u"dir/photo.jpg", [&]() -> TBitmapStore* {
    s->READBYTE();
    throw std::out_of_range("index 7");
  });
  EXPECT_EQ(store, nullptr);
  EXPECT_EQ(s->GETPOSITION(), 1);
  ASSERT_EQ(log.Lines.size(), 1u);
  EXPECT_EQ(log.Lines[0], u"LoadTest: dir/photo.jpg not loaded (index 7)");
}

}  // namespace
}  // namespace sp
