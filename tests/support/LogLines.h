// Collects the lines written to a log (the current one unless given) while it lives; the log's
// own output comes back when it goes. For single-threaded tests.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "base/log/wpLog.h"

namespace sp::test {

class TLogLines {
 public:
  explicit TLogLines(TRef<TLog> log = LOG()) : Log(std::move(log)), Saved(Log->OutProc) {
    Log->OutProc = [this](const std::u16string& line) { Lines.push_back(line); };
  }
  explicit TLogLines(TLog* log) : TLogLines(TRef<TLog>::Share(log)) {}
  ~TLogLines() { Log->OutProc = Saved; }
  TLogLines(const TLogLines&) = delete;
  TLogLines& operator=(const TLogLines&) = delete;

  std::vector<std::u16string> Lines;

 private:
  TRef<TLog> Log;
  TLog::TOutProc Saved;
};

}  // namespace sp::test
