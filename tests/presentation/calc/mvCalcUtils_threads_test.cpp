#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>

#include "CalcFixtures.h"
#include "RunThreads.h"
#include "presentation/calc/mvCalcUtils.h"

namespace sp {
namespace {

// Lookups take no lock while another thread publishes functions: every lookup finds either the
// built-in or a function whose addition it has seen, never a torn chain.
TEST(CalcTableThreads, LookupsRunWhileAnotherThreadAddsFunctions) {
  constexpr int added = 2000;
  std::atomic<int> published{0};
  std::atomic<int> failures{0};
  test::RunThreads(4, [&](int thread) {
    if (thread == 0) {
      for (int i = 0; i < added; ++i) {
        ADDMATHFUNC(MakeRef<TMathConst>("Added" + std::to_string(i), i));
        published.store(i + 1, std::memory_order_release);
      }
      return;
    }
    TExpressionParser parser;
    while (published.load(std::memory_order_acquire) < added) {
      const int seen = published.load(std::memory_order_acquire);
      if (seen > 0) {
        const int i = (seen * 7 + thread) % seen;
        TRef<TCalcFunc> f = FINDMATHFUNC("ADDED" + std::to_string(i));
        TCalcStack stack;
        if (!f) {
          ++failures;
          continue;
        }
        f->EXEC(stack);
        if (stack.Top != i) ++failures;
      }
      if (!test::Compile(parser, "sin(pi/2)+Sqr(3)") || parser.Cmds[0].Value != 10) ++failures;
    }
  });
  EXPECT_EQ(failures.load(), 0);
  MATHFREE();
}

}  // namespace
}  // namespace sp
