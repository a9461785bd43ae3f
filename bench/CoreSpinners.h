// The contended mode of the benchmarks that draw in a window: with SP_BENCH_CONTENDED=1 a spinning
// process runs on each core the benchmark may run on (its CPU affinity, e.g. `taskset -c 4-7`),
// as a build or a busy browser would keep a desktop's cores, so that the benchmark's threads and
// the software renderer's share every core with one. Header-only; made and ended on one thread.
#pragma once

#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace sp::bench {

class TCoreSpinners {
 public:
  // Starts the spinners when SP_BENCH_CONTENDED is set and not "0"; none otherwise.
  TCoreSpinners() {
    const char* wanted = getenv("SP_BENCH_CONTENDED");
    if (!wanted || !*wanted || std::string_view(wanted) == "0") return;
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (sched_getaffinity(0, sizeof cores, &cores) != 0) return;
    for (int core = 0; core < CPU_SETSIZE; ++core)
      if (CPU_ISSET(core, &cores)) Start(core);
  }
  ~TCoreSpinners() {
    for (pid_t pid : Pids) kill(pid, SIGKILL);
    for (pid_t pid : Pids) waitpid(pid, nullptr, 0);
  }
  TCoreSpinners(const TCoreSpinners&) = delete;
  TCoreSpinners& operator=(const TCoreSpinners&) = delete;

  int32_t Count() const { return int32_t(Pids.size()); }

 private:
  // A shell's endless loop on one core, as a process of its own. Made with vfork, which shares
  // the benchmark's memory until the exec: a fork would mark every page of the benchmark
  // copy-on-write, and the benchmark would pay a page fault for each page it writes after. The
  // child makes system calls only, and ends with the benchmark even when that is killed.
  void Start(int core) {
    char sh[] = "sh", c[] = "-c", loop[] = "while :; do :; done";
    char* argv[] = {sh, c, loop, nullptr};
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(core, &one);
    const pid_t pid = vfork();
    if (pid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      sched_setaffinity(0, sizeof one, &one);
      execv("/bin/sh", argv);
      _exit(127);
    }
    if (pid > 0) Pids.push_back(pid);
  }

  std::vector<pid_t> Pids;
};

}  // namespace sp::bench
