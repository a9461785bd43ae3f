/*
 * Compiles an arithmetic expression into a flat list of stack commands and runs that list. The
 * parser works by recursive descent with one token in hand, and appends the commands of the
 * operands before the operator or call that uses them. The Emit methods fold constants while the
 * list grows, by looking at its last commands, so there is no separate optimising pass. The first
 * error stops the parse and empties the list. A compiled list can be run many times through EXEC,
 * which reports failure by returning false.
 */
#include "presentation/calc/mvCalc.h"

#include <locale.h>
#include <stdlib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

namespace sp {

namespace {

std::string FormatValue(double value) {
  char buf[32];
  const auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 16);
  return std::string(buf, result.ptr);
}

// Widens byte by byte, which is right for ASCII text only.
std::u16string Ascii16(std::string_view text) { return std::u16string(text.begin(), text.end()); }

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }
bool IsLetter(uint8_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsSignChar(uint8_t c) {
  return c == '(' || c == ')' || c == '*' || c == '+' || c == ',' || c == '-' || c == '/';
}

// The number tokens are converted in the "C" locale, whatever locale the program runs in.
double ConvertNumber(const std::string& token) {
  // Created on the first call and kept for all later ones.
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
  return strtod_l(token.c_str(), nullptr, cLocale);
}

// Values this close to the neutral element count as neutral when commands are merged.
constexpr double NeutralTolerance = 1e-8;

}  // namespace

// --- command list ---

TCalcCmdList::TCalcCmdList(TCalcCmdList&& other) noexcept
    : Items(std::move(other.Items)), Count(std::exchange(other.Count, 0)) {
  other.Items.clear();
}

// The Func pointers move along with their commands, so no reference is added or released for them.
// Only the commands this list held before are released, and the source ends with Count 0.
TCalcCmdList& TCalcCmdList::operator=(TCalcCmdList&& other) noexcept {
  if (this != &other) {
    CLEAR();
    Items = std::move(other.Items);
    Count = std::exchange(other.Count, 0);
    other.Items.clear();
  }
  return *this;
}

int32_t TCalcCmdList::ADD(int32_t code, double value) {
  // Items.size() is the capacity and Count the number of commands in use; the capacity goes 16,
  // 32, 64 and so on. Growing moves the commands, so a reference to one must not be used after an
  // ADD.
  if (static_cast<size_t>(Count) == Items.size())
    Items.resize(Items.empty() ? 16 : Items.size() * 2);
  Items[Count] = TCalcCmd{code, value, nullptr};
  return Count++;
}

int32_t TCalcCmdList::ADDCALL(TCalcFunc* func) {
  if (!SP_ASSERT(func != nullptr, "ADDCALL without a function")) return -1;
  // The parameter count is part of the code: a function of two parameters is stored as CMD_CALL +
  // 2. The list takes its own reference to the function, which DELETE and CLEAR give back.
  const int32_t index = ADD(CMD_CALL + func->ParamCount, 0);
  func->_ADDREF();
  Items[index].Func = func;
  return index;
}

bool TCalcCmdList::DELETE(int32_t index) {
  if (index < 0 || index >= Count) return false;
  Free(Items[index].Func);
  std::move(Items.begin() + index + 1, Items.begin() + Count, Items.begin() + index);
  --Count;
  // After the shift this slot still holds a copy of the last command, whose function now belongs
  // to the slot before. Blanking it keeps one owner for each reference.
  Items[Count] = TCalcCmd{};
  return true;
}

// Releases the functions but keeps the storage, so a parser that compiles again reuses it.
void TCalcCmdList::CLEAR() {
  for (int32_t i = 0; i < Count; ++i) {
    Free(Items[i].Func);
    Items[i] = TCalcCmd{};
  }
  Count = 0;
}

bool TCalcCmdList::EXEC(TCalcStack& stack) const {
  if (Items.empty()) return true;
  // An empty stack has no top value; starting from 0 keeps a leftover out of the run.
  if (stack.Count == 0) stack.Top = 0.0;
  try {
    return Run(stack);
  } catch (...) {
    // An exception from a called function ends the run as a plain failure.
    return false;
  }
}

// The top value lives apart from the ones below it, which are in stack.Items. For load 8, load 2,
// div: the second load spills 8 to Items[0] and top becomes 2; div reads y = Items[0] = 8 and x =
// 2, leaving top 4 and count 1.
bool TCalcCmdList::Run(TCalcStack& stack) const {
  // The top value and the count stay in registers between commands; only a call needs the stack
  // itself up to date.
  double top = stack.Top;
  int32_t count = stack.Count;
  bool ok = true;
  for (const TCalcCmd *cmd = Items.data(), *end = cmd + Count; cmd != end; ++cmd) {
    switch (cmd->Code) {
      case CMD_LOAD:
        // With an empty stack there is no top value to save.
        if (count > 0) stack.SPILL(count, top);
        top = cmd->Value;
        ++count;
        break;
      case CMD_NEG:
        ok = count >= 1;
        top = -top;
        break;
      case CMD_ADD:
      case CMD_SUB:
      case CMD_MUL:
      case CMD_DIV: {
        ok = count >= 2;
        // Leaves before Items[count - 2] is read, which would lie in front of the array with fewer
        // than two values.
        if (!ok) break;
        const double x = top;
        const double y = stack.Items[count - 2];
        --count;
        top = cmd->Code == CMD_ADD   ? y + x
              : cmd->Code == CMD_SUB ? y - x
              : cmd->Code == CMD_MUL ? y * x
                                     : y / x;
        break;
      }
      case CMD_ADDC:
        ok = count >= 1;
        top += cmd->Value;
        break;
      case CMD_MULC:
        ok = count >= 1;
        top *= cmd->Value;
        break;
      case CMD_CSUB:
        ok = count >= 1;
        // The constant is the left operand here: 5 - v runs as csub 5, and CMD_CDIV does the same
        // for 5 / v.
        top = cmd->Value - top;
        break;
      case CMD_CDIV:
        ok = count >= 1;
        top = cmd->Value / top;
        break;
      default:
        ok = cmd->Code >= CMD_CALL && cmd->Func && count >= cmd->Func->ParamCount;
        if (!ok) break;
        stack.Top = top;
        stack.Count = count;
        cmd->Func->EXEC(stack);
        // The function took its arguments from the stack and left its result there, so both local
        // copies are stale.
        top = stack.Top;
        count = stack.Count;
        break;
    }
    // Floating point does not trap here: a division by zero, a domain error or an overflow shows
    // as a value that is not finite.
    if (!ok || !std::isfinite(top)) {
      ok = false;
      break;
    }
  }
  // Written back after a failure too; Top is a result only when the return value is true.
  stack.Top = top;
  stack.Count = count;
  return ok;
}

std::string CMDCODE2STR(int32_t code) {
  // Indexed by command code, so every code below CMD_CALL needs its entry here, in the same order.
  static const char* const names[] = {"load", "neg",  "add",  "sub",  "mul",
                                      "div",  "addc", "mulc", "csub", "cdiv"};
  if (code < 0) return {};
  if (code < CMD_CALL) return names[code];
  if (code == CMD_CALL) return "call";
  return "call(" + std::to_string(code - CMD_CALL) + ")";
}

std::string CMDTOSTR(const TCalcCmd& cmd) {
  std::string text = CMDCODE2STR(cmd.Code);
  // Relies on the codes from CMD_ADDC to CMD_CDIV being exactly those that carry a constant, as in
  // "addc 2.5".
  if (cmd.Code == CMD_LOAD || (cmd.Code >= CMD_ADDC && cmd.Code <= CMD_CDIV)) {
    text.append(" ").append(FormatValue(cmd.Value));
  } else if (cmd.Code >= CMD_CALL) {
    if (cmd.Func && !cmd.Func->Name.ISEMPTY()) {
      const auto name = cmd.Func->Name.VIEW();
      text.append(" ").append(name.begin(), name.end());
    } else {
      text.append(" ???");
    }
  }
  return text;
}

std::u16string ERRORCODE2STR(int32_t code) {
  switch (code) {
    case CALC_NOERROR:
      return u"No Error";
    case CALC_EXPECTED:
      return u"Expected";
    case CALC_INVALIDNUMBER:
      return u"Invalid Number Format";
    case CALC_DIVISIONBYZERO:
      return u"Division by Zerro";
    case CALC_UNKNOWNNAME:
      return u"Unknown Function or Variable";
    case CALC_FUNCTIONCALL:
      return u"Function Call Error";
    default:
      return {};
  }
}

// --- parser ---

bool TExpressionParser::PARSEEX(int32_t start, int32_t length, TFindFuncEvent resolver) {
  // All parse state is reset here, so one parser can compile several expressions in turn.
  OnFindFunc = std::move(resolver);
  Cmds.CLEAR();
  ErrorCode = CALC_NOERROR;
  ErrorText.clear();
  Nesting = 0;
  const int32_t size = Text.GETLEN();
  start = std::clamp(start, 0, size);
  // The range is cut to the text: start 8 and length 5 in a text of 10 bytes give End 10.
  End = start + std::clamp(length, 0, size - start);
  Pos = start;
  TokenStart = start;
  // A complete sum must reach the end of the range: "2 3" parses the 2 and then fails at the 3,
  // where an operator was expected.
  const bool ok = NEXTTOKEN() && PARSESUM() &&
                  (TokenKind == TOKEN_END || Fail(CALC_EXPECTED, u"Operator", TokenStart));
  if (!ok) Cmds.CLEAR();
  return ok;
}

// Returns false so that callers can pass the failure straight up. TokenStart is moved to the place
// of the error, and the ErrorCode set here makes NEXTTOKEN refuse to continue.
bool TExpressionParser::Fail(int32_t code, std::u16string text, int32_t at) {
  ErrorCode = code;
  ErrorText = std::move(text);
  TokenStart = at;
  TokenKind = TOKEN_END;
  return false;
}

// Leaves the current token in the bytes from TokenStart up to Pos. Running out of text is a token
// of its own, not an error; the parsing methods decide whether the expression may end there.
bool TExpressionParser::NEXTTOKEN() {
  if (ErrorCode != CALC_NOERROR) return false;
  while (Pos < End && Text.GETCHAR(Pos) <= 0x20) ++Pos;
  TokenStart = Pos;
  if (Pos >= End) {
    TokenKind = TOKEN_END;
    return true;
  }
  const uint8_t c = Text.GETCHAR(Pos);
  // A number has to begin with a digit: "0.5" is one, while ".5" starts with a TOKEN_OTHER that no
  // operand accepts.
  if (IsDigit(c)) return ReadNumber();
  ++Pos;
  if (IsLetter(c)) {
    while (Pos < End) {
      const uint8_t d = Text.GETCHAR(Pos);
      if (!IsLetter(d) && !IsDigit(d) && d != '.') break;
      ++Pos;
    }
    TokenKind = TOKEN_NAME;
  } else {
    TokenKind = IsSignChar(c) ? TOKEN_SIGN : TOKEN_OTHER;
  }
  return true;
}

bool TExpressionParser::ReadNumber() {
  auto digits = [this] {
    while (Pos < End && IsDigit(Text.GETCHAR(Pos))) ++Pos;
  };
  digits();
  if (Pos < End && Text.GETCHAR(Pos) == '.') {
    ++Pos;
    digits();
  }
  // Setting bit 0x20 makes 'E' equal to 'e'. From here an exponent is required, so "2e" or "2e+"
  // is an invalid number rather than a 2 followed by a name.
  if (Pos < End && (Text.GETCHAR(Pos) | 0x20) == 'e') {
    ++Pos;
    if (Pos < End && (Text.GETCHAR(Pos) == '+' || Text.GETCHAR(Pos) == '-')) ++Pos;
    if (Pos >= End || !IsDigit(Text.GETCHAR(Pos))) return Fail(CALC_INVALIDNUMBER, {}, Pos);
    digits();
  }
  TokenKind = TOKEN_NUMBER;
  return true;
}

bool TExpressionParser::Expect(char sign) {
  if (IsSign(sign)) return NEXTTOKEN();
  return Fail(CALC_EXPECTED, std::u16string(1, char16_t(sign)), TokenStart);
}

bool TExpressionParser::PARSESUM() {
  // Brackets and function arguments come back through this method, so counting here bounds the
  // depth of the recursion. The early return skips the decrement, which does no harm as PARSEEX
  // sets the counter to 0.
  if (++Nesting > MAXNESTING) return Fail(CALC_EXPECTED, u"Expression", TokenStart);
  // Operands are known by where their commands begin: the left one fills left up to right, the
  // right one runs from right to the end of the list. Since left stays put, a - b - c is grouped
  // as (a - b) - c.
  const int32_t left = Cmds.GETCOUNT();
  bool ok = PARSEPRODUCT();
  while (ok && (IsSign('+') || IsSign('-'))) {
    // Taken now, because NEXTTOKEN moves on to the next token.
    const char op = char(TokenChar());
    const int32_t at = TokenStart;
    const int32_t right = Cmds.GETCOUNT();
    ok = NEXTTOKEN() && PARSEPRODUCT() && EmitBinary(op, left, right, at);
  }
  --Nesting;
  return ok;
}

bool TExpressionParser::PARSEPRODUCT() {
  const int32_t left = Cmds.GETCOUNT();
  bool ok = PARSEUNARY();
  while (ok && (IsSign('*') || IsSign('/'))) {
    const char op = char(TokenChar());
    const int32_t at = TokenStart;
    const int32_t right = Cmds.GETCOUNT();
    ok = NEXTTOKEN() && PARSEUNARY() && EmitBinary(op, left, right, at);
  }
  return ok;
}

bool TExpressionParser::PARSEUNARY() {
  bool negate = false;
  // A run of signs collapses into one flag, so "--x" emits no negation. The sign binds tighter
  // than * and /: "-2*3" negates the 2 first, and "2*-3" is accepted.
  while (IsSign('+') || IsSign('-')) {
    if (IsSign('-')) negate = !negate;
    if (!NEXTTOKEN()) return false;
  }
  const int32_t operand = Cmds.GETCOUNT();
  if (IsSign('(')) {
    if (!NEXTTOKEN() || !PARSESUM()) return false;
    if (!IsSign(')')) return Fail(CALC_EXPECTED, u"Operator or \")\"", TokenStart);
    if (!NEXTTOKEN()) return false;
  } else if (!PARSEOPERAND()) {
    return false;
  }
  return !negate || EmitNegation(operand);
}

bool TExpressionParser::PARSEOPERAND() {
  if (TokenKind == TOKEN_NUMBER) {
    // Pos still marks the end of the number, as NEXTTOKEN has not been called since it was read.
    const auto bytes = Text.VIEW(TokenStart, Pos - TokenStart);
    const double value = ConvertNumber(std::string(bytes.begin(), bytes.end()));
    // Too large for a double: the token is not a number this calculator can hold.
    if (!std::isfinite(value)) return Fail(CALC_INVALIDNUMBER, {}, TokenStart);
    Append(CMD_LOAD, value);
    return NEXTTOKEN();
  }
  if (TokenKind == TOKEN_NAME) return PARSEFUNC();
  return Fail(CALC_EXPECTED, u"Expression", TokenStart);
}

bool TExpressionParser::PARSEFUNC() {
  const int32_t nameAt = TokenStart;
  const int32_t nameLength = Pos - TokenStart;
  TRef<TCalcFunc> func;
  // The caller's resolver goes first, so its names take precedence over the built-in math
  // functions.
  if (OnFindFunc) func = OnFindFunc(Text, nameAt, nameLength);
  if (!func) func = FINDMATHFUNCEX(Text, nameAt, nameLength);
  if (!func) return Fail(CALC_UNKNOWNNAME, Text.TOSTRING(nameAt, nameLength), nameAt);
  if (func->ParamCount < 0) return Fail(CALC_FUNCTIONCALL, func->NameText(), nameAt);
  if (!NEXTTOKEN()) return false;
  const int32_t n = func->ParamCount;
  // A function without parameters is written as a bare name; a bracket after it would be rejected
  // as a missing operator.
  if (n > 0) {
    if (!Expect('(')) return false;
    for (int32_t i = 0; i < n; ++i)
      if (!PARSESUM() || !Expect(i + 1 < n ? ',' : ')')) return false;
  }
  // Emitted after the arguments, so that at run time they are already on the stack, the last one
  // on top.
  return EmitCall(func.get(), nameAt);
}

// --- folding ---

bool TExpressionParser::IsLoad(int32_t index) const {
  // The bounds test is needed: EmitCall counts backwards and can ask for index -1.
  return index >= 0 && index < Cmds.GETCOUNT() && Cmds[index].Code == CMD_LOAD;
}

int32_t TExpressionParser::Append(int32_t code, double value) {
  const int32_t index = Cmds.ADD(code, value);
  Log(CMDTOSTR(Cmds[index]));
  return index;
}

void TExpressionParser::Drop(int32_t index, int32_t count) {
  // Deletes at the same index each time, because the following commands move down.
  for (int32_t i = 0; i < count; ++i) Cmds.DELETE(index);
  Log(count == 1 ? "/drop" : "/drop(" + std::to_string(count) + ")");
}

void TExpressionParser::Log(const std::string& line) const {
  if (OnDebugLog) OnDebugLog(line);
}

// A folded constant that is not finite fails the compile, as it would fail every run.
bool TExpressionParser::CheckFolded(double value, int32_t code, int32_t at) {
  if (std::isfinite(value)) return true;
  return Fail(CALC_FUNCTIONCALL, Ascii16(CMDCODE2STR(code)), at);
}

bool TExpressionParser::EmitBinary(char op, int32_t left, int32_t right, int32_t opAt) {
  const int32_t count = Cmds.GETCOUNT();
  // An operand is constant when its only command is a load. For "6 / 4" left is 0, right is 1 and
  // count is 2, so b = 6 and a = 4; the second load is dropped and the first becomes load 1.5.
  const bool leftConst = right - left == 1 && IsLoad(left);
  const bool rightConst = count - right == 1 && IsLoad(right);
  const double b = leftConst ? Cmds[left].Value : 0;
  const double a = rightConst ? Cmds[right].Value : 0;
  // Only a divisor known at compile time is caught here; any other zero divisor shows up in Run.
  if (op == '/' && rightConst && a == 0) return Fail(CALC_DIVISIONBYZERO, {}, opAt);
  const int32_t code = op == '+' ? CMD_ADD : op == '-' ? CMD_SUB : op == '*' ? CMD_MUL : CMD_DIV;
  if (leftConst && rightConst) {
    const double value = op == '+' ? b + a : op == '-' ? b - a : op == '*' ? b * a : b / a;
    if (!CheckFolded(value, code, opAt)) return false;
    Drop(right, 1);
    Cmds[left].Value = value;
    Log(CMDTOSTR(Cmds[left]));
    return true;
  }
  if (rightConst) {
    // The constant is the last command, so dropping it leaves the left operand's value on top: x -
    // 3 becomes addc -3 and x / 4 becomes mulc 0.25. Where 1 / a overflows, AppendMulc fails the
    // compile.
    Drop(right, 1);
    switch (op) {
      case '+':
        return AppendAddc(a, opAt);
      case '-':
        return AppendAddc(-a, opAt);
      case '*':
        return AppendMulc(a, opAt);
      default:
        return AppendMulc(1 / a, opAt);
    }
  }
  if (leftConst) {
    // Removing the first load moves the right operand's commands down, and their result is then
    // the top value. Sum and product can swap sides; 5 - x and 5 / x need csub 5 and cdiv 5.
    Drop(left, 1);
    switch (op) {
      case '+':
        return AppendAddc(b, opAt);
      case '-':
        Append(CMD_CSUB, b);
        return true;
      case '*':
        return AppendMulc(b, opAt);
      default:
        Append(CMD_CDIV, b);
        return true;
    }
  }
  Append(code, 0);
  return true;
}

bool TExpressionParser::EmitNegation(int32_t operand) {
  // A lone constant is negated in place; anything longer is negated at run time.
  if (Cmds.GETCOUNT() - operand == 1 && IsLoad(operand)) {
    Cmds[operand].Value = -Cmds[operand].Value;
    return true;
  }
  Append(CMD_NEG, 0);
  return true;
}

bool TExpressionParser::AppendAddc(double c, int32_t at) {
  if (!CheckFolded(c, CMD_ADDC, at)) return false;
  const int32_t last = Cmds.GETCOUNT() - 1;
  if (last < 0) return Fail(CALC_EXPECTED, u"Expression", at);
  TCalcCmd& before = Cmds[last];
  // Joins c with the command before it: (v + k) + c is addc k + c, (k - v) + c is csub k + c, and
  // -v + c is csub c. So x + 2 + 3 ends as a single addc 5.
  if (before.Code == CMD_ADDC || before.Code == CMD_CSUB) {
    if (!CheckFolded(before.Value + c, before.Code, at)) return false;
    before.Value += c;
    Log("/merge " + CMDTOSTR(before));
  } else if (before.Code == CMD_NEG) {
    before = TCalcCmd{CMD_CSUB, c, nullptr};
    Log("/merge " + CMDTOSTR(before));
  } else {
    Append(CMD_ADDC, c);
  }
  // Fetched again, since Append may have moved the list and left before dangling.
  TCalcCmd& now = Cmds[Cmds.GETCOUNT() - 1];
  if (std::fabs(now.Value) > NeutralTolerance) return true;
  // For x + 3 - 3 the merge gives addc 0, which is removed. A written constant within the
  // tolerance, such as 1e-9, goes the same way.
  if (now.Code == CMD_ADDC) {
    Cmds.DELETE(Cmds.GETCOUNT() - 1);
    Log("(addc 0 \\drop)");
  } else if (now.Code == CMD_CSUB) {
    now = TCalcCmd{CMD_NEG, 0, nullptr};
  }
  return true;
}

bool TExpressionParser::AppendMulc(double c, int32_t at) {
  if (!CheckFolded(c, CMD_MULC, at)) return false;
  const int32_t last = Cmds.GETCOUNT() - 1;
  if (last < 0) return Fail(CALC_EXPECTED, u"Expression", at);
  TCalcCmd& before = Cmds[last];
  // Joins factors likewise: (v * k) * c is mulc k * c, (k / v) * c is cdiv k * c, and -v * c is
  // mulc -c. So 6 / x * 2 becomes cdiv 12.
  if (before.Code == CMD_MULC || before.Code == CMD_CDIV) {
    if (!CheckFolded(before.Value * c, before.Code, at)) return false;
    before.Value *= c;
    Log("/merge " + CMDTOSTR(before));
  } else if (before.Code == CMD_NEG) {
    before = TCalcCmd{CMD_MULC, -c, nullptr};
    Log("/merge " + CMDTOSTR(before));
  } else {
    Append(CMD_MULC, c);
  }
  TCalcCmd& now = Cmds[Cmds.GETCOUNT() - 1];
  // A cdiv has no neutral constant, as it still has to divide.
  if (now.Code != CMD_MULC) return true;
  if (std::fabs(now.Value - 1) <= NeutralTolerance) {
    Cmds.DELETE(Cmds.GETCOUNT() - 1);
    Log("(mulc 1 \\drop)");
  } else if (std::fabs(now.Value + 1) <= NeutralTolerance) {
    now = TCalcCmd{CMD_NEG, 0, nullptr};
  }
  return true;
}

bool TExpressionParser::EmitCall(TCalcFunc* func, int32_t nameAt) {
  const int32_t n = func->ParamCount;
  const int32_t count = Cmds.GETCOUNT();
  // Trailing loads are whole arguments: any other argument ends in an operator or a call.
  int32_t constants = 0;
  while (constants < n && IsLoad(count - 1 - constants)) ++constants;
  // Only a function marked Optimizable may run at compile time; others are called on every run
  // even when all arguments are constant.
  if (constants == n && func->Optimizable) return FoldCall(func, nameAt);
  if (constants < n) {
    TCalcStack values;
    // The function sees just its trailing constant arguments, in order, and may offer a
    // replacement that needs fewer parameters.
    for (int32_t i = count - constants; i < count; ++i) values.PUSH(Cmds[i].Value);
    TRef<TCalcFunc> cheaper;
    bool offered = false;
    try {
      offered = func->CANOPTIMIZE(values, cheaper);
    } catch (...) {
      offered = false;
    }
    // The offer may only drop constant arguments.
    const int32_t dropped = cheaper ? n - cheaper->ParamCount : 0;
    // With n = 3, two trailing constants and an offer taking two parameters, dropped is 1: the
    // last load goes and the new call uses the other two arguments. An offer that saves no
    // parameter is ignored.
    if (offered && cheaper && cheaper->ParamCount >= 0 && dropped > 0 && dropped <= constants) {
      Drop(count - dropped, dropped);
      Log(CMDTOSTR(Cmds[Cmds.ADDCALL(cheaper.get())]));
      return true;
    }
  }
  Log(CMDTOSTR(Cmds[Cmds.ADDCALL(func)]));
  return true;
}

// Runs the function once on its constant arguments and replaces them with the result. It must
// leave exactly one finite value; anything else, an exception included, fails the compile at the
// function's name.
bool TExpressionParser::FoldCall(TCalcFunc* func, int32_t nameAt) {
  const int32_t n = func->ParamCount;
  const int32_t first = Cmds.GETCOUNT() - n;
  TCalcStack values;
  for (int32_t i = first; i < first + n; ++i) values.PUSH(Cmds[i].Value);
  bool ran = false;
  try {
    func->EXEC(values);
    ran = values.Count == 1 && std::isfinite(values.Top);
  } catch (...) {
    ran = false;
  }
  if (!ran) return Fail(CALC_FUNCTIONCALL, func->NameText(), nameAt);
  // A function without parameters has no loads to remove, and Drop would still log a line.
  if (n > 0) Drop(first, n);
  Append(CMD_LOAD, values.Top);
  return true;
}

}  // namespace sp
