#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

#include "base/threads/QuitRequest.h"

namespace sp {
namespace {

// A load that polls is cancelled once a quit was requested, only on the thread that armed the
// polls and only while they are armed; a poll before the quit, on another thread or after the
// scope goes on. The quit is for the whole process: each case runs in a child.
TEST(QuitRequest, APollCancelsTheLoadOnlyOnTheArmedThreadOnceAQuitWasRequested) {
  const auto onTheArmedThread = [] {
    TLoadCancelledByQuit armed;
    POLLQUITREQUEST();
    REQUESTQUIT();
    try {
      POLLQUITREQUEST();
    } catch (const ELoadCancelled&) {
      _exit(7);
    }
    _exit(3);
  };
  EXPECT_EXIT(onTheArmedThread(), ::testing::ExitedWithCode(7), "");
  const auto elsewhere = [] {
    REQUESTQUIT();
    {
      TLoadCancelledByQuit armed;
      std::thread([] { POLLQUITREQUEST(); }).join();
    }
    POLLQUITREQUEST();
    _exit(3);
  };
  EXPECT_EXIT(elsewhere(), ::testing::ExitedWithCode(3), "");
}

}  // namespace
}  // namespace sp
