/*
 * Redirects descriptor 1 into a temporary file on construction; the first Finish restores it and
 * reads the file back.
 */
#include "CaptureStdout.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "base/core/AssertionRepeats.h"

namespace sp::test {

CaptureStdout::CaptureStdout() {
  // Text buffered earlier would otherwise land in the capture.
  std::fflush(stdout);
  // What the test reads starts afresh: a line it causes again is written again.
  FORGETLASTASSERTION();
  char name[] = "/tmp/sp-capture-XXXXXX";
  FileFd = mkstemp(name);
  if (FileFd < 0) throw std::runtime_error("cannot create capture file");
  // The open descriptor keeps the nameless file alive until it is closed.
  unlink(name);
  SavedFd = dup(STDOUT_FILENO);
  dup2(FileFd, STDOUT_FILENO);
}

CaptureStdout::~CaptureStdout() { Finish(); }

std::string CaptureStdout::Finish() {
  // -1 marks a finished capture, so the destructor's call does nothing after an explicit one.
  if (SavedFd < 0) return Text;
  std::fflush(stdout);
  dup2(SavedFd, STDOUT_FILENO);
  close(SavedFd);
  SavedFd = -1;
  // Both descriptors share one offset, left at the end by the writes.
  lseek(FileFd, 0, SEEK_SET);
  char buf[4096];
  ssize_t n;
  while ((n = read(FileFd, buf, sizeof buf)) > 0) Text.append(buf, static_cast<size_t>(n));
  close(FileFd);
  FileFd = -1;
  return Text;
}

}  // namespace sp::test
