#include <gtest/gtest.h>

#include <set>
#include <string>

#include "RunThreads.h"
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

}  // namespace
}  // namespace sp
