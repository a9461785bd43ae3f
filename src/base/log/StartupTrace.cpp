#include "base/log/StartupTrace.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "base/time/MonotonicClock.h"

namespace sp {

namespace {

bool TraceWanted() {
  static const bool wanted = std::getenv("SP_STARTUP_TRACE") != nullptr;
  return wanted;
}

// True the first time the stage is named.
bool FirstMark(const char* name) {
  static std::mutex lock;
  static std::vector<const char*> seen;
  std::lock_guard hold(lock);
  for (const char* s : seen)
    if (std::strcmp(s, name) == 0) return false;
  seen.push_back(name);
  return true;
}

}  // namespace

void STARTUPSTAGE(const char* name) {
  if (!TraceWanted() || !FirstMark(name)) return;
  char line[96];
  const int n = std::snprintf(line, sizeof line, "startup %s %.3f\n", name, MONOTONICMS());
  if (n <= 0) return;
  // One write, so that the line is whole even beside other threads' output.
  [[maybe_unused]] const ssize_t written = ::write(2, line, size_t(n));
}

}  // namespace sp
