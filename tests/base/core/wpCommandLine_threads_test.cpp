#include <gtest/gtest.h>

#include <string>

#include "RunThreads.h"
#include "base/core/wpCommandLine.h"

namespace sp {
namespace {

// The engine and the main thread both ask for switches while a show plays: asking must not
// change the store, or two askers see each other's half-made lookups.
TEST(CommandLineThreads, SwitchesAreAskedFromSeveralThreadsAtOnce) {
  INITCOMMANDS({"p", "-log", "-time", "12", "-windowed"});
  const std::u16string names[] = {u"log", u"time", u"windowed", u"absent", u"other", u""};
  test::RunThreads(6, [&](int t) {
    for (int round = 0; round < 2000; ++round) {
      const std::u16string& name = names[size_t((round + t) % 6)];
      const bool present = name != u"absent" && name != u"other";
      ASSERT_EQ(COMMANDS()->FINDCOMMAND(name) != nullptr, present) << "switch " << round;
    }
  });
  wpCommandLine::InitUnit();
}

}  // namespace
}  // namespace sp
