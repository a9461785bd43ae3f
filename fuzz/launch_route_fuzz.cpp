// Show texts through the launch route: a web or mail address, a document, a program, any bytes.
// A recording launcher stands in for the desktop, so nothing is started; every request must be
// an address handed on unchanged, a file: URI, or an existing executable file started directly
// (never a shell command line).
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FuzzSetup.h"
#include "base/text/mvUTF8.h"
#include "platform/launch/RUNAPPPROC.h"

namespace {

std::vector<sp::TLaunchRequest> gRequests;
std::string gFolder;

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

// A folder with a program, a document, a sub-folder and a bundle for the paths to find.
void MakeFixtureFolder() {
  char pattern[] = "/tmp/sp-launch-fuzz-XXXXXX";
  const char* made = ::mkdtemp(pattern);
  if (!made) std::abort();
  gFolder = made;
  std::ofstream(gFolder + "/tool") << "#!/bin/sh\n";
  ::chmod((gFolder + "/tool").c_str(), 0755);
  std::ofstream(gFolder + "/doc.pdf") << "%PDF";
  ::mkdir((gFolder + "/sub dir").c_str(), 0755);
  ::mkdir((gFolder + "/bundle.app").c_str(), 0755);
  std::atexit([] { std::filesystem::remove_all(gFolder); });
}

bool IsExecutableFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Malformed UTF-8 is expected: its assertion lines are counted, not printed.
  sp::fuzz::InitializeOnce();
  MakeFixtureFolder();
  sp::RUNAPPPROC::LAUNCHER = [](const sp::TLaunchRequest& request) {
    gRequests.push_back(request);
    return true;
  };
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // First byte: bit 0 starts from the fixture folder, bit 1 puts the name below it.
  const uint8_t mode = data[0];
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  if (mode & 2) text = gFolder + "/" + text;
  const std::u16string name = sp::UTF8TOWIDESTRING(text);
  const std::u16string folder = (mode & 1) ? sp::UTF8TOWIDESTRING(gFolder) : std::u16string();

  gRequests.clear();
  const bool isPath = sp::ISFILEPATH(name);
  const bool launched = sp::LAUNCHBYNAME(name, folder);
  Check(launched == (gRequests.size() == 1));
  Check(gRequests.size() <= 1);
  if (name.empty()) Check(!launched);
  if (!launched) return 0;
  const sp::TLaunchRequest& request = gRequests.front();
  if (request.Kind == sp::TLaunchRequest::Program) {
    Check(isPath);
    Check(!request.Target.empty() && request.Target[0] == '/');
    Check(IsExecutableFile(request.Target));
    Check(!request.Folder.empty());
  } else if (isPath) {
    Check(request.Target.rfind("file:///", 0) == 0);
  } else {
    Check(request.Target == sp::WIDESTRINGTOUTF8(name));
  }
  return 0;
}
