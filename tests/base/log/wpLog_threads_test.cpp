#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "RunThreads.h"
#include "base/log/LogOutHook.h"
#include "base/log/wpLog.h"

namespace sp {
namespace {

// Four threads write to one stream log at once: every line arrives whole, with its own line end.
TEST(LogThreads, LinesOfDifferentThreadsNeverInterleave) {
  constexpr int kThreads = 4;
  constexpr int kLines = 3000;
  auto stream = MakeRef<TMemoryStream>();
  TRef<TStreamLog> log(new TStreamLog());
  log->SETSTREAM(stream.get(), false);
  test::RunThreads(kThreads, [&](int t) {
    const std::u16string padding(static_cast<size_t>(20 + t * 17), u'a' + t);
    for (int i = 0; i < kLines; ++i) {
      const std::string number = std::to_string(t) + ":" + std::to_string(i) + ":";
      log->STR(std::u16string(number.begin(), number.end()) + padding);
    }
  });
  std::string text(static_cast<size_t>(stream->GETSIZE()), '\0');
  stream->SETPOSITION(0);
  stream->READANSICHARS(text, 1, static_cast<int32_t>(text.size()));
  ASSERT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
  std::set<std::string> seen;
  size_t from = 3;
  for (size_t end = text.find("\r\n", from); end != std::string::npos;
       from = end + 2, end = text.find("\r\n", from)) {
    const std::string line = text.substr(from, end - from);
    const int t = line[0] - '0';
    ASSERT_TRUE(t >= 0 && t < kThreads) << line;
    const size_t pad = line.rfind(':') + 1;
    ASSERT_EQ(line.substr(pad), std::string(static_cast<size_t>(20 + t * 17), char('a' + t))) << line;
    seen.insert(line.substr(0, pad));
  }
  EXPECT_EQ(from, text.size());
  EXPECT_EQ(seen.size(), static_cast<size_t>(kThreads * kLines));
}

// Four threads write through the current log, directly and through the hook, while the main thread
// keeps replacing it: no writer touches a freed log, and every line lands whole in one of them.
TEST(LogThreads, ReplacingTheLogWhileThreadsWriteLosesNoLine) {
  constexpr int kThreads = 4;
  constexpr int kReplacements = 300;
  constexpr int kMinLines = 500;
  std::vector<TRef<TMemoryStream>> streams;
  auto installFreshLog = [&streams] {
    streams.push_back(MakeRef<TMemoryStream>());
    auto* log = new TStreamLog();
    log->SETSTREAM(streams.back().get(), false);
    SETLOG(log);
  };
  installFreshLog();
  // Writers go on until every replacement is done, so the two always overlap.
  std::atomic<bool> replacing{true};
  std::atomic<int> written{0};
  test::RunThreads(kThreads + 1, [&](int t) {
    if (t == kThreads) {
      for (int r = 0; r < kReplacements; ++r) {
        installFreshLog();
        std::this_thread::yield();
      }
      replacing.store(false);
      return;
    }
    for (int i = 0; i < kMinLines || replacing.load(); ++i) {
      const std::string text = std::to_string(t) + ":" + std::to_string(i);
      const std::u16string line(text.begin(), text.end());
      if (i % 2) LOG()->STR(line); else LOGOUTPROC(line);
      ++written;
    }
  });
  RESETLOG();
  std::set<std::string> seen;
  for (const TRef<TMemoryStream>& stream : streams) {
    std::string text(static_cast<size_t>(stream->GETSIZE()), '\0');
    stream->SETPOSITION(0);
    stream->READANSICHARS(text, 1, static_cast<int32_t>(text.size()));
    size_t from = text.empty() ? 0 : 3;
    for (size_t end = text.find("\r\n", from); end != std::string::npos;
         from = end + 2, end = text.find("\r\n", from)) {
      const std::string line = text.substr(from, end - from);
      ASSERT_TRUE(seen.insert(line).second) << line;
    }
    EXPECT_EQ(from, text.size());
  }
  EXPECT_EQ(seen.size(), static_cast<size_t>(written.load()));
  EXPECT_EQ(streams.size(), static_cast<size_t>(kReplacements + 1));
}

}  // namespace
}  // namespace sp
