// Waiting in tests for what other threads bring about, with a time limit instead of a hang.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace sp::test {

// True once the condition holds; false when it still does not after `seconds`.
inline bool WaitFor(const std::function<bool()>& condition, int seconds = 10) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace sp::test
