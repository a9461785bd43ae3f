/*
 * Checks, without opening a device, how the OpenAL output words an error and which wave formats
 * its buffers accept.
 */
#include "media/audio/oalWaveOutDevice.h"

#include <gtest/gtest.h>

#include "CaptureStdout.h"

namespace sp {
namespace {

TEST(OpenALErrors, LineNamesTheCallAndTheCode) {
  test::CaptureStdout capture;
  oalWaveOutDevice::ReportALError("Timer alSourceUnqueueBuffers", 0xA003);
  // Zero is OpenAL's "no error" and must print nothing: the whole captured text is compared below.
  oalWaveOutDevice::ReportALError("alSourcePlay", 0);
  // The code appears twice, in decimal and in hex: 0xA003 = 10 * 4096 + 3 = 40963.
  EXPECT_EQ(capture.Finish(), "!!!ERROR!!! Timer alSourceUnqueueBuffers, Err = 40963 A003\n");
}

TEST(OpenALBuffers, PlayableFormats) {
  struct Case {
    TWaveFormatEx Format;
    bool Playable;
  };
  const Case cases[] = {
      {DEFWAVEFORMAT, true},
      {PcmFormat(1, 22050, 8), true},
      {PcmFormat(2, 8000, 8), true},
      // No OpenAL format: the time played would divide by nothing.
      {PcmFormat(6, 44100), false},
      {PcmFormat(2, 44100, 24), false},
      {PcmFormat(2, 0), false},
  };
  for (const Case& c : cases) EXPECT_EQ(TOpenALWaveOutBuffer::PlayableFormat(c.Format), c.Playable);
}

}  // namespace
}  // namespace sp
