/*
 * Tests the formula compiler and the command lists it produces. A text is parsed into commands,
 * constants are folded and merged on the way, and the finished list runs on a stack, where a
 * failure makes EXEC return false. Compile errors are checked by code, text and position, run-time
 * errors by that false result alone. The later tests fill lists by hand to reach states the parser
 * does not produce, and check the references a list holds on its functions.
 */
#include "presentation/calc/mvCalc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "CalcFixtures.h"

namespace sp {
namespace {

using test::Compile;
using test::Listing;
using test::TCalcVariables;

// One parser serves all the rows of a test, so each compile must also clear what the row before it
// left behind.
class Formula : public ::testing::Test {
 protected:
  Formula() {
    vars["x"] = 3;
    vars["y"] = 0.5;
  }
  // A failure comes back as "error" with its code, so one string comparison covers both outcomes.
  std::string Compiled(std::string_view formula) {
    if (!Compile(parser, formula, vars.Resolver()))
      return "error " + std::to_string(parser.ErrorCode);
    return Listing(parser.Cmds);
  }
  TCalcVariables vars;
  TExpressionParser parser;
};

// The folding rules, as the compiled lists print.
TEST_F(Formula, FoldsConstantsAndMergesConstantCommands) {
  // The listing shows the commands in the order they run. A constant operand sits inside its
  // command: "addc 2" adds 2 to the top, "csub 1" gives 1 minus the top, and "cdiv 2" gives 2
  // divided by the top.
  struct Case {
    const char* formula;
    const char* listing;
  };
  // A new constant command merges with the one before it where the arithmetic allows: (1-x)+2 is
  // 3-x, so "csub 1" and "addc 2" become "csub 3". After the "addc 1" of 3-(x+1) the "csub 3"
  // stays separate. A neutral result is dropped, with a small tolerance that also drops
  // 0.000000001. Signs in a row are counted together, so "--x" leaves nothing, but "-(-x)" keeps
  // both negations because the bracket separates them.
  const Case cases[] = {
      {"2*3+4", "load 10"},
      {"x*2+1", "call x; mulc 2; addc 1"},
      {"1-x", "call x; csub 1"},
      {"-x+5", "call x; csub 5"},
      {"x/2", "call x; mulc 0.5"},
      {"2/x", "call x; cdiv 2"},
      {"x-2", "call x; addc -2"},
      {"2+x", "call x; addc 2"},
      {"2*x", "call x; mulc 2"},
      {"x+y", "call x; call y; add"},
      {"x-y*y/x", "call x; call y; call y; mul; call x; div; sub"},
      // Merged constant commands.
      {"x+1+2", "call x; addc 3"},
      {"(1-x)+2", "call x; csub 3"},
      {"x*2*3", "call x; mulc 6"},
      {"(2/x)*3", "call x; cdiv 6"},
      {"-x*3", "call x; mulc -3"},
      {"2+(x+1)", "call x; addc 3"},
      {"2*(x+1)", "call x; addc 1; mulc 2"},
      {"3-(x+1)", "call x; addc 1; csub 3"},
      // Neutral commands dropped or turned into a negation.
      {"x*1", "call x"},
      {"x+0", "call x"},
      {"x/1", "call x"},
      {"x+1-1", "call x"},
      {"x*(-1)", "call x; neg"},
      {"x/(-1)", "call x; neg"},
      {"-x+0", "call x; neg"},
      {"(1-x)-1", "call x; neg"},
      {"x+0.000000001", "call x"},
      {"(2/x)*0.5", "call x; cdiv 1"},
      // Signs.
      {"--x", "call x"},
      {"---x", "call x; neg"},
      {"-+-+x", "call x"},
      {"-(x)", "call x; neg"},
      {"-(-x)", "call x; neg; neg"},
      {"-2", "load -2"},
      {"- (1+2)", "load -3"},
      {"x*-2", "call x; mulc -2"},
      // Calls.
      {"Sin(0)", "load 0"},
      {"Pi", "load 3.141592653589793"},
      {"Sin(x)", "call x; call(1) Sin"},
      {"Lerp(x, 2, 4)", "call x; load 2; load 4; call(3) Lerp"},
      {"Lerp(1+1, 4, 2)", "load 6"},
      {"Power(x,2)", "call x; call(1) Sqr"},
      {"Pow(x, 1+1)", "call x; call(1) Sqr"},
      {"Power(x,3)", "call x; load 3; call(2) Power"},
      {"Power(2,3)", "load 8"},
      {"Power(2,x)", "load 2; call x; call(2) Power"},
      {"Rnd*2", "call Rnd; mulc 2"},
      {"  x \t*\r\n2 ", "call x; mulc 2"},
  };
  for (const Case& c : cases) EXPECT_EQ(Compiled(c.formula), c.listing) << c.formula;
}

TEST_F(Formula, CompiledListsRunOnTheStack) {
  // With these values "3-(x+1)" is 3 - 4 = -1, "Sqrt(x*x+16)" is the root of 25, and "Lerp(x, 5,
  // y)" lies halfway between 3 and 5.
  struct Case {
    const char* formula;
    double expected;
  };
  // x = 3, y = 0.5.
  const Case cases[] = {
      {"x*2+1", 7},
      {"1-x", -2},
      {"-x+5", 2},
      {"2/x", 2.0 / 3},
      {"x-y*y/x", 3 - 0.25 / 3},
      {"(2/x)*3", 2},
      {"3-(x+1)", -1},
      {"---x", -3},
      {"Power(x,2)", 9},
      {"Sqrt(x*x+16)", 5},
      {"Lerp(x, 5, y)", 4},
      {"Hypot(x, 4) - y", 4.5},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(Compile(parser, c.formula, vars.Resolver())) << c.formula;
    TCalcStack stack;
    ASSERT_TRUE(parser.Cmds.EXEC(stack)) << c.formula;
    // A complete formula leaves exactly one value, whatever it pushed on the way.
    EXPECT_EQ(stack.Count, 1) << c.formula;
    EXPECT_DOUBLE_EQ(stack.Top, c.expected) << c.formula;
  }
}

TEST_F(Formula, ErrorsSayWhatAndWhere) {
  // For code 1 the text names what was expected, for 4 the unknown name, and for 5 the function or
  // command that failed. Codes 2 and 3 carry no text. The last field is the offset into the
  // formula.
  struct Case {
    const char* formula;
    int32_t code;
    const char16_t* text;
    int32_t at;
  };
  // An unfinished exponent is reported where its digits should be, so "1E-x" gives 3, but the
  // complete "1e999" is reported at its start. Division by zero points at the operator. "x/1e-310"
  // fails as "mulc" because dividing by a constant becomes multiplying by its reciprocal, which
  // overflows here. "1/1e-310" has two constants and fails as "div".
  const Case cases[] = {
      {"", 1, u"Expression", 0},
      {"   ", 1, u"Expression", 3},
      {"1 2", 1, u"Operator", 2},
      {"(1+2", 1, u"Operator or \")\"", 4},
      {"(x 2)", 1, u"Operator or \")\"", 3},
      {".5", 1, u"Expression", 0},
      {"1.5.3", 1, u"Operator", 3},
      {"x^2", 1, u"Operator", 1},
      {"x*", 1, u"Expression", 2},
      {"Pi()", 1, u"Operator", 2},
      {"Sin x", 1, u"(", 4},
      {"Sin(x", 1, u")", 5},
      {"Lerp(1 2, 3)", 1, u",", 7},
      {"Lerp(1, 2)", 1, u",", 9},
      {"Sin(1, 2)", 1, u")", 5},
      {"x + zz", 4, u"zz", 4},
      {"1e", 2, u"", 2},
      {"2*1e+", 2, u"", 5},
      {"1E-x", 2, u"", 3},
      {"1e999", 2, u"", 0},
      {"x/0", 3, u"", 1},
      {"x/(1-1)", 3, u"", 1},
      {"x/-0", 3, u"", 1},
      {"Sqrt(-1)", 5, u"Sqrt", 0},
      {"x+ArcSin(2)", 5, u"ArcSin", 2},
      {"Ceil(3e9)", 5, u"Ceil", 0},
      {"Round(1e19)", 5, u"Round", 0},
      {"Trunc(-1e19)", 5, u"Trunc", 0},
      {"Power(0, -1)", 5, u"Power", 0},
      {"Cotan(0)", 5, u"Cotan", 0},
      {"1e300*1e300", 5, u"mul", 5},
      {"x*1e300*1e300", 5, u"mulc", 7},
      {"x/1e-310", 5, u"mulc", 1},
      {"1/1e-310", 5, u"div", 1},
      {"x+1e308+1e308", 5, u"addc", 7},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(Compile(parser, c.formula, vars.Resolver())) << c.formula;
    EXPECT_EQ(parser.ErrorCode, c.code) << c.formula;
    EXPECT_EQ(parser.ErrorText, c.text) << c.formula;
    EXPECT_EQ(parser.TokenStart, c.at) << c.formula;
    // A failed compile must leave no commands, so a half-built list can never be run.
    EXPECT_EQ(parser.Cmds.GETCOUNT(), 0) << c.formula;
  }
  // A later compile starts afresh.
  EXPECT_TRUE(Compile(parser, "x", vars.Resolver()));
  EXPECT_EQ(parser.ErrorCode, 0);
  EXPECT_EQ(parser.ErrorText, u"");
}

// The array index is the error code, so the order of the texts matters. A code past the last one
// gives an empty text.
TEST(CalcErrors, CodesHaveTheirTexts) {
  const char16_t* texts[] = {u"No Error",
                             u"Expected",
                             u"Invalid Number Format",
                             u"Division by Zerro",
                             u"Unknown Function or Variable",
                             u"Function Call Error"};
  for (int32_t code = 0; code < 6; ++code) EXPECT_EQ(ERRORCODE2STR(code), texts[code]);
  EXPECT_EQ(ERRORCODE2STR(6), u"");
}

TEST_F(Formula, NumbersTakeTheTokenizersShapes) {
  struct Case {
    const char* formula;
    double value;
  };
  // A point may end the digits, as in "1." or "1.e2", though it cannot start a number. An exponent
  // too small for a double gives 0 instead of an error, and a zero mantissa stays 0 however large
  // the exponent.
  const Case cases[] = {
      {"12", 12},    {"1.", 1},      {"1.25", 1.25},   {"007", 7},
      {"1e3", 1000}, {"1E3", 1000},  {"2.5e-1", 0.25}, {"2.5E+1", 25},
      {"1e-400", 0}, {"0e99999", 0}, {"1.e2", 100},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(Compile(parser, c.formula)) << c.formula;
    ASSERT_EQ(parser.Cmds.GETCOUNT(), 1);
    EXPECT_EQ(parser.Cmds[0].Value, c.value) << c.formula;
  }
  // Names take letters, digits, "_" and "."; a name cannot start with a digit.
  vars["Group_1.T"] = 0.75;
  EXPECT_EQ(Compiled("Group_1.T*2"), "call Group_1.T; mulc 2");
  EXPECT_EQ(Compiled("2x"), "error 1");
  // Bytes outside ASCII are other characters, never part of a name.
  EXPECT_EQ(Compiled("x\xC3\xA9"), "error 1");
}

TEST_F(Formula, CompilesAPartOfTheText) {
  parser.Text = test::Bytes("junk x*2 junk");
  // Offset 5 and length 3 cut "x*2" out of the text, so the words around it are not parsed.
  ASSERT_TRUE(parser.PARSEEX(5, 3, vars.Resolver()));
  EXPECT_EQ(Listing(parser.Cmds), "call x; mulc 2");
  // The start is clamped into the text, the length to what is left of it.
  parser.Text = test::Bytes("x+1");
  ASSERT_TRUE(parser.PARSEEX(-4, 100, vars.Resolver()));
  EXPECT_EQ(Listing(parser.Cmds), "call x; addc 1");
  // A start beyond the three characters leaves nothing to parse, which fails like an empty
  // formula.
  EXPECT_FALSE(parser.PARSEEX(10, 5, vars.Resolver()));
  EXPECT_EQ(parser.ErrorText, u"Expression");
}

// One bracket fewer than the limit still compiles. At the limit the error points at the "x", the
// first place past the allowed depth. Unclosed calls nested twice as deep must also end in an
// error and not exhaust the call stack.
TEST_F(Formula, NestingIsBounded) {
  const int32_t limit = TExpressionParser::MAXNESTING;
  std::string deep(limit - 1, '(');
  deep.append("x");
  deep.append(limit - 1, ')');
  EXPECT_EQ(Compiled(deep), "call x");
  std::string deeper(limit, '(');
  deeper.append("x");
  deeper.append(limit, ')');
  EXPECT_EQ(Compiled(deeper), "error 1");
  EXPECT_EQ(parser.ErrorText, u"Expression");
  EXPECT_EQ(parser.TokenStart, limit);
  std::string calls;
  for (int i = 0; i < 2 * limit; ++i) calls.append("Sin(");
  EXPECT_EQ(Compiled(calls), "error 1");
}

// Run-time failures: a result that is not finite, or an integer conversion out of range.
TEST_F(Formula, FailuresAtRunTimeMakeExecFalse) {
  struct Case {
    const char* formula;
    double x, y;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // The operands are variables, so every row compiles and the failure shows only when the list
  // runs. Round and Trunc fail at 1e19, beyond 64 bits, while Ceil already fails at 3e9, beyond 32
  // bits. An infinite variable fails even when nothing is computed from it.
  const Case cases[] = {
      {"x/y", 1, 0},
      {"x/y", 0, 0},
      {"2/x", 0, 0},
      {"Sqrt(x)", -1, 0},
      {"ArcSin(x)", 1.5, 0},
      {"ArcCos(x)", -1.01, 0},
      {"Cotan(x)", 0, 0},
      {"Power(x,y)", -8, 0.5},
      {"Power(x,y)", 0, -1},
      {"Power(x,y)", 10, 400},
      {"x*y", 1e200, 1e200},
      {"x+y", 1.7e308, 1.7e308},
      {"Hypot(x,y)", 1.5e308, 1.5e308},
      {"Sqr(x)", 1e200, 0},
      {"-x*y", 1e300, 1e10},
      {"Round(x)", 1e19, 0},
      {"Trunc(x)", -1e19, 0},
      {"Ceil(x)", 3e9, 0},
      {"Ceil(x)", -2147483649.5, 0},
      {"x", inf, 0},
      {"Sin(x)", inf, 0},
  };
  for (const Case& c : cases) {
    vars["x"] = c.x;
    vars["y"] = c.y;
    ASSERT_TRUE(Compile(parser, c.formula, vars.Resolver())) << c.formula;
    TCalcStack stack;
    EXPECT_FALSE(parser.Cmds.EXEC(stack)) << c.formula << " x=" << c.x << " y=" << c.y;
  }
  // In range, the conversions answer.
  vars["x"] = -2147483648.5;
  ASSERT_TRUE(Compile(parser, "Ceil(x)", vars.Resolver()));
  TCalcStack stack;
  EXPECT_TRUE(parser.Cmds.EXEC(stack));
  // The range applies to the rounded result, not the argument: -2147483648.5 rounds up to the
  // lowest 32-bit value and passes.
  EXPECT_EQ(stack.Top, -2147483648.0);
}

// Stands in for a function that fails by exception, which EXEC of the list must turn into false.
class ThrowingFunc : public TCalcFunc {
 public:
  ThrowingFunc() : TCalcFunc("Boom", 1, false) {}
  void EXEC(TCalcStack&) override { throw std::runtime_error("boom"); }
};

TEST(CalcCmdList, RunsOnlyWhatItCanAndOwnsItsFunctions) {
  TCalcCmdList list;
  TCalcStack stack;
  stack.PUSH(4);
  stack.POP();
  EXPECT_TRUE(list.EXEC(stack));  // never filled: the stack is left alone
  EXPECT_EQ(stack.Top, 4);
  EXPECT_EQ(list.GETCOUNT(), 0);

  // Too few values for an operator.
  EXPECT_EQ(list.ADD(CMD_ADDC, 2), 0);
  // Top still reads 4 from the earlier pop, but Count is 0. The command must be refused by the
  // count, not fed the leftover value.
  EXPECT_FALSE(list.EXEC(stack));
  list.CLEAR();
  list.ADD(CMD_LOAD, 1);
  list.ADD(CMD_ADD, 0);
  stack.CLEAR();
  // One load supplies a single value where the addition needs two.
  EXPECT_FALSE(list.EXEC(stack));
  // A call code without a function, and a negative code.
  EXPECT_TRUE(list.DELETE(1));
  // The first delete left one command, so index 1 no longer exists.
  EXPECT_FALSE(list.DELETE(1));
  EXPECT_FALSE(list.DELETE(-1));
  list.ADD(CMD_CALL + 1, 0);
  stack.CLEAR();
  EXPECT_FALSE(list.EXEC(stack));
  list.CLEAR();
  list.ADD(-3, 0);
  EXPECT_FALSE(list.EXEC(stack));

  // A function that throws.
  list.CLEAR();
  TRef<TCalcFunc> boom(new ThrowingFunc());
  list.ADD(CMD_LOAD, 1);
  EXPECT_EQ(list.ADDCALL(boom.get()), 1);
  // One reference belongs to the test and one to the list.
  EXPECT_EQ(boom->GetRefCount(), 2);
  // A call's code is CMD_CALL plus the function's parameter count, here 1.
  EXPECT_EQ(list[1].Code, CMD_CALL + 1);
  stack.CLEAR();
  EXPECT_FALSE(list.EXEC(stack));
  // Moving hands the references over; deleting a call releases its function.
  TCalcCmdList moved(std::move(list));
  EXPECT_EQ(list.GETCOUNT(), 0);
  EXPECT_EQ(moved.GETCOUNT(), 2);
  EXPECT_TRUE(moved.DELETE(1));
  // Only the test's own reference is left, so neither the moved-from list nor the deleted command
  // still holds the function.
  EXPECT_EQ(boom->GetRefCount(), 1);
}

TEST(CalcCmdList, CodesPrintTheirNames) {
  const char* names[] = {"load", "neg",  "add",  "sub",  "mul", "div",
                         "addc", "mulc", "csub", "cdiv", "call"};
  // CMD_CALL is 10, and higher codes print the difference as the parameter count, so 15 gives
  // "call(5)". A negative code prints nothing.
  for (int32_t code = 0; code <= 10; ++code) EXPECT_EQ(CMDCODE2STR(code), names[code]);
  EXPECT_EQ(CMDCODE2STR(11), "call(1)");
  EXPECT_EQ(CMDCODE2STR(15), "call(5)");
  EXPECT_EQ(CMDCODE2STR(-1), "");
  EXPECT_EQ(CMDTOSTR(TCalcCmd{CMD_MULC, 1.0 / 3, nullptr}), "mulc 0.3333333333333333");
  EXPECT_EQ(CMDTOSTR(TCalcCmd{CMD_CALL, 0, nullptr}), "call ???");
  // Only commands that use their value print it, so the 5 is left out.
  EXPECT_EQ(CMDTOSTR(TCalcCmd{CMD_NEG, 5, nullptr}), "neg");
}

TEST_F(Formula, TheDebugLogFollowsTheFolding) {
  std::vector<std::string> lines;
  parser.OnDebugLog = [&](const std::string& line) { lines.push_back(line); };
  ASSERT_TRUE(Compile(parser, "x*1+0", vars.Resolver()));
  // Each constant is first logged as a load, then dropped when the operator takes it in as "mulc
  // 1" or "addc 0". That command is neutral and is dropped in turn, so only "call x" remains of
  // the formula.
  const std::vector<std::string> expected = {"call x", "load 1",          "/drop",
                                             "mulc 1", "(mulc 1 \\drop)", "load 0",
                                             "/drop",  "addc 0",          "(addc 0 \\drop)"};
  EXPECT_EQ(lines, expected);
}

}  // namespace
}  // namespace sp
