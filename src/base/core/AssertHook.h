// The run-time's assertion hook and the check macro of the whole system. Units below the object
// model (the locks) report through it too; the object model installs its assertion line here at
// initialisation.
#pragma once

#include <cstdint>
#include <string_view>

namespace sp {

using TAssertProc = void (*)(std::string_view message, std::string_view fileName, int line,
                             uintptr_t addr);

void SetAssertProc(TAssertProc proc);
// Reports through the installed procedure; before one is installed, a plain line on standard error.
void CallAssertProc(std::string_view message, std::string_view fileName, int line, uintptr_t addr);

// Source file name without its folders, for assertion lines.
constexpr std::string_view SourceFileName(std::string_view path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace sp

// A failed check writes its line and execution goes on; the caller decides how to get out safely.
#define SP_ASSERT(cond, message)                                                             \
  ((cond) ? true                                                                             \
          : (::sp::CallAssertProc((message), ::sp::SourceFileName(__FILE__), __LINE__,     \
                                  reinterpret_cast<uintptr_t>(__builtin_return_address(0))), \
             false))
