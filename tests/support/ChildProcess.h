// Runs part of a test in a forked child under conditions the test process itself must not take
// on: a capped address space, or a user without the superuser's rights. The child's GoogleTest
// failures print from the child and come back as its exit code. Header-only.
#pragma once

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <string>

namespace sp::test {

// Exit codes of a child: body failed, setting up the child failed, an allocation failed.
inline constexpr int kChildFailed = 1;
inline constexpr int kChildSetupFailed = 2;
inline constexpr int kChildAllocationFailed = 3;

// Runs setup, then body, in a forked child; answers its exit code (128 + signal when killed).
inline int RunInChild(const std::function<bool()>& setup, const std::function<void()>& body) {
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = fork();
  if (pid == 0) {
    if (!setup()) _exit(kChildSetupFailed);
    body();
    std::fflush(stdout);
    _exit(::testing::Test::HasFailure() ? kChildFailed : 0);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return kChildSetupFailed;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A size the kernel reports for this process, in bytes: "VmSize:", "VmPeak:", ...
inline size_t ProcessStatusBytes(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string key;
  size_t kilobytes = 0;
  while (status >> key) {
    if (key == field) return status >> kilobytes ? kilobytes * 1024 : 0;
    status.ignore(4096, '\n');
  }
  return 0;
}

// The virtual memory the process holds now, in bytes (sanitizers reserve terabytes of it).
inline size_t AddressSpaceInUse() { return ProcessStatusBytes("VmSize:"); }

// Runs body in a child whose address space may grow by headroom bytes at most, so that any
// allocation a hostile header asks for fails there. A failed allocation ends the child with
// kChildAllocationFailed before anyone can catch it (under AddressSanitizer, the sanitizer's own
// out-of-memory report ends it). Answers the child's exit code: 0 when body passed.
inline int RunWithAddressSpaceLimit(size_t headroom, const std::function<void()>& body) {
  return RunInChild(
      [headroom] {
        std::set_new_handler([] { _exit(kChildAllocationFailed); });
        const rlim_t cap = AddressSpaceInUse() + headroom;
        const rlimit limit{cap, cap};
        return setrlimit(RLIMIT_AS, &limit) == 0;
      },
      body);
}

// Runs body in a child that the alarm signal ends after the given seconds, so that a hang fails
// the test then instead of at the run's timeout. Answers the child's exit code: 0 when body
// passed, 128 + SIGALRM when it hung.
inline int RunWithDeadline(unsigned seconds, const std::function<void()>& body) {
  return RunInChild([seconds] { return alarm(seconds), true; }, body);
}

// The unprivileged user of Debian systems.
inline constexpr uid_t kNobody = 65534;

// Runs body as a user that permissions bind: for the superuser in a child that hands the tree at
// path to nobody and becomes nobody, for anyone else right here. Answers whether body passed.
inline bool RunUnprivileged(const std::string& tree, const std::function<void()>& body) {
  if (geteuid() != 0) {
    body();  // its failures are this process's own
    return true;
  }
  const auto handOver = [&tree] {
    namespace fs = std::filesystem;
    std::error_code error;
    if (lchown(tree.c_str(), kNobody, kNobody) != 0) return false;
    for (const auto& entry : fs::recursive_directory_iterator(tree, error))
      if (lchown(entry.path().c_str(), kNobody, kNobody) != 0) return false;
    return !error && setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0;
  };
  return RunInChild(handOver, body) == 0;
}

}  // namespace sp::test
