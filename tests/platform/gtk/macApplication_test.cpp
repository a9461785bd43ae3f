/*
 * Exercises the application object on one thread: its message queue, its start and end, modal
 * loops and quit signals. Tests register callbacks by message id, queue work with POST, SEND or
 * timers, and then call RUN, which turns the default GLib main context until TERMINATE and
 * finalises before it returns. The callbacks note what happened, and the probes count in a shared
 * counter when their data is released. That context, MACAPP and APP are global, so each fixture
 * test creates its own application and drains the context afterwards.
 */
#include "platform/gtk/macApplication.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <stdexcept>
#include <string>
#include <vector>

#include "ApplicationFixtures.h"
#include "CaptureStdout.h"
#include "base/log/wpLog.h"
#include "base/threads/QuitRequest.h"

namespace sp {
namespace {

using test::After;
using test::LoopGuard;
using test::OnEvent;
using test::TAppCallback;
using test::TReleaseProbe;

class Application : public ::testing::Test {
 protected:
  void SetUp() override {
    CREATEMVAPPLICATION();
    app = MACAPP;
    ASSERT_EQ(APP, app);
    app->INITIALIZE();
  }
  void TearDown() override {
    // A test may have freed the application itself; MACAPP is then null and must not be freed
    // again.
    if (MACAPP) Free(MACAPP);
    EXPECT_EQ(APP, nullptr);
    // Idle sources left by a test must not reach the next one's application.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }

  TmacApplication* app = nullptr;
  // Counts the probes destroyed so far. As a fixture member it is still there when TearDown frees
  // the application and the data in its queue.
  std::atomic<int> released{0};
  std::vector<uint32_t> performed;
};

TEST_F(Application, PostsRunLaterOnTheLoopInOrderAndReleaseTheirDataAfterTheCallbacks) {
  bool dataAliveInCallback = true;
  TAppCallback record = [&](uint32_t id, TRefObject* data) {
    performed.push_back(id);
    // When message n is performed, the n - 1 before it have released their data and its own is
    // still alive: at id 3 the count is 2.
    dataAliveInCallback = dataAliveInCallback && data && released.load() == int(id) - 1;
    if (id == 3) app->TERMINATE();
  };
  for (uint32_t id : {1u, 2u, 3u}) OnEvent(app, id, &record);
  for (uint32_t id : {1u, 2u, 3u}) app->POST(id, new TReleaseProbe(&released));
  // Nothing runs before the loop does.
  EXPECT_TRUE(performed.empty());
  EXPECT_FALSE(app->ISPENDINGEMPTY());
  // The guard ends a run that hangs, after 5000 ms; Fired staying false shows that the loop ended
  // by itself.
  LoopGuard guard(5000);
  app->RUN();
  EXPECT_FALSE(guard.Fired);
  EXPECT_EQ(performed, (std::vector<uint32_t>{1, 2, 3}));
  EXPECT_TRUE(dataAliveInCallback);
  EXPECT_EQ(released.load(), 3);
  EXPECT_TRUE(app->ISPENDINGEMPTY());
}

TEST_F(Application, APostWithoutCallbacksOnlyReleasesItsData) {
  app->POST(77, new TReleaseProbe(&released));
  app->POST(78, nullptr);
  // The loop is told to end before it starts, so both messages have to be completed on RUN's way
  // out. The second has no data to release.
  app->TERMINATE();
  app->RUN();
  EXPECT_EQ(released.load(), 1);
  EXPECT_TRUE(app->ISPENDINGEMPTY());
}

TEST_F(Application, SendOnTheMainThreadRunsNestedAndLeavesTheDataWithTheSender) {
  TAppCallback record = [&](uint32_t id, TRefObject*) { performed.push_back(id); };
  OnEvent(app, 5, &record);
  TRef<TReleaseProbe> data(new TReleaseProbe(&released));
  // SEND does not take over the reference: the callback has run by the time it returns, and the
  // probe lives on in the sender's TRef.
  app->SEND(5, data.get());
  EXPECT_EQ(performed, std::vector<uint32_t>{5});
  EXPECT_EQ(released.load(), 0);
  // Also once terminated: the caller still finds its callbacks done on return.
  app->TERMINATE();
  app->SEND(5, data.get());
  EXPECT_EQ(performed, (std::vector<uint32_t>{5, 5}));
  EXPECT_EQ(released.load(), 0);
  EXPECT_TRUE(app->ISPENDINGEMPTY());
}

TEST_F(Application, APostWhileTheLoopQuitsIsPerformedOnceByFinalizeAfterTheEndEvent) {
  TAppCallback record = [&](uint32_t id, TRefObject*) {
    performed.push_back(id);
    if (id == 1) {
      app->TERMINATE();
      app->POST(2, new TReleaseProbe(&released));
      // The loop may iterate again before it returns: it must leave the message pending.
      g_main_context_iteration(nullptr, FALSE);
    }
  };
  // Id 0 is not posted here; it is the end event. Message 2 waits behind it, hence the order 1, 0,
  // 2.
  for (uint32_t id : {0u, 1u, 2u}) OnEvent(app, id, &record);
  app->POST(1, nullptr);
  LoopGuard guard(5000);
  app->RUN();
  EXPECT_FALSE(guard.Fired);
  EXPECT_EQ(performed, (std::vector<uint32_t>{1, 0, 2}));
  EXPECT_EQ(released.load(), 1);
  // Idle sources of the message that FINALIZE performed find nothing left.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_EQ(performed.size(), 3u);
}

TEST_F(Application, TerminateBeforeRunMakesRunReturnAtOnce) {
  app->TERMINATE();
  LoopGuard guard(5000);
  const auto start = std::chrono::steady_clock::now();
  app->RUN();
  EXPECT_FALSE(guard.Fired);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_TRUE(app->GETTERMINATED());
  // INITIALIZE clears the terminated flag, so the same application can run again.
  app->INITIALIZE();
  EXPECT_FALSE(app->GETTERMINATED());
}

TEST_F(Application, TerminateInsideAModalLoopEndsRunOnlyOnceThatLoopHasEnded) {
  std::vector<std::string> order;
  TAppCallback modal = [&](uint32_t, TRefObject*) {
    TModalLoop loop;
    // The timers refer to locals of this callback. That holds because the modal loop returns after
    // the later one, at 60 ms, by which time TERMINATE has long been called.
    After(10, [&] { order.push_back("terminate"), app->TERMINATE(); });
    After(60, [&] { order.push_back("end modal"), loop.END(); });
    EXPECT_TRUE(loop.RUN());
    order.push_back("modal returned");
  };
  OnEvent(app, 1, &modal);
  app->POST(1, nullptr);
  LoopGuard guard(5000);
  app->RUN();
  order.push_back("run returned");
  EXPECT_FALSE(guard.Fired);
  EXPECT_EQ(order,
            (std::vector<std::string>{"terminate", "end modal", "modal returned", "run returned"}));
}

TEST_F(Application, ARaisingCallbackCompletesItsMessageAndTheLoopGoesOn) {
  TAppCallback raise = [&](uint32_t id, TRefObject*) {
    performed.push_back(id);
    if (id == 1) throw std::runtime_error("callback failed");
    app->TERMINATE();
  };
  OnEvent(app, 1, &raise);
  OnEvent(app, 2, &raise);
  app->POST(1, new TReleaseProbe(&released));
  app->POST(2, new TReleaseProbe(&released));
  // The log is set up before the capture starts and reset after it has finished, so the swallowed
  // exception's text lands in the captured output.
  SETLOG(new TStdLog);
  test::CaptureStdout log;
  LoopGuard guard(5000);
  app->RUN();
  std::string logged = log.Finish();
  RESETLOG();
  EXPECT_FALSE(guard.Fired);
  EXPECT_NE(logged.find("exception swallowed in a posted message: callback failed"),
            std::string::npos)
      << logged;
  EXPECT_EQ(performed, (std::vector<uint32_t>{1, 2}));
  EXPECT_EQ(released.load(), 2);
}

TEST_F(Application, FinalizeLetsACallbacksExceptionThroughAfterCompletingTheMessage) {
  TAppCallback raise = [&](uint32_t, TRefObject*) { throw std::runtime_error("failed"); };
  OnEvent(app, 1, &raise);
  app->POST(1, new TReleaseProbe(&released));
  app->POST(2, new TReleaseProbe(&released));
  // Unlike the loop, FINALIZE passes the exception on. Message 1 is complete by then and its data
  // released; message 2 stays queued until the second call.
  EXPECT_THROW(app->FINALIZE(), std::runtime_error);
  EXPECT_EQ(released.load(), 1);
  app->FINALIZE();
  EXPECT_EQ(released.load(), 2);
}

TEST_F(Application, DisposalReleasesTheDataOfMessagesStillPending) {
  app->TERMINATE();
  app->RUN();
  // After FINALIZE, as the engine may post while the main form is being freed.
  app->POST(1, new TReleaseProbe(&released));
  app->POST(2, new TReleaseProbe(&released));
  // Disposal has to release both probes itself, as no loop or FINALIZE comes after the posts.
  Free(app);
  EXPECT_EQ(released.load(), 2);
}

TEST_F(Application, TheQuitSignalsReachTheQuitHandler) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    int quits = 0;
    app->SETQUITHANDLER([&](TmacApplication* sender) {
      EXPECT_EQ(sender, app);
      ++quits;
      sender->TERMINATE();
    });
    // The signal is sent from a timer, so it arrives while the loop is running.
    After(5, [signal] { kill(getpid(), signal); });
    // The previous turn left the application terminated; without this the next RUN would return at
    // once.
    app->INITIALIZE();
    LoopGuard guard(5000);
    app->RUN();
    EXPECT_FALSE(guard.Fired) << signal;
    EXPECT_EQ(quits, 1) << signal;
    // Seen at once also by a thread too busy to run the loop.
    EXPECT_TRUE(QUITREQUESTED()) << signal;
  }
}

TEST_F(Application, WithoutAQuitHandlerTheQuitTerminates) {
  After(5, [] { kill(getpid(), SIGTERM); });
  LoopGuard guard(5000);
  app->RUN();
  EXPECT_FALSE(guard.Fired);
  EXPECT_TRUE(app->GETTERMINATED());
}

TEST_F(Application, AQuitEndsARunningModalLoopAsCancelledBeforeTheHandlerRuns) {
  std::vector<std::string> order;
  app->SETQUITHANDLER([&](TmacApplication* sender) {
    order.push_back("quit handler");
    sender->TERMINATE();
  });
  TAppCallback modal = [&](uint32_t, TRefObject*) {
    TModalLoop outer;
    // The inner loop runs inside a timer of the outer one, so the signal has two nested loops to
    // cancel. They unwind from the inside out, and the late loop is cancelled too, as the handler
    // has not run yet.
    After(5, [&] {
      TModalLoop inner;
      After(5, [] { kill(getpid(), SIGTERM); });
      order.push_back(inner.RUN() ? "inner ended" : "inner cancelled");
    });
    order.push_back(outer.RUN() ? "outer ended" : "outer cancelled");
    // A modal window opened before the handler ran is answered at once.
    TModalLoop late;
    order.push_back(late.RUN() ? "late ended" : "late cancelled");
  };
  OnEvent(app, 1, &modal);
  app->POST(1, nullptr);
  LoopGuard guard(5000);
  app->RUN();
  EXPECT_FALSE(guard.Fired);
  EXPECT_EQ(order, (std::vector<std::string>{"inner cancelled", "outer cancelled", "late cancelled",
                                             "quit handler"}));
}

TEST_F(Application, ARaisingQuitHandlerIsSwallowedAtTheLoopsEdge) {
  int quits = 0;
  app->SETQUITHANDLER([&](TmacApplication*) {
    ++quits;
    throw std::runtime_error("quit failed");
  });
  After(5, [] { kill(getpid(), SIGTERM); });
  // The loop survived the handler's exception: it goes on to end the run itself.
  guint poll = g_timeout_add(
      5,
      [](gpointer q) -> gboolean {
        // Waits until the handler has been entered, then ends the run; that this timer still fires
        // shows the loop outlived the exception.
        if (*static_cast<int*>(q) == 0) return G_SOURCE_CONTINUE;
        MACAPP->TERMINATE();
        return G_SOURCE_REMOVE;
      },
      &quits);
  LoopGuard guard(5000);
  app->RUN();
  // If the guard ended the run, the timer may still be active and points at the local counter, so
  // it must go before TearDown turns the context again. Otherwise it has removed itself.
  if (guard.Fired) g_source_remove(poll);
  EXPECT_FALSE(guard.Fired);
  EXPECT_EQ(quits, 1);
}

TEST_F(Application, ExitLocksAndTitleAreKept) {
  app->SETTITLE(u"Player");
  EXPECT_EQ(app->GETTITLE(), u"Player");
  TRef<TReleaseProbe> lock(new TReleaseProbe(&released));
  app->LOCKEXIT(lock.get());
  app->UNLOCKEXIT(lock.get());
  // After a matching lock and unlock the test's own reference still keeps the object alive.
  EXPECT_EQ(released.load(), 0);
}

TEST(ApplicationGtk, WithoutADisplayGtkDoesNotComeUpAndSaysSo) {
  // These stay unset for the rest of the process, so a later test in it cannot count on a display.
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(INITIALIZEGTK());
  std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("Cannot open the X display"), std::string::npos) << said;
}

}  // namespace
}  // namespace sp
