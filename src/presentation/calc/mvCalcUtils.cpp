/*
 * Implements the function objects that compiled formulas call and the hash table that finds them
 * by case-folded name. Functions take their arguments off a TCalcStack, last one first, and leave
 * the result in Top. The table fills with the built-ins on the first lookup or addition, and a new
 * entry goes to the head of its bucket's chain. Registration, additions and freeing hold
 * TableLock, while lookups rely on the atomic heads and on Next staying fixed once an entry is
 * published.
 */
#include "presentation/calc/mvCalcUtils.h"

#include <math.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "base/math/RunTimeRandom.h"
#include "base/math/WPMATH.h"
#include "base/text/mvByteStringUtils.h"
#include "base/threads/SysLock.h"

namespace sp {

namespace {

constexpr double NotANumber = std::numeric_limits<double>::quiet_NaN();

TByteString NameBytes(std::string_view name) {
  return BYTESTRING(TBYTEDYNARRAY(name.begin(), name.end()));
}

}  // namespace

void TCalcStack::Grow() { Items.resize(Items.empty() ? 8 : Items.size() * 2); }

TFloatPoint TCalcStack::POPPOINT() {
  if (!SP_ASSERT(Count >= 2, "POPPOINT needs two values")) return {};
  // Y was pushed last, so it comes off first: after pushing 3 and then 4 the answer is (3, 4).
  const float y = static_cast<float>(POP());
  const float x = static_cast<float>(POP());
  return {x, y};
}

TCalcFunc::TCalcFunc(std::string_view name, int32_t paramCount, bool optimizable)
    : Name(NameBytes(name)), ParamCount(paramCount), Optimizable(optimizable) {}

bool TCalcFunc::CANOPTIMIZE(TCalcStack&, TRef<TCalcFunc>&) { return false; }

TMathConst::TMathConst(std::string_view name, double value)
    : TMathFunc(name, 0, true), Value(value) {}

TMathWrapper0::TMathWrapper0(std::string_view name, TMathProc0 proc, bool optimizable)
    : TMathFunc(name, 0, optimizable), Proc(proc) {}

TMathWrapper1::TMathWrapper1(std::string_view name, TMathProc1 proc, bool optimizable)
    : TMathFunc(name, 1, optimizable), Proc(proc) {}

TMathWrapper1Ext::TMathWrapper1Ext(std::string_view name, TMathProc1Ext proc, bool optimizable)
    : TMathFunc(name, 1, optimizable), Proc(proc) {}

void TMathWrapper1Ext::EXEC(TCalcStack& stack) { stack.Top = static_cast<double>(Proc(stack.Top)); }

TMathWrapper2Ext::TMathWrapper2Ext(std::string_view name, TMathProc2Ext proc, bool optimizable)
    : TMathFunc(name, 2, optimizable), Proc(proc) {}

void TMathWrapper2Ext::EXEC(TCalcStack& stack) {
  // The pop has to come first, since it moves the first argument into Top: for ArcTan2(1, 2),
  // second is 2 and Top then holds 1.
  const TExtended second = stack.POP();
  stack.Top = static_cast<double>(Proc(stack.Top, second));
}

TMathWrapper3::TMathWrapper3(std::string_view name, TMathProc3 proc, bool optimizable)
    : TMathFunc(name, 3, optimizable), Proc(proc) {}

void TMathWrapper3::EXEC(TCalcStack& stack) {
  const double third = stack.POP();
  const double second = stack.POP();
  stack.Top = Proc(stack.Top, second, third);
}

TPowerOptFunc::TPowerOptFunc(std::string_view name) : TMathFunc(name, 2, true) {}

void TPowerOptFunc::EXEC(TCalcStack& stack) {
  const TExtended exponent = stack.POP();
  stack.Top = static_cast<double>(POWER(stack.Top, exponent));
}

bool TPowerOptFunc::CANOPTIMIZE(TCalcStack& stack, TRef<TCalcFunc>& func) {
  // Top is the exponent, the last argument. The tolerance takes 2.0000005 for 2 as well, but not
  // 2.00001.
  if (stack.Count < 1 || std::fabs(stack.Top - 2) > 1e-6) return false;
  // Sqr takes the base alone, so whoever makes the exchange has to drop the constant exponent
  // along with the call.
  func = FINDMATHFUNC("Sqr");
  return bool(func);
}

namespace {

// The built-ins; the C library's functions are called directly. Conversions to integers answer NaN
// out of range, which fails the run like any other result that is not finite.
double CalcSqr(double x) { return x * x; }
double CalcAbs(double x) { return std::fabs(x); }
double CalcFrac(double x) { return x - std::trunc(x); }

// -2^63 <= v < 2^63: the values a 64-bit integer holds.
bool FitsInt64(double v) { return v >= -0x1p63 && v < 0x1p63; }

// The default rounding mode rounds halves to even.
double CalcRound(double x) {
  const double r = std::nearbyint(x);
  return FitsInt64(r) ? r : NotANumber;
}
double CalcTrunc(double x) {
  const double r = std::trunc(x);
  return FitsInt64(r) ? r : NotANumber;
}
double CalcCeil(double x) {
  const double r = std::ceil(x);
  // Held to 32 bits, unlike Round and Trunc: 2147483646.5 gives 2147483647, while 2147483647.5
  // rounds up to 2^31 and gives NaN.
  return r >= -0x1p31 && r < 0x1p31 ? r : NotANumber;
}
double CalcLerp(double a, double b, double t) { return a + (b - a) * t; }
// Divided by the largest value drawn, so that both 0 and 1 can come out.
double CalcRnd() { return Random(2147483647) / 2147483646.0; }

constexpr int32_t BucketCount = 16;

// Heads of the bucket chains; replaced atomically so that lookups need no lock.
std::atomic<TMathFunc*> Buckets[BucketCount];
// Guards the registration of the built-ins, additions and freeing.
TSysLock TableLock;
// The built-ins are registered; read without the lock on the lookup path.
std::atomic<bool> BuiltInsRegistered{false};

// The hash folds case just as the comparison in FINDMATHFUNCEX does; otherwise "SIN" could be
// sought in another bucket than "Sin".
uint32_t BucketOf(std::span<const uint8_t> name) { return GETUTF8HASHFOLDCASE(name) % BucketCount; }

// Publishes func at the head of its bucket; the caller holds the table lock.
void Publish(TMathFunc* func) {
  // Publish takes over the caller's reference, so a function it refuses has to be freed here.
  if (func->Name.ISEMPTY()) {
    Free(func);
    return;
  }
  std::atomic<TMathFunc*>& head = Buckets[BucketOf(func->Name.VIEW())];
  TMathFunc* expected = head.load(std::memory_order_relaxed);
  do {
    // A failed exchange reloads expected, so Next is set again on every try. The release order
    // makes the function's fields visible to a lookup that loads the head with acquire.
    func->Next = expected;
  } while (!head.compare_exchange_weak(expected, func, std::memory_order_release,
                                       std::memory_order_relaxed));
}

void RegisterBuiltIns() {
  Publish(new TMathConst("Pi", std::numbers::pi));
  Publish(new TMathWrapper1("Sin", ::sin, true));
  Publish(new TMathWrapper1("Cos", ::cos, true));
  Publish(new TMathWrapper1Ext("Tan", TAN, true));
  Publish(new TMathWrapper1Ext("Cotan", COTAN, true));
  Publish(new TMathWrapper1Ext("ArcSin", ARCSIN, true));
  Publish(new TMathWrapper1Ext("ArcCos", ARCCOS, true));
  Publish(new TMathWrapper1("ArcTan", ::atan, true));
  Publish(new TMathWrapper2Ext("ArcTan2", ARCTAN2, true));
  Publish(new TMathWrapper2Ext("Hypot", HYPOT, true));
  Publish(new TMathWrapper1("Sqrt", ::sqrt, true));
  Publish(new TPowerOptFunc("Power"));
  Publish(new TPowerOptFunc("Pow"));
  Publish(new TMathWrapper1("Sqr", CalcSqr, true));
  Publish(new TMathWrapper1("Abs", CalcAbs, true));
  Publish(new TMathWrapper1("Frac", CalcFrac, true));
  Publish(new TMathWrapper1("Round", CalcRound, true));
  Publish(new TMathWrapper1("Trunc", CalcTrunc, true));
  Publish(new TMathWrapper1("Ceil", CalcCeil, true));
  Publish(new TMathWrapper3("Lerp", CalcLerp, true));
  // Not optimizable: folded at compile time, it would give the same number in every frame.
  Publish(new TMathWrapper0("Rnd", CalcRnd, false));
}

void EnsureBuiltIns() {
  if (!BuiltInsRegistered.load(std::memory_order_acquire)) MATHINIT();
}

}  // namespace

TRef<TMathConst> ALLOCCONST(std::string_view name, double value) {
  return MakeRef<TMathConst>(name, value);
}

TRef<TCalcFunc> FINDMATHFUNCEX(const TByteString& text, int32_t start, int32_t length) {
  EnsureBuiltIns();
  const std::span<const uint8_t> name = text.VIEW(start, length);
  // The first match wins, so of two functions with one name the later addition is found. Share
  // adds a reference for the caller beside the one the table keeps.
  for (TMathFunc* f = Buckets[BucketOf(name)].load(std::memory_order_acquire); f; f = f->Next)
    if (COMPAREUTF8BYTESFOLDCASE(f->Name.VIEW(), name) == 0) return TRef<TCalcFunc>::Share(f);
  return {};
}

TRef<TCalcFunc> FINDMATHFUNC(std::string_view name) {
  return FINDMATHFUNCEX(NameBytes(name), 0, static_cast<int32_t>(name.size()));
}

void ADDMATHFUNC(TRef<TMathFunc> func) {
  if (!func) return;
  // Built-ins go in first, so that func lands ahead of them and can hide one of the same name.
  // This comes before the lock because MATHINIT takes the lock itself.
  EnsureBuiltIns();
  TSysLockHold hold(TableLock);
  Publish(func.Detach());
}

void MATHINIT() {
  TSysLockHold hold(TableLock);
  // Two threads can both find the flag unset and come here; the second to get the lock must not
  // register everything twice.
  if (BuiltInsRegistered.load(std::memory_order_relaxed)) return;
  RegisterBuiltIns();
  // Set last, so that a thread reading true without the lock finds the full set of built-ins.
  BuiltInsRegistered.store(true, std::memory_order_release);
}

void MATHFREE() {
  TSysLockHold hold(TableLock);
  for (std::atomic<TMathFunc*>& head : Buckets) {
    TMathFunc* f = head.exchange(nullptr);
    while (f) {
      TMathFunc* next = f->Next;
      Free(f);
      f = next;
    }
  }
  // Functions from ADDMATHFUNC are gone too; a later lookup brings back the built-ins only.
  BuiltInsRegistered.store(false, std::memory_order_release);
}

namespace mvCalcUtils {

void InitUnit() {}

void DoneUnit() { MATHFREE(); }

}  // namespace mvCalcUtils

}  // namespace sp
