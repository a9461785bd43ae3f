/*
 * Tests the value stack that formulas run on, the built-in functions and the table that finds them
 * by name. Formula texts go through the parser, which either folds them into a single load or
 * leaves commands that run on a stack, and both routes must give the same value. The function
 * table and the random generator are shared by the whole process, so tests that add functions free
 * the table afterwards and the random test seeds the generator first.
 */
#include "presentation/calc/mvCalcUtils.h"

#include <gtest/gtest.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "CalcFixtures.h"
#include "CaptureStdout.h"
#include "base/math/RunTimeRandom.h"

namespace sp {
namespace {

using test::Compile;
using test::TCalcVariables;

// Twenty pushes go past the first 8 items, so the values must come back in reverse order after the
// storage has grown.
TEST(CalcStack, PushAndPopKeepTheTopApartFromTheItems) {
  TCalcStack stack;
  for (int i = 1; i <= 20; ++i) stack.PUSH(i);  // beyond the first 8 items
  EXPECT_EQ(stack.Count, 20);
  for (int i = 20; i >= 2; --i) EXPECT_EQ(stack.POP(), i);
  // Popping the last value empties the stack and leaves the value in Top.
  EXPECT_EQ(stack.Count, 1);
  EXPECT_EQ(stack.POP(), 1);
  EXPECT_EQ(stack.Count, 0);
  EXPECT_EQ(stack.Top, 1);
  // An empty stack stays empty.
  EXPECT_EQ(stack.POP(), 1);
  EXPECT_EQ(stack.Count, 0);
}

// The value pushed last becomes Y and the one beneath it X: after 7, 0.25 and -3.5 the point is
// (0.25, -3.5) and 7 is the top again. Both coordinates are exact in a float, so plain equality
// holds.
TEST(CalcStack, PopPointTakesTheTopAsYAndNeedsTwoValues) {
  TCalcStack stack;
  stack.PUSH(7);
  stack.PUSH(0.25);
  stack.PUSH(-3.5);
  const TFloatPoint p = stack.POPPOINT();
  EXPECT_EQ(p.X, 0.25f);
  EXPECT_EQ(p.Y, -3.5f);
  EXPECT_EQ(stack.Count, 1);
  EXPECT_EQ(stack.Top, 7);

  stack.PUSH(1);
  stack.POPPOINT();
  EXPECT_EQ(stack.Count, 0);

  // With a single value the call prints a message, returns a point whose X is 0 and takes nothing
  // off the stack. The capture has to start before the call to catch that message.
  stack.PUSH(5);
  test::CaptureStdout out;
  const TFloatPoint none = stack.POPPOINT();
  EXPECT_NE(out.Finish().find("POPPOINT needs two values"), std::string::npos);
  EXPECT_EQ(none.X, 0);
  EXPECT_EQ(stack.Count, 1);
  EXPECT_EQ(stack.Top, 5);
}

// Without a precision, to_chars writes the shortest text that reads back as the same double, so
// the folded formula gets exactly the number the variable holds. The longest such text has 24
// characters, which fits the buffer.
std::string Number(double v) {
  char buf[32];
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

// Variant 1 gives lower case, 2 upper case, and 0 leaves the name as it is.
std::string Cased(std::string name, int variant) {
  for (char& c : name)
    c = variant == 1 ? char(std::tolower(c)) : variant == 2 ? char(std::toupper(c)) : c;
  return name;
}

// Each built-in by value, in three letter cases, both run on variables and folded on constants.
TEST(CalcBuiltIns, ComputeTheirValuesWhetherFoldedOrRun) {
  constexpr double pi = std::numbers::pi;
  struct Case {
    const char* name;
    std::vector<double> args;
    double expected;
  };
  // Round takes halves to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. Trunc cuts toward
  // zero, Ceil goes up, and Frac keeps the sign: -1.25 gives -0.25. ArcTan2 takes y before x,
  // hence 3*pi/4 for (1, -1). Lerp(10, 20, 0.25) is 10 + 10 * 0.25 = 12.5.
  const Case cases[] = {
      {"Pi", {}, pi},
      {"Sin", {0.5}, std::sin(0.5)},
      {"Cos", {0.5}, std::cos(0.5)},
      {"Tan", {0.5}, std::tan(0.5)},
      {"Cotan", {0.5}, 1 / std::tan(0.5)},
      {"ArcSin", {0.5}, pi / 6},
      {"ArcCos", {0.5}, pi / 3},
      {"ArcTan", {1}, pi / 4},
      {"ArcTan2", {1, -1}, 3 * pi / 4},
      {"ArcTan2", {-1, -1}, -3 * pi / 4},
      {"Hypot", {3, 4}, 5},
      {"Sqrt", {2}, std::sqrt(2.0)},
      {"Power", {2, 0.5}, std::sqrt(2.0)},
      {"Pow", {2, 10}, 1024},
      {"Power", {-2, 3}, -8},
      {"Sqr", {-3}, 9},
      {"Abs", {-2.5}, 2.5},
      {"Frac", {-1.25}, -0.25},
      {"Frac", {3.75}, 0.75},
      {"Round", {2.5}, 2},
      {"Round", {3.5}, 4},
      {"Round", {-2.5}, -2},
      {"Round", {-2.6}, -3},
      {"Trunc", {-1.7}, -1},
      {"Trunc", {1.7}, 1},
      {"Ceil", {-1.5}, -1},
      {"Ceil", {1.2}, 2},
      {"Lerp", {10, 20, 0.25}, 12.5},
  };
  const char* variableNames[] = {"a", "b", "c"};
  for (const Case& c : cases) {
    for (int variant = 0; variant < 3; ++variant) {
      TCalcVariables vars;
      // The same name starts two formulas: Lerp grows into "Lerp(a,b,c)" and "Lerp(10,20,0.25)".
      // Pi has no arguments and gets no brackets, since the parser rejects "Pi()".
      std::string run = Cased(c.name, variant), folded = run;
      for (size_t i = 0; i < c.args.size(); ++i) {
        const char* sep = i == 0 ? "(" : ",";
        vars[variableNames[i]] = c.args[i];
        run.append(sep).append(variableNames[i]);
        folded.append(sep).append(Number(c.args[i]));
      }
      if (!c.args.empty()) run.append(")"), folded.append(")");
      SCOPED_TRACE(run + " / " + folded);

      TExpressionParser parser;
      ASSERT_TRUE(Compile(parser, folded, vars.Resolver()));
      ASSERT_EQ(parser.Cmds.GETCOUNT(), 1);
      ASSERT_EQ(parser.Cmds[0].Code, 0) << "folded to one load";
      EXPECT_DOUBLE_EQ(parser.Cmds[0].Value, c.expected);

      ASSERT_TRUE(Compile(parser, run, vars.Resolver()));
      TCalcStack stack;
      ASSERT_TRUE(parser.Cmds.EXEC(stack));
      ASSERT_EQ(stack.Count, 1);
      EXPECT_DOUBLE_EQ(stack.Top, c.expected);
    }
  }
}

// Each draw runs on a new stack. The check is an EXPECT because a fatal ASSERT cannot be used in a
// function that returns a value.
double RunRnd(const TCalcCmdList& cmds) {
  TCalcStack stack;
  EXPECT_TRUE(cmds.EXEC(stack));
  return stack.Top;
}

// Seeds and draw counts found once by searching the shared generator's sequence for its smallest
// and largest draw; they depend on the standard library's generator and distribution.
TEST(CalcBuiltIns, RndNeverFoldsAndReachesBothEnds) {
  TExpressionParser parser;
  ASSERT_TRUE(Compile(parser, "Rnd"));
  ASSERT_EQ(test::Listing(parser.Cmds), "call Rnd");

  struct End {
    uint64_t seed;
    int draws;
    double value;
  };
  // The draw count stops exactly on the extreme value, so the last draw must equal 0.0 or 1.0
  // itself, which shows that both ends are included. Starting low at 1 and high at 0 lets the
  // first draw replace them.
  for (const End& end : {End{817, 192883, 0.0}, End{10829, 137113, 1.0}}) {
    RandSeed(end.seed);
    double low = 1, high = 0, last = -1;
    for (int i = 0; i < end.draws; ++i) {
      last = RunRnd(parser.Cmds);
      low = std::min(low, last);
      high = std::max(high, last);
    }
    EXPECT_EQ(last, end.value) << "seed " << end.seed;
    EXPECT_GE(low, 0.0);
    EXPECT_LE(high, 1.0);
  }
  Randomize();
}

class CalcTable : public ::testing::Test {
 protected:
  // Functions added by a test stay out of the others.
  void TearDown() override { MATHFREE(); }
};

// All three spellings must give the same object, not equal copies. Rnd is marked as not
// optimizable, which is what keeps it a call in the compiled list instead of one fixed number.
TEST_F(CalcTable, FindsNamesInAnyLetterCase) {
  TRef<TCalcFunc> a = FINDMATHFUNC("PI"), b = FINDMATHFUNC("pi"), c = FINDMATHFUNC("Pi");
  ASSERT_TRUE(a);
  EXPECT_EQ(a.get(), b.get());
  EXPECT_EQ(a.get(), c.get());
  EXPECT_EQ(a->ParamCount, 0);
  EXPECT_TRUE(a->Optimizable);
  EXPECT_FALSE(FINDMATHFUNC("Pie"));
  EXPECT_FALSE(FINDMATHFUNC(""));
  TRef<TCalcFunc> rnd = FINDMATHFUNC("RND");
  ASSERT_TRUE(rnd);
  EXPECT_FALSE(rnd->Optimizable);
}

double Answer(double) { return 42; }

// The newest function with a matching name wins, so "sin(0)" folds to 42 while the added one is in
// the table. After MATHFREE the built-in answers again and the same text folds to 0.
TEST_F(CalcTable, ALaterFunctionHidesABuiltInUntilTheTableIsFreed) {
  TRef<TCalcFunc> builtIn = FINDMATHFUNC("Sin");
  ADDMATHFUNC(MakeRef<TMathWrapper1>("SIN", Answer, true));
  ADDMATHFUNC(MakeRef<TMathConst>("", 1));  // no name: dropped
  TExpressionParser parser;
  ASSERT_TRUE(Compile(parser, "sin(0)"));
  EXPECT_EQ(test::Listing(parser.Cmds), "load 42");
  EXPECT_NE(FINDMATHFUNC("Sin").get(), builtIn.get());

  MATHFREE();
  ASSERT_TRUE(Compile(parser, "sin(0)"));
  EXPECT_EQ(test::Listing(parser.Cmds), "load 0");
  // The object a caller still holds outlives the table.
  EXPECT_EQ(builtIn->NameText(), u"Sin");
}

// The exponent is the top of the stack, so {5, 2} qualifies while an empty stack offers nothing.
// The comparison has a small tolerance: 2.0000009 counts as two and 2.01 does not.
TEST_F(CalcTable, PowerOffersSqrForAConstantExponentOfTwo) {
  TRef<TCalcFunc> power = FINDMATHFUNC("Power");
  struct Case {
    std::vector<double> constants;
    bool offered;
  };
  for (const Case& c : {Case{{2}, true}, Case{{2.0000009}, true}, Case{{2.01}, false},
                        Case{{}, false}, Case{{5, 2}, true}}) {
    TCalcStack stack;
    for (double v : c.constants) stack.PUSH(v);
    TRef<TCalcFunc> cheaper;
    EXPECT_EQ(power->CANOPTIMIZE(stack, cheaper), c.offered);
    if (c.offered) {
      ASSERT_TRUE(cheaper);
      EXPECT_EQ(cheaper->NameText(), u"Sqr");
    }
  }
}

TEST_F(CalcTable, AllocatedConstantsStayOutOfTheTable) {
  TRef<TMathConst> amp = ALLOCCONST("amp", 0.5);
  TCalcStack stack;
  amp->EXEC(stack);
  EXPECT_EQ(stack.Top, 0.5);
  EXPECT_TRUE(amp->Optimizable);
  EXPECT_FALSE(FINDMATHFUNC("amp"));
}

}  // namespace
}  // namespace sp
