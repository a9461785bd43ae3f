/*
 * Drives the full-screen state with a fake in place of the drawing side, and checks both what it
 * asks of that side and what it reports. A notification with a context sets the mode; a release
 * asks the target to let go of the screen; an activation or an explicit restore asks for it back.
 * A release can carry a hold, which activation respects and an explicit restore ends.
 */
#include "platform/gtk/macFullScreenState.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/gl/oglContext.h"

namespace sp {
namespace {

// Stands for the drawing context's side: records releases and restores, and can fail a restore.
class FakeTarget : public IFullScreenTarget {
 public:
  std::vector<std::string> Calls;
  bool RestoreWorks = true;
  void RELEASEFULLSCREEN() override { Calls.push_back("release"); }
  bool RESTOREFULLSCREEN() override {
    Calls.push_back("restore");
    return RestoreWorks;
  }
};

// target stands before state because members are built in order and state is given its address.
struct FullScreenStateTest : testing::Test {
  FakeTarget target;
  TFullScreenState state{&target};
  TRef<TGLContext> context{new TGLContext};

  void EnterFullScreen() { state.EVENTFULLSCREEN(context.get(), true); }
  // This also reads released when full screen was never entered, so a test has to enter it first
  // for the word to mean a release.
  std::string Now() const {
    return std::string(state.GETFULLSCREENACTIVE() ? "active" : "released") +
           (state.GETHELDRELEASE() ? "+held" : "");
  }
};

TEST_F(FullScreenStateTest, NotificationSetsModeAndActivity) {
  EnterFullScreen();
  EXPECT_TRUE(state.GETFULLSCREENMODE());
  EXPECT_TRUE(state.GETFULLSCREENACTIVE());
  state.EVENTFULLSCREEN(context.get(), false);  // a windowed context
  EXPECT_FALSE(state.GETFULLSCREENMODE());
  EXPECT_TRUE(state.GETFULLSCREENACTIVE());
  // Without a context the true flag counts for nothing and both answers turn false, whereas the
  // windowed context above left the activity true.
  state.EVENTFULLSCREEN(nullptr, true);
  EXPECT_FALSE(state.GETFULLSCREENMODE());
  EXPECT_FALSE(state.GETFULLSCREENACTIVE());
  EXPECT_TRUE(target.Calls.empty());
}

// Each row: the steps from full screen, and what the target saw and the state after them.
TEST_F(FullScreenStateTest, ReleaseAndTakeBack) {
  struct Case {
    const char* name;
    std::vector<std::string> steps;
    std::vector<std::string> calls;
    std::string after;
  };
  const std::vector<Case> cases = {
      {"a release is taken back by activation",
       {"release", "activate"},
       {"release", "restore"},
       "active"},
      {"a held release survives activation",
       {"release-hold", "activate"},
       {"release"},
       "released+held"},
      {"a held release ends with an explicit restore",
       {"release-hold", "activate", "restore"},
       {"release", "restore"},
       "active"},
      {"releasing twice releases once and keeps the first hold",
       {"release-hold", "release"},
       {"release"},
       "released+held"},
      {"a later hold on a plain release still holds",
       {"release", "release-key-hold"},
       {"release"},
       "released+held"},
      {"activation while active does nothing", {"activate"}, {}, "active"},
      {"an explicit restore while active only drops the hold", {"restore"}, {}, "active"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    target.Calls.clear();
    // A new state drops the mode and any hold of the row before. Entering full screen adds no call
    // to the list, so the expected calls begin with the first step.
    state = TFullScreenState(&target);
    EnterFullScreen();
    for (const std::string& step : c.steps) {
      if (step == "release") state.EVENTRELEASESCREEN(false);
      if (step == "release-hold") state.EVENTRELEASESCREEN(true);
      // Adds a hold to a screen already released: the hold is kept, but no second release reaches
      // the target.
      if (step == "release-key-hold") state.DORELEASESCREEN(true);
      if (step == "activate") state.EVENTAPPACTIVATED();
      if (step == "restore") state.EVENTRESTORESCREEN();
    }
    EXPECT_EQ(target.Calls, c.calls);
    EXPECT_EQ(Now(), c.after);
  }
}

TEST_F(FullScreenStateTest, AFailedRestoreStaysReleasedUntilTheNextAttempt) {
  EnterFullScreen();
  state.EVENTRELEASESCREEN(false);
  target.RestoreWorks = false;
  state.EVENTAPPACTIVATED();
  EXPECT_EQ(Now(), "released");
  target.RestoreWorks = true;
  // The release carried no hold, so a plain activation may try again; that is the second restore
  // in the list.
  state.EVENTAPPACTIVATED();
  EXPECT_EQ(Now(), "active");
  EXPECT_EQ(target.Calls, (std::vector<std::string>{"release", "restore", "restore"}));
}

// A windowed show (or one without a context) is never put into full screen by a request.
TEST_F(FullScreenStateTest, RequestsDoNothingOutsideFullScreen) {
  state.EVENTRELEASESCREEN(true);
  state.EVENTRESTORESCREEN();
  state.EVENTAPPACTIVATED();
  // The first round ran before any notification, the second runs with a windowed context; the list
  // is checked once for both.
  state.EVENTFULLSCREEN(context.get(), false);
  state.EVENTRELEASESCREEN(false);
  state.EVENTRESTORESCREEN();
  state.EVENTAPPACTIVATED();
  EXPECT_TRUE(target.Calls.empty());
}

}  // namespace
}  // namespace sp
