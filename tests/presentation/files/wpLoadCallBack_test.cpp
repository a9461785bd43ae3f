#include "presentation/files/wpLoadCallBack.h"

#include <gtest/gtest.h>

#include "LoadCallbackFixtures.h"
#include "imaging/images/LoadCallback.h"

namespace sp {
namespace {

using test::ScriptedLoadClock;

// Polls the process-wide callback once a millisecond of scripted time for ms milliseconds.
int32_t LoadFor(uint32_t ms) {
  int32_t stops = 0;
  for (uint32_t i = 0; i < ms; ++i) {
    ++ScriptedLoadClock::Now;
    if (!POLLLOADCALLBACK(nullptr)) ++stops;
  }
  return stops;
}

TEST(LoadCallback, EachModeYieldsAsItShould) {
  ScriptedLoadClock clock;
  ASSERT_TRUE(LOADCALLBACK);
  struct Case {
    TPreloadMode Mode;
    int32_t Sleep0, Sleep1, Stops;
  };
  // 20 ms of loading: a yield each time more than 5 ms have passed, so every 6th millisecond.
  for (const Case& c : {Case{PM_REALTIME, 0, 0, 0}, Case{PM_NORMAL, 3, 0, 0},
                        Case{PM_HIGH, 0, 3, 0}, Case{PM_ABORT, 0, 0, 20}}) {
    SCOPED_TRACE(c.Mode);
    SETPRELOADMODE(c.Mode);
    EXPECT_EQ(wpLoadCallBack::MODE, c.Mode);
    ScriptedLoadClock::Sleep0 = 0;
    ScriptedLoadClock::Sleep1 = 0;
    EXPECT_EQ(LoadFor(20), c.Stops);
    EXPECT_EQ(ScriptedLoadClock::Sleep0, c.Sleep0);
    EXPECT_EQ(ScriptedLoadClock::Sleep1, c.Sleep1);
  }
}

TEST(LoadCallback, SettingTheSameModeAgainChangesNothing) {
  ScriptedLoadClock clock;
  SETPRELOADMODE(PM_HIGH);
  const uint32_t since = wpLoadCallBack::LASTTIME;
  ScriptedLoadClock::Now += 4;
  SETPRELOADMODE(PM_HIGH);
  EXPECT_EQ(wpLoadCallBack::LASTTIME, since);
  // A new mode starts its count from now.
  SETPRELOADMODE(PM_NORMAL);
  EXPECT_EQ(wpLoadCallBack::LASTTIME, since + 4);
  SETPRELOADMODE(7);
  SETPRELOADMODE(-1);
  EXPECT_EQ(wpLoadCallBack::MODE, PM_NORMAL);
  // Across the wrap of the 32-bit clock the difference still counts.
  ScriptedLoadClock::Now = 0xFFFFFFFEu;
  SETPRELOADMODE(PM_HIGH);
  ScriptedLoadClock::Now = 4;
  EXPECT_TRUE(POLLLOADCALLBACK(nullptr));
  EXPECT_EQ(ScriptedLoadClock::Sleep1, 1);
}

}  // namespace
}  // namespace sp
