#include "base/log/wpLog.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

#include "base/core/wpCommandLine.h"
#include "base/files/FileNameText.h"
#include "base/files/WPFILEUTILS.h"
#include "base/files/wpFileStream.h"
#include "base/log/LogOutHook.h"
#include "base/text/mvUTF8.h"
#include "base/time/WPTIMEUTILS.h"
#include "base/time/WPTIMEUTILS_Calendar.h"

namespace sp {
namespace {

constexpr uint8_t kBom[3] = {0xEF, 0xBB, 0xBF};

TLog* gCurLog = nullptr;
// Guards gCurLog alone: held only to swap it or to take a reference on it, never while a line is
// written, so that a replaced log lives on until the last writer lets go of it.
constinit std::mutex gCurLogLock;

std::u16string Ascii(std::string_view text) { return std::u16string(text.begin(), text.end()); }

std::u16string Joined(std::u16string_view prefix, std::u16string_view middle,
                      std::u16string_view suffix) {
  std::u16string line;
  line.reserve(prefix.size() + middle.size() + suffix.size());
  line.append(prefix).append(middle).append(suffix);
  return line;
}

std::u16string Int32Text(int64_t value) {
  return Ascii(std::to_string(static_cast<int32_t>(static_cast<uint32_t>(value))));
}

std::u16string FloatText(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.16g", value);
  return Ascii(text);
}

template <class T, class ToText>
std::u16string JoinedList(std::span<const T> values, ToText toText) {
  std::u16string list;
  for (size_t i = 0; i < values.size(); ++i) {
    if (i) list += u", ";
    list += toText(values[i]);
  }
  return list;
}

// The reader of a log file that cannot be written learns it on standard error.
void SayCannotWrite(const std::u16string& name, int error, const char* consequence) {
  std::fprintf(stderr, "Cannot write the log file %s: %s; %s\n",
               WIDESTRINGTOUTF8(FILENAMEFORDISPLAY(name)).c_str(), std::strerror(error),
               consequence);
}

}  // namespace

// ---- TLog

TLog::TLog() : OutProc([this](const std::u16string& line) { DEFOUTPROC(line); }) {}

void TLog::DEFOUTPROC(const std::u16string&) {}

void TLog::STR(std::u16string_view text) {
  // One lock per line: lines of different threads never interleave.
  std::lock_guard<std::recursive_mutex> hold(Lock);
  std::u16string line = Ascii(Indent);
  line.append(text);
  if (OutProc) OutProc(line);
}

void TLog::INT(std::u16string_view prefix, int64_t value, std::u16string_view suffix) {
  STR(Joined(prefix, Int32Text(value), suffix));
}

void TLog::NUM(std::u16string_view prefix, double value, std::u16string_view suffix) {
  STR(Joined(prefix, FloatText(value), suffix));
}

void TLog::NUMS(std::u16string_view prefix, std::span<const double> values,
                std::u16string_view suffix) {
  STR(Joined(prefix, JoinedList(values, FloatText), suffix));
}

void TLog::BOOL(std::u16string_view prefix, bool value, std::u16string_view suffix) {
  STR(Joined(prefix, value ? u"True" : u"False", suffix));
}

void TLog::INTS(std::u16string_view prefix, std::span<const int64_t> values,
                std::u16string_view suffix) {
  STR(Joined(prefix, JoinedList(values, Int32Text), suffix));
}

void TLog::SIZE(std::u16string_view prefix, const TSize& size, std::u16string_view suffix) {
  const int64_t values[] = {size.cx, size.cy};
  INTS(prefix, values, suffix);
}

void TLog::RECT(std::u16string_view prefix, const TRect& rect, std::u16string_view suffix) {
  const int64_t values[] = {rect.Left, rect.Top, rect.Right, rect.Bottom};
  INTS(prefix, values, suffix);
}

void TLog::TIMESTART(uint32_t& startMs) { startMs = WPTIMEUTILS::TIMEGETTIME(); }

void TLog::TIMEEND(std::u16string_view prefix, uint32_t startMs, std::u16string_view suffix) {
  INT(prefix, static_cast<int32_t>(WPTIMEUTILS::TIMEGETTIME() - startMs), suffix);
}

void TLog::SECTIONEND(std::u16string_view text) {
  std::lock_guard<std::recursive_mutex> hold(Lock);
  Indent.erase(0, 2);
  if (!text.empty()) STR(text);
}

void TLog::STDPROLOG() {
  STR(u"");
  STR(std::u16string(64, u'='));
  STR(u"Program : " + PROGRAMFILE());
  STR(u"started : " + DATETIME2STR(wpLog::STARTDATETIME));
  STR(std::u16string(64, u'='));
}

void TLog::STDEPILOG() {
  STR(u"");
  STR(std::u16string(64, u'-'));
  STR(u"Program stoped : " + GETDATETIMESTR() + u" (work time : " +
      Ascii(std::to_string(GETSTARTDELTATIME())) + u" ms)");
  STR(std::u16string(64, u'-'));
}

// ---- TStdLog, TStreamLog, TFileLog

void TStdLog::DEFOUTPROC(const std::u16string& line) {
  // One write per line, so that the line reaches the output whole.
  WriteStdOut(WIDESTRINGTOUTF8(line) + "\n");
}

void TStreamLog::DEFOUTPROC(const std::u16string& line) {
  if (!Stream) return;
  bool written = Stream->GETSIZE() != 0 || Stream->WRITE(kBom, 3) == 3;
  TBYTEDYNARRAY bytes = STRINGTOUTF8(line, 1, static_cast<int32_t>(line.size()));
  bytes.push_back('\r');
  bytes.push_back('\n');
  if (written)
    written = Stream->WRITE(bytes, static_cast<int32_t>(bytes.size())) ==
              static_cast<int32_t>(bytes.size());
  if (written) return;
  // A full disk: said once, and the log ends there rather than go on with pieces of lines.
  const int error = errno;
  if (!Name.empty()) SayCannotWrite(Name, error, "the log stops here");
  CLOSE();
}

void TStreamLog::SETSTREAM(TStream* stream, bool owns) {
  std::lock_guard<std::recursive_mutex> hold(Lock);
  if (stream != Stream) CLOSE();
  Stream = stream;
  OwnsStream = owns;
}

void TStreamLog::CLOSE() {
  std::lock_guard<std::recursive_mutex> hold(Lock);
  TStream* stream = std::exchange(Stream, nullptr);
  if (OwnsStream) Free(stream);
}

void TStreamLog::DISPOSE() {
  CLOSE();
  TStdLog::DISPOSE();
}

TFileLog::TFileLog(const std::u16string& fileName, bool append) {
  TFileStream* stream = nullptr;
  Name = fileName.empty() ? GETDEFLOGNAME() : fileName;
  try {
    stream = new TFileStream(Name, 2, 2, append ? 0 : 1);
    if (append) stream->SETPOSITION(stream->GETSIZE());
  } catch (const std::exception&) {
    // The program goes on without its log, and says so.
    SayCannotWrite(Name, errno, "no log is written");
    FreeAndNil(stream);
  }
  SETSTREAM(stream, true);
}

// ---- unit state

namespace wpLog {
TDATETIME STARTDATETIME;
uint32_t STARTTIME = 0;

void InitUnit() {
  STARTDATETIME = GETLOCALTIME();
  STARTTIME = WPTIMEUTILS::TIMEGETTIME();
  {
    std::lock_guard<std::mutex> hold(gCurLogLock);
    if (!gCurLog) gCurLog = new TLog();
  }
  LOGOUTPROC = LOGOUTGATE;
}

void DoneUnit() {
  LOGOUTPROC = nullptr;
  TLog* last = nullptr;
  {
    std::lock_guard<std::mutex> hold(gCurLogLock);
    last = std::exchange(gCurLog, nullptr);
  }
  Free(last);
}
}  // namespace wpLog

TRef<TLog> LOG() {
  std::lock_guard<std::mutex> hold(gCurLogLock);
  return TRef<TLog>::Share(gCurLog);
}

void SETLOG(TLog* newLog) {
  if (!newLog) {
    RESETLOG();
    return;
  }
  TLog* old = nullptr;
  {
    std::lock_guard<std::mutex> hold(gCurLogLock);
    if (newLog == gCurLog) return;
    old = std::exchange(gCurLog, newLog);
  }
  // Outside the lock: closing a file log may take a while, and writers still holding the old
  // log keep it alive until their line is done.
  Free(old);
}

void RESETLOG() { SETLOG(new TLog()); }

void LOGOUTGATE(std::u16string_view text) {
  if (TRef<TLog> log = LOG()) log->STR(text);
}

std::u16string GETDEFLOGNAME() { return CHANGEFILEEXT(PROGRAMFILE(), u".log"); }

uint32_t GETSTARTDELTATIME() { return WPTIMEUTILS::TIMEGETTIME() - wpLog::STARTTIME; }

std::u16string DATETIME2STR(const TDATETIME& dateTime) {
  return DATETIMETOSTRING(dateTime, u"DD.MM.YYYY", TF_HOURMINUTESECONDMILLISECOND);
}

std::u16string GETDATETIMESTR() { return DATETIME2STR(GETLOCALTIME()); }

}  // namespace sp
