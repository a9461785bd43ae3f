// Runs some of this test program's own tests again in a fresh process, under a changed environment
// and optionally behind a wrapper command (such as dbus-run-session): for what a process reads
// only once, like GLib's user folders or its session bus. Header-only.
#pragma once

#include <glib.h>

#include <string>
#include <utility>
#include <vector>

namespace sp::test {

// The marker the child finds in its environment.
inline constexpr char kChildMarker[] = "SP_TEST_CHILD";

inline bool InChildProcess(const std::string& role) {
  const char* value = g_getenv(kChildMarker);
  return value && role == value;
}

// Runs "wrapper... this-program --gtest_filter=filter" with the environment changes (an empty
// value unsets) and the marker set to role; answers the exit status, -1 when it could not start.
inline int RunSelf(const std::string& role, const std::string& filter,
                   const std::vector<std::pair<std::string, std::string>>& environment,
                   const std::vector<std::string>& wrapper = {}) {
  gchar** env = g_get_environ();
  env = g_environ_setenv(env, kChildMarker, role.c_str(), TRUE);
  for (const auto& [name, value] : environment) {
    env = value.empty() ? g_environ_unsetenv(env, name.c_str())
                        : g_environ_setenv(env, name.c_str(), value.c_str(), TRUE);
  }
  std::vector<std::string> args = wrapper;
  gchar* self = g_file_read_link("/proc/self/exe", nullptr);
  args.push_back(self ? self : "");
  g_free(self);
  args.push_back("--gtest_filter=" + filter);
  std::vector<gchar*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  gint status = 0;
  const gboolean started = g_spawn_sync(nullptr, argv.data(), env, G_SPAWN_SEARCH_PATH, nullptr,
                                        nullptr, nullptr, nullptr, &status, nullptr);
  g_strfreev(env);
  if (!started) return -1;
  return g_spawn_check_wait_status(status, nullptr)
             ? 0
             : (WIFEXITED(status) ? WEXITSTATUS(status) : 128);
}

}  // namespace sp::test
