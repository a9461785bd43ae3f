#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

#include "CalcFixtures.h"
#include "RunThreads.h"
#include "presentation/curves/mvCalcSplines.h"

namespace sp {
namespace {

// The shared "QSplineGraph" keeps its curve per call: one thread folds calls at compile time
// while another runs the same function object on its own control points.
TEST(QSplineThreads, FoldingOnOneThreadWhileAnotherEvaluates) {
  ADDQSPLINETOMATH("QSplineGraph");
  std::atomic<int> failures{0};
  test::RunThreads(2, [&](int thread) {
    test::TCalcVariables vars;
    TExpressionParser parser;
    if (thread == 0) {
      for (int i = 0; i < 2000; ++i)
        if (!test::Compile(parser, "QSplineGraph(0.5, 0.42, 0, 0.58, 1)") ||
            std::fabs(parser.Cmds[0].Value - 0.5) > 1e-3)
          ++failures;
      return;
    }
    vars["x"] = 0;
    vars["a"] = 0;
    vars["b"] = 0;
    vars["c"] = 1;
    vars["d"] = 1;
    if (!test::Compile(parser, "QSplineGraph(x, a, b, c, d)", vars.Resolver())) ++failures;
    for (int i = 0; i < 2000; ++i) {
      vars["x"] = (i % 101) / 100.0;
      TCalcStack stack;
      if (!parser.Cmds.EXEC(stack) || std::fabs(stack.Top - vars["x"]) > 1e-3) ++failures;
    }
  });
  EXPECT_EQ(failures.load(), 0);
  MATHFREE();
}

}  // namespace
}  // namespace sp
