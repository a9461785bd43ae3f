/*
 * Checks a stream that pulls a forward-only source into memory step by step, so that a reader can
 * move back over what has already passed. Seeking and reading both extend the cache as far as they
 * reach.
 */
#include "base/streams/CacheStream.h"

#include <gtest/gtest.h>

#include "CaptureStdout.h"
#include "StreamFixtures.h"

namespace sp {
namespace {

using test::Bytes;

TEST(CacheStream, CachesInStepsAsFarAsReadsReach) {
  Bytes content = test::SampleBytes(5000);
  // The source answers in small pieces, as a forward-only source may.
  auto source = MakeRef<test::TScriptedStream>(content);
  // Smaller than one caching step, so filling a step takes several reads of the source.
  source->Piece = 1000;
  auto cache = MakeRef<TCacheStream>(source.get());
  EXPECT_EQ(cache->CachedBytes(), 0);
  EXPECT_EQ(source->GETPOSITION(), 0);

  cache->SETPOSITION(4095);
  EXPECT_EQ(cache->CachedBytes(), 4096);
  Bytes buffer(100);
  ASSERT_EQ(cache->READ(buffer, 10), 10);
  // The read ends at 4105, which rounds up to two steps of 4096. The count is of whole steps,
  // hence 8192 although the source holds 5000 bytes.
  EXPECT_EQ(cache->CachedBytes(), 8192);
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 10), Bytes(content.begin() + 4095, content.begin() + 4105));
  EXPECT_EQ(cache->GETSIZE(), 5000);

  cache->SETPOSITION(4990);
  ASSERT_EQ(cache->READ(buffer, 100), 10);
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 10), Bytes(content.end() - 10, content.end()));

  // Going back is served from memory.
  cache->SETPOSITION(0);
  Bytes all(5000);
  ASSERT_EQ(cache->READ(all, 5000), 5000);
  EXPECT_EQ(all, content);
  cache->SETPOSITION(9000);
  EXPECT_EQ(cache->GETPOSITION(), 5000);
}

TEST(CacheStream, ReadsOnlyFromTheBuffersStart) {
  auto source = test::MemoryWith(Bytes(100, 7));
  auto cache = MakeRef<TCacheStream>(source.get());
  Bytes buffer(10);
  test::CaptureStdout capture;
  // Offset 1 with a count of 5 is refused with a report, not an exception.
  EXPECT_EQ(cache->READ(buffer, 1, 5), 0);
  EXPECT_NE(capture.Finish().find("Assertion: "), std::string::npos);
}

}  // namespace
}  // namespace sp
