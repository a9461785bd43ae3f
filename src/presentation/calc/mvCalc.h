// The formula compiler of key-frame modifiers: a formula is compiled once into a flat list of
// stack commands in reverse Polish order, folding every sub-expression whose operands are
// constants, and the list runs every frame on a TCalcStack.
//
// Threads: a parser and a command list belong to one thread at a time (formulas are compiled on
// the slide loader's thread and run on the engine thread afterwards). Function objects are shared
// between lists through their reference counts.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/text/mvByteString.h"
#include "presentation/calc/mvCalcUtils.h"

namespace sp {

// Command codes; a call is CMD_CALL plus the function's parameter count.
enum : int32_t {
  CMD_LOAD = 0,
  CMD_NEG = 1,
  CMD_ADD = 2,
  CMD_SUB = 3,
  CMD_MUL = 4,
  CMD_DIV = 5,
  CMD_ADDC = 6,
  CMD_MULC = 7,
  CMD_CSUB = 8,
  CMD_CDIV = 9,
  CMD_CALL = 10,
};

// Value for load, addc, mulc, csub and cdiv; Func for calls (the list holds one reference).
struct TCalcCmd {
  int32_t Code = 0;
  double Value = 0;
  TCalcFunc* Func = nullptr;
};

class TCalcCmdList {
 public:
  TCalcCmdList() = default;
  ~TCalcCmdList() { CLEAR(); }
  TCalcCmdList(TCalcCmdList&& other) noexcept;
  TCalcCmdList& operator=(TCalcCmdList&& other) noexcept;
  TCalcCmdList(const TCalcCmdList&) = delete;
  TCalcCmdList& operator=(const TCalcCmdList&) = delete;

  // Both answer the new command's index.
  int32_t ADD(int32_t code, double value);
  // Takes a reference of its own on func, which must not be nil.
  int32_t ADDCALL(TCalcFunc* func);
  // False for an index out of range; a call releases its function.
  bool DELETE(int32_t index);
  void CLEAR();
  int32_t GETCOUNT() const { return Count; }
  TCalcCmd& operator[](int32_t index) { return Items[index]; }
  const TCalcCmd& operator[](int32_t index) const { return Items[index]; }

  // Runs the commands on the stack. A list that never held a command answers true and leaves the
  // stack alone. False when a command fails: too few values on the stack, a call without a
  // function, a function that throws, or any result that is not finite; the stack is then left
  // in an undefined state.
  bool EXEC(TCalcStack& stack) const;

 private:
  bool Run(TCalcStack& stack) const;
  std::vector<TCalcCmd> Items;
  int32_t Count = 0;
};

// "load", "neg", ..., "call", "call(n)"; the empty text for a negative code.
std::string CMDCODE2STR(int32_t code);
// A command as the compiler's log writes it: the name, then a blank and the value in 16
// significant digits, or a blank and the function's name (" ???" without one).
std::string CMDTOSTR(const TCalcCmd& cmd);

// Compile errors.
enum : int32_t {
  CALC_NOERROR = 0,
  CALC_EXPECTED = 1,
  CALC_INVALIDNUMBER = 2,
  CALC_DIVISIONBYZERO = 3,
  CALC_UNKNOWNNAME = 4,
  CALC_FUNCTIONCALL = 5,
};
// "No Error", "Expected", ...; the empty text for an unknown code.
std::u16string ERRORCODE2STR(int32_t code);

// (text, start, length) of a name → the function it stands for with a reference for the caller,
// or nil.
using TFindFuncEvent =
    std::function<TRef<TCalcFunc>(const TByteString& text, int32_t start, int32_t length)>;
using TCalcLogEvent = std::function<void(const std::string& line)>;

// Token kinds.
enum : int32_t {
  TOKEN_END = -1,
  TOKEN_OTHER = 0,
  TOKEN_SIGN = 1,
  TOKEN_NUMBER = 2,
  TOKEN_NAME = 3,
};

struct TExpressionParser {
  TFindFuncEvent OnFindFunc;
  // The formula, UTF-8.
  TByteString Text;
  // Byte offsets into Text.
  int32_t TokenStart = 0;
  int32_t Pos = 0;
  int32_t End = 0;
  int32_t TokenKind = TOKEN_END;
  TCalcCmdList Cmds;
  int32_t ErrorCode = CALC_NOERROR;
  std::u16string ErrorText;
  // When set, receives each command appended and each one removed while folding.
  TCalcLogEvent OnDebugLog;

  // Parentheses and argument lists nest at most this deep; a deeper formula fails with
  // "Expected" "Expression" at the token inside the opening that goes too deep.
  static constexpr int32_t MAXNESTING = 512;

  // Compiles at most length bytes of Text from start (clamped into the text). On failure Cmds is
  // empty and ErrorCode, ErrorText and TokenStart say why.
  bool PARSEEX(int32_t start, int32_t length, TFindFuncEvent resolver);
  void CLEAR() { Cmds.CLEAR(); }

 private:
  int32_t Nesting = 0;

  uint8_t TokenChar() const { return Text.GETCHAR(TokenStart); }
  bool IsSign(char c) const { return TokenKind == TOKEN_SIGN && TokenChar() == uint8_t(c); }
  bool NEXTTOKEN();
  bool ReadNumber();
  bool Fail(int32_t code, std::u16string text, int32_t at);
  bool Expect(char sign);

  bool PARSESUM();
  bool PARSEPRODUCT();
  bool PARSEUNARY();
  bool PARSEOPERAND();
  bool PARSEFUNC();

  bool EmitBinary(char op, int32_t left, int32_t right, int32_t opAt);
  bool EmitNegation(int32_t operand);
  bool EmitCall(TCalcFunc* func, int32_t nameAt);
  bool FoldCall(TCalcFunc* func, int32_t nameAt);
  bool AppendAddc(double c, int32_t at);
  bool AppendMulc(double c, int32_t at);
  bool CheckFolded(double value, int32_t code, int32_t at);
  bool IsLoad(int32_t index) const;
  int32_t Append(int32_t code, double value);
  void Drop(int32_t index, int32_t count);
  void Log(const std::string& line) const;
};

}  // namespace sp
