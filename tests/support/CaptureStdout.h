// Captures what the code under test writes to standard output (assertion lines, reports, logs).
#pragma once

#include <string>

namespace sp::test {

class CaptureStdout {
public:
  CaptureStdout();
  ~CaptureStdout();
  CaptureStdout(const CaptureStdout&) = delete;
  CaptureStdout& operator=(const CaptureStdout&) = delete;
  // Stops capturing (once) and answers everything written since construction.
  std::string Finish();

private:
  int SavedFd = -1;
  int FileFd = -1;
  std::string Text;
};

}  // namespace sp::test
