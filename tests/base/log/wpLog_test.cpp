#include "base/log/wpLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <regex>
#include <string>
#include <vector>

#include "CaptureStdout.h"
#include "TempFolder.h"
#include "base/core/wpCommandLine.h"
#include "base/log/LOGOFF.h"
#include "base/log/LogOutHook.h"
#include "base/streams/mvStream.h"
#include "base/text/mvUTF8.h"

namespace sp {
namespace {

// A log that keeps its lines.
class TListLog : public TLog {
public:
  std::vector<std::string> Lines;
  void DEFOUTPROC(const std::u16string& line) override { Lines.push_back(WIDESTRINGTOUTF8(line)); }
};

TEST(Log, CurrentLogIsNeverNilAndReplacingFreesTheOldOne) {
  ASSERT_TRUE(LOG());
  SETLOG(nullptr);
  TLog* silent = LOG().get();
  ASSERT_NE(silent, nullptr);
  SETLOG(silent);  // the current log again: nothing freed
  EXPECT_EQ(LOG().get(), silent);
  EXPECT_EQ(silent->GetRefCount(), 1);
  auto* kept = new TListLog();
  SETLOG(kept);
  LOGOUTPROC(u"through the hook");
  EXPECT_EQ(kept->Lines, std::vector<std::string>{"through the hook"});
  RESETLOG();
  EXPECT_NE(LOG().get(), kept);
  ASSERT_NE(LOGOFF::LOG(), nullptr);
  LOGOFF::LOG()->STR(u"nothing happens");
}

// A writer that took the log before another thread replaced it finishes its line on that log.
TEST(Log, AReplacedLogLivesWhileAWriterHoldsIt) {
  auto* first = new TListLog();
  SETLOG(first);
  TRef<TLog> held = LOG();
  RESETLOG();
  EXPECT_EQ(held->GetRefCount(), 1);
  held->STR(u"after the swap");
  EXPECT_EQ(first->Lines, std::vector<std::string>{"after the swap"});
  EXPECT_NE(LOG().get(), first);
}

TEST(Log, EachOperationWritesOneLine) {
  TRef<TListLog> log(new TListLog());
  log->INT(u"i=", 4294967297LL, u";");
  log->INT(u"", -1, u"");
  log->NUM(u"n=", 0.1, u"");
  log->NUM(u"", 1.0 / 3, u"");
  log->NUMS(u"[", {}, u"]");
  const double values[] = {0.5, 2};
  log->NUMS(u"[", values, u"]");
  log->BOOL(u"b ", true, u"");
  log->BOOL(u"b ", false, u"");
  const int64_t ints[] = {1, -2, 4294967298LL};
  log->INTS(u"", ints, u".");
  log->SIZE(u"size ", TSize{640, 480}, u"");
  log->RECT(u"rect ", TRect{1, 2, 3, 4}, u"");
  log->Indent = "    ";
  log->STR(u"indented");
  log->SECTIONEND(u"less");
  log->SECTIONEND(u"");
  log->SECTIONEND(u"none left");
  EXPECT_EQ(log->Lines, (std::vector<std::string>{
                            "i=1;", "-1", "n=0.1", "0.3333333333333333", "[]", "[0.5, 2]",
                            "b True", "b False", "1, -2, 2.", "size 640, 480",
                            "rect 1, 2, 3, 4", "    indented", "  less", "none left"}));
}

TEST(Log, PrologAndEpilogFrameTheRun) {
  TRef<TListLog> log(new TListLog());
  log->STDPROLOG();
  log->STDEPILOG();
  ASSERT_EQ(log->Lines.size(), 9u);
  const std::string program = WIDESTRINGTOUTF8(PROGRAMFILE());
  EXPECT_EQ(log->Lines[0], "");
  EXPECT_EQ(log->Lines[1], std::string(64, '='));
  EXPECT_EQ(log->Lines[2], "Program : " + program);
  EXPECT_EQ(log->Lines[3], "started : " + WIDESTRINGTOUTF8(DATETIME2STR(wpLog::STARTDATETIME)));
  EXPECT_TRUE(std::regex_match(log->Lines[3],
                               std::regex(R"(started : \d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d\.\d{3})")));
  EXPECT_EQ(log->Lines[4], std::string(64, '='));
  EXPECT_EQ(log->Lines[5], "");
  EXPECT_EQ(log->Lines[6], std::string(64, '-'));
  std::smatch m;
  ASSERT_TRUE(std::regex_match(
      log->Lines[7], m,
      std::regex(R"(Program stoped : \d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d\.\d{3} \(work time : (\d+) ms\))")));
  const uint32_t worked = static_cast<uint32_t>(std::stoul(m[1].str()));
  EXPECT_LE(worked, GETSTARTDELTATIME());
  EXPECT_GE(worked + 1000, GETSTARTDELTATIME());
  EXPECT_EQ(log->Lines[8], std::string(64, '-'));
}

TEST(Log, DateTimeText) {
  TDATETIME t;
  t.Year = 2024, t.Month = 3, t.Day = 5, t.Hour = 9, t.Minute = 5, t.Second = 3, t.Milliseconds = 42;
  EXPECT_EQ(DATETIME2STR(t), u"05.03.2024 09:05:03.042");
}

TEST(Log, StandardOutputGetsOneLinePerCall) {
  TRef<TStdLog> log(new TStdLog());
  test::CaptureStdout capture;
  log->STR(u"first \u00E4");
  log->INT(u"n=", 7, u"");
  EXPECT_EQ(capture.Finish(), "first \xC3\xA4\nn=7\n");
}

TEST(Log, FileLogStartsWithMarkAndEndsLinesWithCrLf) {
  test::TempFolder folder;
  const std::u16string name = folder.Path16() + u"/run.log";
  {
    TRef<TFileLog> log(new TFileLog(name, false));
    log->STR(u"one");
    log->STR(u"\u20AC");
  }
  EXPECT_EQ(folder.Get("run.log"), "\xEF\xBB\xBFone\r\n\xE2\x82\xAC\r\n");
  {
    TRef<TFileLog> log(new TFileLog(name, true));
    log->STR(u"appended");
  }
  EXPECT_EQ(folder.Get("run.log"), "\xEF\xBB\xBFone\r\n\xE2\x82\xAC\r\nappended\r\n");
  {
    TRef<TFileLog> log(new TFileLog(name, false));
    log->STR(u"fresh");
  }
  EXPECT_EQ(folder.Get("run.log"), "\xEF\xBB\xBF" "fresh\r\n");
}

// A log file that cannot be made: one line on standard error, nothing else, and the program goes
// on with a log that writes nothing.
TEST(Log, FileLogThatCannotCreateItsFileSaysSoOnceOnStandardError) {
  test::TempFolder folder;
  test::CaptureStdout capture;
  testing::internal::CaptureStderr();
  {
    TRef<TFileLog> log(new TFileLog(folder.Path16() + u"/missing/folder/run.log", false));
    EXPECT_EQ(log->Stream, nullptr);
    log->STR(u"lost");
    log->STDPROLOG();
  }
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(capture.Finish(), "");
  EXPECT_EQ(folder.Get("missing/folder/run.log"), "");
  EXPECT_EQ(said, "Cannot write the log file " + folder.Path() +
                      "/missing/folder/run.log: No such file or directory; no log is written\n");
}

// A stream that takes a few bytes and cuts the write that goes beyond them short, as a disk that
// fills up; after that it takes everything again, as a disk where room was made.
class TFillingStream : public TMemoryStream {
public:
  explicit TFillingStream(int32_t room) : Room(room) {}
  int32_t WRITE(std::span<const uint8_t> buffer, int32_t offset, int32_t count) override {
    const int32_t taken = std::min(count, Room);
    Room = taken < count ? std::numeric_limits<int32_t>::max() : Room - taken;
    return TMemoryStream::WRITE(buffer, offset, taken);
  }
  int32_t Room;
};

// A disk that fills up under the log: the whole lines before stay, standard error hears of it
// once, and the log writes nothing more, even once there is room again: no piece of a line is
// followed by whole ones.
TEST(Log, AFileLogThatCannotWriteALineSaysSoOnceAndStops) {
  TRef<TFillingStream> stream(new TFillingStream(3 + 5 + 4));
  TRef<TStreamLog> log(new TStreamLog);
  log->Name = u"/full/run.log";
  log->SETSTREAM(stream.get(), false);
  testing::internal::CaptureStderr();
  for (const char16_t* line : {u"one", u"two", u"three", u"four"}) log->STR(line);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(log->Stream, nullptr);
  EXPECT_EQ(stream->GETSIZE(), 3 + 5 + 4);
  std::string written(static_cast<size_t>(stream->GETSIZE()), '\0');
  stream->SETPOSITION(0);
  stream->READANSICHARS(written, 1, static_cast<int32_t>(written.size()));
  EXPECT_EQ(written.substr(0, 8), "\xEF\xBB\xBFone\r\n");
  EXPECT_EQ(said.rfind("Cannot write the log file /full/run.log: ", 0), 0u) << said;
  EXPECT_EQ(said.find("; the log stops here\n"), said.size() - 21) << said;
}

}  // namespace
}  // namespace sp
