#include "presentation/host/SlideHost.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "base/core/SysObj2.h"
#include "base/streams/mvStream.h"

namespace sp {
namespace {

std::string Length(int32_t n) {
  const uint32_t u = static_cast<uint32_t>(n);
  return std::string{char(u & 0xFF), char(u >> 8 & 0xFF), char(u >> 16 & 0xFF), char(u >> 24)};
}

std::string Utf16(const std::u16string& s) {
  std::string bytes;
  for (char16_t c : s) bytes.append({char(c & 0xFF), char(c >> 8)});
  return bytes;
}

TEST(SlideHost, ExeGuidStream) {
  const std::u16string guid = u"{8C1D-Ä}";
  struct Case {
    const char* what;
    std::string bytes;
    std::u16string expected;
  };
  const Case cases[] = {
      {"whole", Length(8) + Utf16(guid), guid},
      {"trailing bytes ignored", Length(8) + Utf16(guid) + "xyz", guid},
      {"empty", Length(0), u""},
      {"truncated", Length(8) + Utf16(guid).substr(0, 15), u""},
      {"negative length", Length(-1) + Utf16(guid), u""},
      {"huge length", Length(0x7FFFFFFF) + Utf16(guid), u""},
      {"no length", std::string("\x08\x00", 2), u""},
      {"nothing", "", u""},
  };
  for (const Case& c : cases) {
    TRef<TStringStream> stream(new TStringStream(c.bytes));
    EXPECT_EQ(READEXEGUID(stream.get()), c.expected) << c.what;
  }
  EXPECT_EQ(READEXEGUID(nullptr), u"");
}

}  // namespace
}  // namespace sp
