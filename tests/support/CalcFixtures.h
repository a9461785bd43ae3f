// Formulas for the calculator's tests, fuzzers and benchmarks: named variables offered through a
// resolver, compiling a text, and the command list printed one command after another.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <utility>

#include "presentation/calc/mvCalc.h"

namespace sp::test {

inline TByteString Bytes(std::string_view text) {
  return BYTESTRING(TBYTEDYNARRAY(text.begin(), text.end()));
}

// A variable of the caller: pushes the value it points to; never folded.
class TCalcVariable : public TCalcFunc {
 public:
  TCalcVariable(std::string_view name, const double* value)
      : TCalcFunc(name, 0, false), Value(value) {}
  void EXEC(TCalcStack& stack) override { stack.PUSH(*Value); }

 private:
  const double* Value;
};

// Variables by name (ASCII, matched without regard to case), offered to the compiler.
class TCalcVariables {
 public:
  double& operator[](std::string_view name) {
    for (auto& [n, v] : Values)
      if (SameName(n, name)) return v;
    return Values.emplace_back(std::string(name), 0.0).second;
  }

  TFindFuncEvent Resolver() {
    return [this](const TByteString& text, int32_t start, int32_t length) -> TRef<TCalcFunc> {
      const auto bytes = text.VIEW(start, length);
      const std::string_view name(reinterpret_cast<const char*>(bytes.data()), bytes.size());
      for (auto& [n, v] : Values)
        if (SameName(n, name)) return TRef<TCalcFunc>(new TCalcVariable(n, &v));
      return {};
    };
  }

 private:
  static bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if ((a[i] | 0x20) != (b[i] | 0x20)) return false;
    return true;
  }
  // A deque keeps the addresses the compiled variables point to.
  std::deque<std::pair<std::string, double>> Values;
};

// "call x; mulc 2; addc 1".
inline std::string Listing(const TCalcCmdList& cmds) {
  std::string text;
  for (int32_t i = 0; i < cmds.GETCOUNT(); ++i) {
    if (i > 0) text.append("; ");
    text.append(CMDTOSTR(cmds[i]));
  }
  return text;
}

// Compiles the whole text; the parser keeps the result or the error.
inline bool Compile(TExpressionParser& parser, std::string_view formula,
                    TFindFuncEvent resolver = {}) {
  parser.Text = Bytes(formula);
  return parser.PARSEEX(0, static_cast<int32_t>(formula.size()), std::move(resolver));
}

}  // namespace sp::test
