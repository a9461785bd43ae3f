/*
 * Runs ffmpeg through the shell to make files in a temporary folder and to decode them to raw PCM,
 * which is read back as 16-bit samples.
 */
#include "CommandLineFiles.h"

#include <stdlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace sp::test {

namespace {
constexpr const char* kFfmpeg = "ffmpeg -nostdin -v error -y ";
}

CommandLineFiles::CommandLineFiles() {
  char name[] = "/tmp/sp-media-files-XXXXXX";
  // mkdtemp replaces the X's of name in place, so name holds the real path afterwards.
  Folder = mkdtemp(name) ? name : "/tmp";
}

CommandLineFiles::~CommandLineFiles() {
  std::error_code ignored;
  // The shared fallback folder must survive, and the error code keeps remove_all from throwing out
  // of a destructor.
  if (Folder != "/tmp") std::filesystem::remove_all(Folder, ignored);
}

bool CommandLineFiles::Make(const std::string& name, const std::string& args) const {
  return std::system((kFfmpeg + args + " '" + Path(name) + "'").c_str()) == 0;
}

Samples CommandLineFiles::Decode(const std::string& name, const std::string& options) const {
  const std::string pcm = Path(name + ".pcm");
  if (std::system((kFfmpeg + std::string("-i '") + Path(name) + "' " + options + " -f s16le '" +
                   pcm + "'")
                      .c_str()) != 0)
    return {};
  FileBytes bytes = ReadBytes(pcm);
  // An odd last byte is dropped: 5 bytes give 2 samples.
  Samples samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return samples;
}

}  // namespace sp::test
