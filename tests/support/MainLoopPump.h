// Runs GLib's default main context from a test, for the suites that link GLib (the platform's).
#pragma once

#include <glib.h>

#include <chrono>
#include <functional>

namespace sp::test {

// Runs everything pending, again and again, until done() holds or limitMs passed; answers done().
inline bool RunMainLoopUntil(const std::function<bool()>& done, int limitMs = 5000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (!done() && std::chrono::steady_clock::now() < end) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    g_usleep(500);
  }
  return done();
}

// Runs the main context for ms milliseconds.
inline void RunMainLoopFor(int ms) {
  RunMainLoopUntil([] { return false; }, ms);
}

}  // namespace sp::test
