// Files the tests make at run time with the ffmpeg command line, in a private folder, and the
// command line's own decode of them as the reference to compare with.
#pragma once

#include <string>

#include "SoundFiles.h"

namespace sp::test {

class CommandLineFiles {
public:
  CommandLineFiles();
  ~CommandLineFiles();
  CommandLineFiles(const CommandLineFiles&) = delete;
  CommandLineFiles& operator=(const CommandLineFiles&) = delete;
  // Runs "ffmpeg ARGS name" with the file's path below the folder; false when the command fails.
  bool Make(const std::string& name, const std::string& args) const;
  // The file's sound as the command line decodes it to 16-bit samples; `options` go before the
  // output (for example "-ac 2" to fold it to stereo).
  Samples Decode(const std::string& name, const std::string& options = "") const;
  std::string Path(const std::string& name) const { return Folder + "/" + name; }

private:
  std::string Folder;
};

}  // namespace sp::test
