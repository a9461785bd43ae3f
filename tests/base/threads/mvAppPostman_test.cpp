/*
 * Checks that a postman exists during the tests and that disposing one prints a report only when
 * messages are left in its list.
 */
#include "base/threads/mvAppPostman.h"

#include <gtest/gtest.h>

#include "CaptureStdout.h"

namespace sp {
namespace {

TEST(AppPostman, LivesBetweenStartAndExitAndGoesSilentlyWhenEmpty) {
  ASSERT_NE(APPPOSTMAN(), nullptr);
  EXPECT_EQ(APPPOSTMAN()->GETMESSAGES()->GetCount(), 0);
  test::CaptureStdout out;
  Free(new TAppPostman);
  EXPECT_EQ(out.Finish(), "");
}

TEST(AppPostman, ReportsMessagesLeftInItsList) {
  auto* postman = new TAppPostman;
  auto leftOver = MakeRef<TAppPostman>();  // any object will do as a stray message
  postman->GETMESSAGES()->ADD(leftOver.get());
  test::CaptureStdout out;
  Free(postman);
  // Searching backwards from position 0 can match only at the start, so the line number after the
  // prefix stays open.
  EXPECT_EQ(out.Finish().rfind(
                "Assertion: Invalid Messages List at TAppPostman.Dispose at mvAppPostman.cpp line:", 0),
            0u);
}

}  // namespace
}  // namespace sp
