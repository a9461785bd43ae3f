// The render layer's hooks as the platform fills them are called on the engine thread: they only
// record and post, and the main loop performs what they posted.
#include <glib.h>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/gtk/macOpenGLForm.h"
#include "render/device/DisplayHooks.h"
#include "render/egl/MACOPENGLEVENTS.h"

namespace sp {
namespace {

TEST(OpenGLFormHooks, EngineThreadsRecordAndPostWithoutWaitingForTheMainLoop) {
  ASSERT_TRUE(DISPLAYHOOKS().SetFullScreen);
  ASSERT_TRUE(POSTOPENGLEVENT());
  std::vector<std::thread> engines;
  for (int t = 0; t < 4; ++t) {
    engines.emplace_back([t] {
      for (int i = 0; i < 50; ++i) {
        TNativeWindow window = 0x1000 + t;
        EXPECT_TRUE(DISPLAYHOOKS().SetFullScreen(window, 0, i % 2 == 0));
        EXPECT_TRUE(SENDFULLSCREENCHANGENOTIFY(nullptr, window));
        EXPECT_TRUE(SENDAPPRELEASESCREENREQUEST(i % 3 == 0));
        EXPECT_TRUE(SENDAPPRESTORESCREENREQUEST());
      }
    });
  }
  // The main loop is not running while they post: none of them may wait for it.
  for (std::thread& engine : engines) engine.join();
  // No controller exists: performing the events finds nobody and drops them.
  int performed = 0;
  while (g_main_context_iteration(nullptr, FALSE)) ++performed;
  EXPECT_GT(performed, 0);
}

}  // namespace
}  // namespace sp
