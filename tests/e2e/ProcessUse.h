// What a running process uses, read from /proc: resident memory, threads, open files and the
// processor time it has had; and the most of each over the passes of a repeating show, sampled
// on the test's clock. Header-only.
#pragma once

#include <dirent.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace sp::test {

struct TProcessUse {
  double ResidentMiB = 0;
  int Threads = 0;
  int OpenFiles = 0;
  // User and system time together.
  double CpuSeconds = 0;
};

// The process's use now; false when it has gone.
inline bool ReadProcessUse(pid_t pid, TProcessUse& use) {
  const std::string root = "/proc/" + std::to_string(pid);
  std::ifstream status(root + "/status");
  if (!status) return false;
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) use.ResidentMiB = std::stod(line.substr(6)) / 1024.0;
    if (line.rfind("Threads:", 0) == 0) use.Threads = std::stoi(line.substr(8));
  }
  use.OpenFiles = 0;
  if (DIR* fds = opendir((root + "/fd").c_str())) {
    while (const dirent* entry = readdir(fds))
      if (entry->d_name[0] != '.') ++use.OpenFiles;
    closedir(fds);
  }
  // utime and stime are the 14th and 15th fields; the 2nd, the name in parentheses, may hold
  // blanks, so counting starts after its closing parenthesis (the 3rd field).
  std::ifstream statFile(root + "/stat");
  std::string stat((std::istreambuf_iterator<char>(statFile)), {});
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return false;
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  use.CpuSeconds = double(utime + stime) / double(sysconf(_SC_CLK_TCK));
  return true;
}

// The most of each measure over one pass, and the processor time the pass took.
struct TPassUse {
  double MostResidentMiB = 0;
  int MostThreads = 0;
  int MostOpenFiles = 0;
  double CpuSeconds = 0;
};

// Samples of a process gathered into passes of equal length on the sampler's clock.
class TPassRecorder {
 public:
  explicit TPassRecorder(double passSeconds) : PassSeconds(passSeconds) {}

  // A sample taken at seconds from the start of the first pass.
  void ADD(double seconds, const TProcessUse& use) {
    const auto pass = static_cast<size_t>(std::max(seconds, 0.0) / PassSeconds);
    if (pass >= Passes.size()) {
      // The processor time of a pass runs from the last sample of the one before.
      if (!Passes.empty()) Passes.back().CpuSeconds = use.CpuSeconds - PassStartCpu;
      PassStartCpu = use.CpuSeconds;
      Passes.resize(pass + 1);
    }
    TPassUse& p = Passes[pass];
    p.MostResidentMiB = std::max(p.MostResidentMiB, use.ResidentMiB);
    p.MostThreads = std::max(p.MostThreads, use.Threads);
    p.MostOpenFiles = std::max(p.MostOpenFiles, use.OpenFiles);
    p.CpuSeconds = use.CpuSeconds - PassStartCpu;
  }
  // Whole passes recorded: every one but the pass still on.
  size_t COMPLETE() const { return Passes.empty() ? 0 : Passes.size() - 1; }
  const TPassUse& PASS(size_t index) const { return Passes.at(index); }

  // The heading of the table and the line of one pass (counted from 0, shown from 1).
  static constexpr const char* HEADER = "pass  resident MiB  threads  open files  cpu s\n";
  std::string LINE(size_t index) const {
    const TPassUse& p = Passes.at(index);
    char line[96];
    std::snprintf(line, sizeof line, "%4zu  %12.1f  %7d  %10d  %5.2f\n", index + 1,
                  p.MostResidentMiB, p.MostThreads, p.MostOpenFiles, p.CpuSeconds);
    return line;
  }
  // Every whole pass, for a failure's message.
  std::string TABLE() const {
    std::string text = HEADER;
    for (size_t i = 0; i < COMPLETE(); ++i) text += LINE(i);
    return text;
  }

 private:
  double PassSeconds;
  double PassStartCpu = 0;
  std::vector<TPassUse> Passes;
};

}  // namespace sp::test
