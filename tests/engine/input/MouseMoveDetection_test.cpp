// The move detector on a clock the test sets, wrap of the 32-bit clock included.
#include "engine/input/MouseMoveDetection.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace sp::test {
namespace {

class TClockedDetector : public TMouseMoveDetector {
 public:
  uint32_t GETTIME() override { return Now; }
  uint32_t Now = 1000;
};

struct MoveDetector : ::testing::Test {
  TRef<TClockedDetector> D{new TClockedDetector};
};

TEST_F(MoveDetector, OnlyMovesOfMoreThanFivePixelsCount) {
  EXPECT_FALSE(D->MOVEDETECT(100, 100)) << "the first position is only stored";
  EXPECT_EQ(D->Samples, 1);
  struct Case {
    int32_t X, Y;
    bool Moved;
  };
  // Each distance is taken from the last position that counted as a move.
  const Case cases[] = {
      {103, 102, false},  // 3 + 2 = 5 from (100, 100)
      {95, 100, false},   // 5
      {100, 94, true},    // 6: the reference becomes (100, 94)
      {104, 95, false},   // 4 + 1
      {96, 92, true},     // 4 + 2
  };
  for (const Case& c : cases) {
    D->Now += 10;
    EXPECT_EQ(D->MOVEDETECT(c.X, c.Y), c.Moved) << c.X << "," << c.Y;
  }
  EXPECT_EQ(D->Samples, 3);
  EXPECT_EQ(D->LastX, 96);
  EXPECT_EQ(D->LastY, 92);
  EXPECT_EQ(D->LastMoveTime, 1050u);
}

TEST_F(MoveDetector, FarPositionsDoNotOverflow) {
  // A mouse that left the window is reported at the largest coordinates.
  EXPECT_FALSE(D->MOVEDETECT(-2147483647 - 1, -2147483647 - 1));
  EXPECT_TRUE(D->MOVEDETECT(2147483647, 2147483647));
  EXPECT_FALSE(D->MOVEDETECT(2147483647, 2147483647));
  EXPECT_TRUE(D->MOVEDETECT(0, 2147483647));
  EXPECT_TRUE(D->MOVEDETECT(-2147483647 - 1, 0));
}

TEST_F(MoveDetector, RestsAfterTheHideInterval) {
  D->HideInterval = 3000;
  D->MOVEDETECT(0, 0);
  D->MOVEDETECT(50, 0);  // counted at 1000
  D->Now = 4000;
  EXPECT_FALSE(D->ISHIDDEN()) << "exactly the interval is not longer than it";
  D->Now = 4001;
  EXPECT_TRUE(D->ISHIDDEN());
}

TEST_F(MoveDetector, ZeroIntervalIsIdleFromTheNextMillisecond) {
  D->MOVEDETECT(0, 0);
  D->MOVEDETECT(10, 10);
  EXPECT_FALSE(D->ISHIDDEN());
  D->Now += 1;
  EXPECT_TRUE(D->ISHIDDEN());
}

TEST_F(MoveDetector, ResetHiddenIsIdleAtOnce) {
  for (uint32_t interval : {0u, 1u, 5000u}) {
    D->HideInterval = interval;
    D->MOVEDETECT(0, 0);
    D->MOVEDETECT(100, 0);
    D->RESET(true);
    EXPECT_TRUE(D->ISHIDDEN()) << "interval " << interval;
  }
}

TEST_F(MoveDetector, ResetShownRestartsTheRestClockAtTheNextQuestion) {
  D->HideInterval = 200;
  D->LastMoveTime = 0;  // rested long ago
  D->RESET(false);
  D->Now = 9000;
  EXPECT_FALSE(D->ISHIDDEN()) << "the rest clock restarted at this call";
  D->Now = 9200;
  EXPECT_FALSE(D->ISHIDDEN());
  D->Now = 9201;
  EXPECT_TRUE(D->ISHIDDEN());
}

TEST_F(MoveDetector, ClockThatWrapsKeepsCounting) {
  D->HideInterval = 100;
  D->Now = 0xFFFFFFC0u;  // 64 ms before the wrap
  D->MOVEDETECT(0, 0);
  EXPECT_TRUE(D->MOVEDETECT(0, 10));
  D->Now = 0x00000020u;  // 96 ms later, past the wrap
  EXPECT_FALSE(D->ISHIDDEN());
  D->Now = 0x00000025u;  // 101 ms
  EXPECT_TRUE(D->ISHIDDEN());
  // RESET(true) right after the wrap reaches back across it.
  D->Now = 0x00000010u;
  D->RESET(true);
  EXPECT_EQ(D->LastMoveTime, 0xFFFFFFABu);
  EXPECT_TRUE(D->ISHIDDEN());
}

TEST(MoveDetectorClock, ReadsTheProgramClock) {
  TRef<TMouseMoveDetector> d(new TMouseMoveDetector);
  const uint32_t a = d->GETTIME();
  const uint32_t b = d->GETTIME();
  EXPECT_LT(b - a, 1000u);
}

}  // namespace
}  // namespace sp::test
