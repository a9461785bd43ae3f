// The process-wide log: one object, replaceable, writing nothing by default, to standard output or
// to a UTF-8 file with CR LF line ends; no levels and no time stamps. Every line is written under
// the log's lock, so lines of different threads never interleave.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "base/core/RunTimeTypes.h"
#include "base/core/SysObj2.h"
#include "base/streams/mvStream.h"
#include "base/time/MVDATETIMEUTILS.h"

namespace sp {

// The silent log: lines go to its output procedure, which does nothing.
class TLog : public TRefObject {
public:
  using TOutProc = std::function<void(const std::u16string& line)>;

  // Receives each finished line; the log's own DEFOUTPROC unless a caller replaces it.
  TOutProc OutProc;
  // Put in front of every line (8-bit text).
  std::string Indent;

  TLog();

  virtual void DEFOUTPROC(const std::u16string& line);
  // Hands Indent + text to OutProc as one line.
  virtual void STR(std::u16string_view text);

  // Prefix, the low 32 bits of value as a signed number, suffix.
  void INT(std::u16string_view prefix, int64_t value, std::u16string_view suffix);
  // 16 significant digits.
  void NUM(std::u16string_view prefix, double value, std::u16string_view suffix);
  void NUMS(std::u16string_view prefix, std::span<const double> values, std::u16string_view suffix);
  void BOOL(std::u16string_view prefix, bool value, std::u16string_view suffix);
  void INTS(std::u16string_view prefix, std::span<const int64_t> values, std::u16string_view suffix);
  void SIZE(std::u16string_view prefix, const TSize& size, std::u16string_view suffix);
  void RECT(std::u16string_view prefix, const TRect& rect, std::u16string_view suffix);
  void TIMESTART(uint32_t& startMs);
  // Prefix, the milliseconds since startMs (as a signed 32-bit number), suffix.
  void TIMEEND(std::u16string_view prefix, uint32_t startMs, std::u16string_view suffix);
  // Drops two characters of Indent, then writes text when there is any.
  void SECTIONEND(std::u16string_view text);
  void STDPROLOG();
  void STDEPILOG();

protected:
  // Held for each line; recursive so that an output procedure may log again.
  std::recursive_mutex Lock;
};

class TStdLog : public TLog {
public:
  // The line and a line end on standard output.
  void DEFOUTPROC(const std::u16string& line) override;
};

class TStreamLog : public TStdLog {
public:
  TStream* Stream = nullptr;
  bool OwnsStream = false;
  // The file the stream writes to, named on standard error when it cannot be written; empty for
  // a stream of no name.
  std::u16string Name;

  // The UTF-8 byte-order mark first when the stream is empty, then the line in UTF-8 and CR LF;
  // nothing without a stream. A stream that takes less than it is given is closed: the log
  // stops there.
  void DEFOUTPROC(const std::u16string& line) override;
  // A different stream first closes the current one.
  void SETSTREAM(TStream* stream, bool owns);
  // Frees the stream when owned and forgets it.
  virtual void CLOSE();

protected:
  void DISPOSE() override;
};

class TFileLog : public TStreamLog {
public:
  // An empty name means GETDEFLOGNAME. Append keeps the file's lines and writes after them;
  // otherwise the file is replaced. A file that cannot be opened gives a silent log, and a line
  // on standard error that says so.
  TFileLog(const std::u16string& fileName, bool append);
};

// The current log, held for the caller; never nil while the unit is up. Any thread: a log that
// another thread replaces meanwhile stays alive until the handle goes, so keep the handle only for
// the lines at hand (LOG()->STR(...)) and call LOG() again for later ones.
TRef<TLog> LOG();
// Nil installs a new silent log; another log takes the caller's reference and becomes current, and
// the current one loses the unit's reference (it is freed once no writer holds it). Any thread.
void SETLOG(TLog* newLog);
void RESETLOG();
// The current log's STR; the unit installs it as LOGOUTPROC.
void LOGOUTGATE(std::u16string_view text);
// The program's path with the extension ".log".
std::u16string GETDEFLOGNAME();
// Milliseconds since the unit came up.
uint32_t GETSTARTDELTATIME();
// "DD.MM.YYYY hh:mm:ss.zzz".
std::u16string DATETIME2STR(const TDATETIME& dateTime);
std::u16string GETDATETIMESTR();

namespace wpLog {
// The local date and time and the clock when the unit came up.
extern TDATETIME STARTDATETIME;
extern uint32_t STARTTIME;
void InitUnit();
void DoneUnit();
}  // namespace wpLog

}  // namespace sp
