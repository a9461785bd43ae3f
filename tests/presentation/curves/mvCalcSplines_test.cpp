/*
 * Checks QSplineGraph as a function in compiled formulas. SetUp registers the function and
 * TearDown calls MATHFREE, so a test does not lean on another's registration. Most formulas are
 * compiled with a resolver for the variables in vars, and Run sets x and executes the commands.
 * Depending on which arguments are constant, the compiler leaves a five-argument call, a
 * one-argument call on a prepared piece table, or a single loaded number.
 */
#include "presentation/curves/mvCalcSplines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "CalcFixtures.h"

namespace sp {
namespace {

using test::Compile;
using test::Listing;

class QSplineFormula : public ::testing::Test {
 protected:
  QSplineFormula() { vars["x"] = 0; }
  // The modifiers register the function at start-up; here each test does.
  void SetUp() override { ADDQSPLINETOMATH("QSplineGraph"); }
  void TearDown() override { MATHFREE(); }

  // Runs the compiled formula with x set; NaN when EXEC fails.
  double Run(double x) {
    vars["x"] = x;
    TCalcStack stack;
    // A formula that leaves more or less than one value counts as failed too.
    if (!parser.Cmds.EXEC(stack) || stack.Count != 1) return std::nan("");
    return stack.Top;
  }
  test::TCalcVariables vars;
  TExpressionParser parser;
};

TEST_F(QSplineFormula, TheStraightCurveGivesTAndTheEndsAreExact) {
  ASSERT_TRUE(Compile(parser, "QSplineGraph(x, x*0, x*0, 1+x*0, 1+x*0)", vars.Resolver()));
  for (int i = 0; i <= 20; ++i) EXPECT_NEAR(Run(i / 20.0), i / 20.0, 1e-3);
  ASSERT_TRUE(Compile(parser, "qsplinegraph(x, 0.42+x*0, 0, 0.58, 1)", vars.Resolver()));
  EXPECT_EQ(Run(0), 0);
  EXPECT_DOUBLE_EQ(Run(1), 1);
}

TEST_F(QSplineFormula, ConstantControlPointsCompileToAPieceTable) {
  vars["a"] = 0.42, vars["b"] = 0, vars["c"] = 0.58, vars["d"] = 1;
  TExpressionParser searched;
  ASSERT_TRUE(Compile(searched, "QSplineGraph(x, a, b, c, d)", vars.Resolver()));
  ASSERT_EQ(Listing(searched.Cmds), "call x; call a; call b; call c; call d; call(5) QSplineGraph");

  ASSERT_TRUE(Compile(parser, "QSplineGraph(x, 0.42, 0, 0.58, 1)", vars.Resolver()));
  EXPECT_EQ(Listing(parser.Cmds), "call x; call(1) QSplineGraph-opt(0.42:0;0.58:1)");
  // With constant control points the first argument alone stays on the stack; the points move into
  // the function's name, rounded to five decimals, so 1/3 shows as 0.33333 and 0.123456 as
  // 0.12346.
  ASSERT_TRUE(Compile(parser, "QSplineGraph(x*2, 1/3, 0.123456, 0.5, 1)", vars.Resolver()));
  EXPECT_EQ(Listing(parser.Cmds),
            "call x; mulc 2; call(1) QSplineGraph-opt(0.33333:0.12346;0.5:1)");

  // Compiled again because the x*2 formula has replaced the commands in parser.
  ASSERT_TRUE(Compile(parser, "QSplineGraph(x, 0.42, 0, 0.58, 1)", vars.Resolver()));
  for (int i = -5; i <= 105; ++i) {
    const double x = i / 100.0;
    vars["x"] = x;
    TCalcStack stack;
    ASSERT_TRUE(searched.Cmds.EXEC(stack));
    if (x >= 0 && x <= 1) {
      EXPECT_NEAR(Run(x), stack.Top, 2e-3) << x;
    } else {
      EXPECT_TRUE(std::isfinite(Run(x))) << x;  // the end pieces extended
    }
  }
}

TEST_F(QSplineFormula, AllConstantCallsFold) {
  ASSERT_TRUE(Compile(parser, "QSplineGraph(0.5, 0.42, 0, 0.58, 1)"));
  ASSERT_EQ(parser.Cmds.GETCOUNT(), 1);
  EXPECT_EQ(parser.Cmds[0].Code, CMD_LOAD);
  // This curve is symmetric about its middle, so 0.5 maps to 0.5.
  EXPECT_NEAR(parser.Cmds[0].Value, 0.5, 1e-3);
  ASSERT_TRUE(Compile(parser, "QSplineGraph(0.25, 0.42, 0, 1, 1)"));
  EXPECT_NEAR(parser.Cmds[0].Value, 0.0947, 2e-3);
}

TEST_F(QSplineFormula, HugeAndNonFiniteControlValuesEndAtOnce) {
  // Beyond the single-precision range the control points become infinite: the run fails, and
  // so does the fold.
  vars["h"] = 1e300;
  ASSERT_TRUE(Compile(parser, "QSplineGraph(x, h, 0, 0.5, 1)", vars.Resolver()));
  EXPECT_TRUE(std::isnan(Run(0.5)));
  EXPECT_FALSE(Compile(parser, "QSplineGraph(0.5, 1e300, 0, 0.5, 1)"));
  EXPECT_EQ(parser.ErrorCode, CALC_FUNCTIONCALL);
  EXPECT_EQ(parser.ErrorText, u"QSplineGraph");
  // Huge but finite: the search and the cut end, whatever they answer.
  vars["h"] = 1e30;
  ASSERT_TRUE(Compile(parser, "QSplineGraph(x, h, -h, -h, h)", vars.Resolver()));
  Run(0.5);
  ASSERT_TRUE(Compile(parser, "QSplineGraph(x, 1e30, -1e30, -1e30, 1e30)", vars.Resolver()));
  // Command 0 fetches x, so the call with the piece table is command 1; the cast relies on the
  // literal points having produced that table.
  auto* table = static_cast<TQSplineGraph_opt*>(parser.Cmds[1].Func);
  EXPECT_LE(table->GetCurve()->Pieces.size(),
            CurveLinearInterpolation::MAXPIECES + CurveLinearInterpolation::MAXDEPTH);
  // The answer is left unchecked: returning at all is what counts.
  Run(0.5);
}

}  // namespace
}  // namespace sp
