// Chooses OpenAL Soft's back end for a test: an alsoft.conf written into the test's own folder
// and named by ALSOFT_CONF. OpenAL Soft reads its configuration once, at the first OpenAL call of
// the process, so a test process takes one configuration (ctest runs each test in its own).
#pragma once

#include <string>

namespace sp::test {

// Writes folder/alsoft.conf with the text and points ALSOFT_CONF at it.
void UseAlsoftConf(const std::string& folder, const std::string& text);
// A configuration that records what is played, sample for sample at 16-bit stereo 44100 Hz, into
// the wave file.
std::string WaveRecorderConf(const std::string& waveFile);
// A configuration that plays nowhere, in real time.
std::string NullOutputConf();

}  // namespace sp::test
