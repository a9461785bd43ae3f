// Hooks: the global procedure variables through which a lower unit calls what a higher layer or
// the platform supplies (allocators, file openers, converters, the log gate, the load callback).
//
// The rule for every hook: it is set only while no TThread runs, that is during unit
// initialisation and finalisation (and, in tests, between their threads). Threads then call hooks
// without a lock: starting a thread orders every hook value before everything the thread does,
// and joining it orders its calls before the next change. Debug builds stop the process when a
// hook is set while a TThread runs; release builds do not check.
#pragma once

#include <utility>

namespace sp {

// TThread counts its runs here: from just before its thread starts until its procedure returned.
void HOOKSTHREADSTARTED();
void HOOKSTHREADENDED();
// True while no TThread runs: the only time a hook may be set.
bool HOOKSMAYCHANGE();
// Debug builds: a line on standard error, then abort, when a hook is set while a TThread runs.
void CHECKHOOKCHANGE();

// A hook of procedure type F (a function pointer or a std::function). Reads and calls look like
// those of a plain variable; every assignment is checked against the rule above.
template <class F>
class THook {
public:
  constexpr THook() = default;
  constexpr THook(F initial) : Proc(std::move(initial)) {}
  THook(const THook&) = default;

  THook& operator=(F proc) {
    CHECKHOOKCHANGE();
    Proc = std::move(proc);
    return *this;
  }
  THook& operator=(const THook& other) { return *this = other.Proc; }

  operator const F&() const { return Proc; }
  explicit operator bool() const { return static_cast<bool>(Proc); }

  template <class... Args>
  decltype(auto) operator()(Args&&... args) const {
    return Proc(std::forward<Args>(args)...);
  }

private:
  F Proc{};
};

}  // namespace sp
