#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

#include "base/threads/QuitRequest.h"

namespace sp {
namespace {

// A load that polls ends the program with status 0 once a quit was requested, and only on the
// thread the program named; a poll before the quit, or on another thread, goes on.
TEST(QuitRequest, APollEndsTheProgramOnlyOnTheNamedThreadOnceAQuitWasRequested) {
  const auto onTheNamedThread = [] {
    ENDATQUITREQUESTON(std::this_thread::get_id());
    POLLQUITREQUEST();
    REQUESTQUIT();
    POLLQUITREQUEST();
    _exit(3);
  };
  EXPECT_EXIT(onTheNamedThread(), ::testing::ExitedWithCode(0), "");
  const auto onAnotherThread = [] {
    ENDATQUITREQUESTON(std::this_thread::get_id());
    REQUESTQUIT();
    std::thread([] { POLLQUITREQUEST(); }).join();
    _exit(3);
  };
  EXPECT_EXIT(onAnotherThread(), ::testing::ExitedWithCode(3), "");
}

}  // namespace
}  // namespace sp
