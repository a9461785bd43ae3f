// The UTF-8 readers on arbitrary bytes: the strict and the tolerant decoder, the code-point
// reader, and the hashes and comparisons that must agree with the decoded UTF-16 text.
#include <cstdlib>

#include "FuzzSetup.h"
#include "base/text/mvByteStringUtils.h"
#include "base/text/mvUTF8.h"
#include "base/text/wpStringUtils.h"

using namespace sp;

#define CHECK(cond) \
  if (!(cond)) std::abort()

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::InitializeOnce();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const TBYTEDYNARRAY bytes(data, data + size);
  const int32_t n = static_cast<int32_t>(size);

  fuzz::gAssertions = 0;
  const std::u16string strict = UTF8TOWIDESTRINGB(bytes, 0, n);
  const bool wellFormed = fuzz::gAssertions == 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  CHECK(UTF8LENGTHINT(text, 1, n) == static_cast<int32_t>(strict.size()));

  // Whatever was decoded encodes and decodes back to itself.
  const TBYTEDYNARRAY again = STRINGTOUTF8(strict, 1, static_cast<int32_t>(strict.size()));
  CHECK(UTF8TOWIDESTRINGB(again, 0, static_cast<int32_t>(again.size())) == strict);

  // The tolerant decoder gives a prefix of what the strict one gives, up to a broken sequence.
  const std::u16string tolerant = DECODESTRING(bytes, 0, n, 0);
  CHECK(tolerant.size() <= strict.size());
  if (wellFormed) CHECK(tolerant == strict);

  const std::span<const uint8_t> view(data, size);
  for (int32_t pos = 0; pos < n;) {
    const int32_t before = pos;
    READUTF8CHAR(view, pos);
    CHECK(pos > before && pos <= n);
  }

  // Text that decoded cleanly hashes and compares like its UTF-16 form.
  if (wellFormed) {
    const int32_t len = static_cast<int32_t>(strict.size());
    CHECK(GETUTF8HASHFOLDCASE(view) == GETSTRINGHASHFOLDCASE(strict, 1, len));
    CHECK(COMPAREUTF8BYTESWITHSTRINGFOLDCASE(view, strict) == 0);
    CHECK(COMPAREUTF8BYTESWITHSTRING(view, strict) == 0);
  }
  CHECK(COMPAREUTF8BYTESFOLDCASE(view, view) == 0);
  return 0;
}
