// What compiled formulas run on: the value stack, the function objects a call command runs, and
// the process-wide table of built-in mathematical functions and constants that the compiler looks
// names up in.
//
// Threads: a TCalcStack and a function's EXEC belong to the thread running the formula. The table
// is read without a lock (FINDMATHFUNC, FINDMATHFUNCEX) on any thread while other threads add
// functions (ADDMATHFUNC); MATHINIT and MATHFREE serialise on the table lock. MATHFREE runs at
// finalisation only, when no thread looks anything up.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/core/RunTimeTypes.h"
#include "base/core/SysObj2.h"
#include "base/math/FloatGeometry.h"
#include "base/text/mvByteString.h"

namespace sp {

// The values of a running formula. The topmost value lives in Top, the ones below it in Items,
// oldest first, so most commands touch a register-like field only.
struct TCalcStack {
  std::vector<double> Items;
  int32_t Count = 0;
  double Top = 0;

  void PUSH(double value) {
    if (Count > 0) SPILL(Count, Top);
    Top = value;
    ++Count;
  }
  // Stores top as the value below the one that a stack of count values pushes next.
  void SPILL(int32_t count, double top) {
    if (static_cast<size_t>(count) > Items.size()) Grow();
    Items[count - 1] = top;
  }
  // The last value leaves Count 0 and itself in Top; an empty stack answers Top and stays empty.
  double POP() {
    const double value = Top;
    if (Count > 1) Top = Items[Count - 2];
    if (Count > 0) --Count;
    return value;
  }
  // The top as Y and the value below it as X; fewer than two values fail the assertion and
  // answer (0, 0) with the stack left alone.
  TFloatPoint POPPOINT();
  void CLEAR() { Count = 0; }

 private:
  void Grow();
};

class TCalcFunc : public TRefObject {
 public:
  TCalcFunc(std::string_view name, int32_t paramCount, bool optimizable);

  TByteString Name;
  // How many values EXEC takes from the stack.
  int32_t ParamCount = 0;
  // The compiler may run it at compile time on constant arguments.
  bool Optimizable = false;

  // Replaces the top ParamCount values (first argument deepest) by one result. A failure (an
  // argument outside the domain, a conversion out of range) leaves a value that is not finite,
  // which the command list checks after every command.
  virtual void EXEC(TCalcStack& stack) = 0;
  // Offered at compile time the trailing constant arguments (last one on top): may answer a
  // cheaper function taking fewer parameters that replaces this call.
  virtual bool CANOPTIMIZE(TCalcStack& stack, TRef<TCalcFunc>& func);

  // The name as UTF-16 text, for error texts.
  std::u16string NameText() const { return Name.TOSTRING(0, Name.GETLEN()); }
};

// Everything in the table; Next chains a bucket, newest first. Next is set before the function
// is published and never changed while the table is in use.
class TMathFunc : public TCalcFunc {
 public:
  using TCalcFunc::TCalcFunc;
  TMathFunc* Next = nullptr;
};

class TMathConst : public TMathFunc {
 public:
  TMathConst(std::string_view name, double value);
  double Value;
  void EXEC(TCalcStack& stack) override { stack.PUSH(Value); }
};

using TMathProc0 = double (*)();
using TMathProc1 = double (*)(double);
using TMathProc1Ext = TExtended (*)(TExtended);
using TMathProc2Ext = TExtended (*)(TExtended, TExtended);
using TMathProc3 = double (*)(double, double, double);

// Wrappers of plain functions: the arguments are passed in source order (first argument
// deepest); the "Ext" ones compute in extended precision.
class TMathWrapper0 : public TMathFunc {
 public:
  TMathWrapper0(std::string_view name, TMathProc0 proc, bool optimizable);
  void EXEC(TCalcStack& stack) override { stack.PUSH(Proc()); }

 private:
  TMathProc0 Proc;
};

class TMathWrapper1 : public TMathFunc {
 public:
  TMathWrapper1(std::string_view name, TMathProc1 proc, bool optimizable);
  void EXEC(TCalcStack& stack) override { stack.Top = Proc(stack.Top); }

 private:
  TMathProc1 Proc;
};

class TMathWrapper1Ext : public TMathFunc {
 public:
  TMathWrapper1Ext(std::string_view name, TMathProc1Ext proc, bool optimizable);
  void EXEC(TCalcStack& stack) override;

 private:
  TMathProc1Ext Proc;
};

class TMathWrapper2Ext : public TMathFunc {
 public:
  TMathWrapper2Ext(std::string_view name, TMathProc2Ext proc, bool optimizable);
  void EXEC(TCalcStack& stack) override;

 private:
  TMathProc2Ext Proc;
};

class TMathWrapper3 : public TMathFunc {
 public:
  TMathWrapper3(std::string_view name, TMathProc3 proc, bool optimizable);
  void EXEC(TCalcStack& stack) override;

 private:
  TMathProc3 Proc;
};

// Base raised to exponent; a constant exponent of 2 makes the call "Sqr".
class TPowerOptFunc : public TMathFunc {
 public:
  explicit TPowerOptFunc(std::string_view name);
  void EXEC(TCalcStack& stack) override;
  bool CANOPTIMIZE(TCalcStack& stack, TRef<TCalcFunc>& func) override;
};

// A new constant that is not in the table.
TRef<TMathConst> ALLOCCONST(std::string_view name, double value);
// The registered function of that name (case-folded), the built-ins registered first if needed;
// nil when there is none.
TRef<TCalcFunc> FINDMATHFUNC(std::string_view name);
TRef<TCalcFunc> FINDMATHFUNCEX(const TByteString& text, int32_t start, int32_t length);
// Registers a further function; a later function hides an earlier one of the same name. A
// function with an empty name is dropped.
void ADDMATHFUNC(TRef<TMathFunc> func);
void MATHINIT();
// Releases every registered function; the next lookup registers the built-ins again.
void MATHFREE();

namespace mvCalcUtils {
void InitUnit();
void DoneUnit();
}  // namespace mvCalcUtils

}  // namespace sp
