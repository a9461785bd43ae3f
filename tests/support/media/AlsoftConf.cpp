/*
 * Builds configuration texts and hands one to OpenAL Soft through a file and the process
 * environment.
 */
#include "AlsoftConf.h"

#include <stdlib.h>

#include <fstream>

namespace sp::test {

void UseAlsoftConf(const std::string& folder, const std::string& text) {
  std::string path = folder + "/alsoft.conf";
  // The temporary stream closes at the end of this statement, so the text is on disk before
  // ALSOFT_CONF names it.
  std::ofstream(path) << text;
  // An inherited ALSOFT_DRIVERS would override the drivers line of the file.
  unsetenv("ALSOFT_DRIVERS");
  setenv("ALSOFT_CONF", path.c_str(), 1);
}

std::string WaveRecorderConf(const std::string& waveFile) {
  return "[general]\n"
         "drivers=wave\n"
         "frequency=44100\n"
         "channels=stereo\n"
         "sample-type=int16\n"
         "dither=false\n"
         "output-limiter=false\n"
         "[wave]\n"
         "file=" + waveFile + "\n";
}

std::string NullOutputConf() {
  return "[general]\n"
         "drivers=null\n"
         "frequency=44100\n";
}

}  // namespace sp::test
