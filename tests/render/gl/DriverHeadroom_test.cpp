#include "render/gl/DriverHeadroom.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include "ChildProcess.h"
#include "base/core/AddressSpaceLimit.h"

namespace sp {
namespace {

// In children, each reading the limit afresh as the player does at start-up.
TEST(DriverHeadroom, IsProbedOnlyUnderAnAddressSpaceLimit) {
  rlimit own{};
  ASSERT_EQ(getrlimit(RLIMIT_AS, &own), 0);
  if (own.rlim_cur != RLIM_INFINITY) GTEST_SKIP() << "the tests run under an address-space limit";
  // Without a limit nothing is asked of the system: even more than any process can map passes.
  const int unlimited = test::RunInChild([] { return true; },
                                         [] {
                                           EXPECT_FALSE(FITHEAPSTOADDRESSLIMIT());
                                           EXPECT_TRUE(HASADDRESSSPACEFOR(size_t{1} << 62));
                                         });
  EXPECT_EQ(unlimited, 0);

  // Under one, the room is what the limit leaves.
  const int limited = test::RunWithAddressSpaceLimit(kDriverHeadroom, [] {
    EXPECT_TRUE(FITHEAPSTOADDRESSLIMIT());
    EXPECT_TRUE(HASADDRESSSPACEFOR(kDriverHeadroom / 4));
    EXPECT_FALSE(HASADDRESSSPACEFOR(kContextHeadroom));
  });
  EXPECT_EQ(limited, 0);
}

}  // namespace
}  // namespace sp
