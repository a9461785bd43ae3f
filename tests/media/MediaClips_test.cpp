// Makes the clips of the media tests; the run's setup step runs it before the suites that use them.
#include <gtest/gtest.h>

#include "VideoClips.h"

TEST(MediaClips, AreMadeByTheCommandLine) { EXPECT_TRUE(sp::test::VideoClips::Get().Made()); }
