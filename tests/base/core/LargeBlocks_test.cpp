#include "base/core/LargeBlocks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <vector>

namespace sp {
namespace {

using TBytes = std::vector<uint8_t, TLargeBlockAllocator<uint8_t>>;

// Sizes either side of the large-page threshold: every byte of a block is usable, and large
// blocks start on a large-page boundary (what the advice needs to take effect).
TEST(LargeBlocks, BlocksEitherSideOfTheThresholdHoldEveryByte) {
  for (size_t bytes : {size_t(1), kLargeBlockBytes - 1, kLargeBlockBytes, kLargeBlockBytes + 1,
                       3 * kLargeBlockBytes + 12345}) {
    SCOPED_TRACE(bytes);
    auto* block = static_cast<uint8_t*>(ALLOCLARGEBLOCK(bytes));
    ASSERT_NE(block, nullptr);
    if (bytes >= kLargeBlockBytes) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % kLargeBlockBytes, 0u);
    }
    for (size_t i = 0; i < bytes; i += 4093) block[i] = uint8_t(i);
    block[bytes - 1] = 0xA5;
    for (size_t i = 0; i + 1 < bytes; i += 4093) EXPECT_EQ(block[i], uint8_t(i));
    EXPECT_EQ(block[bytes - 1], 0xA5);
    FREELARGEBLOCK(block, bytes);
  }
}

TEST(LargeBlocks, AContainerKeepsItsContentsWhenItGrowsPastTheThreshold) {
  TBytes bytes(1000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7);
  bytes.resize(kLargeBlockBytes * 2);
  for (size_t i = 0; i < 1000; ++i) ASSERT_EQ(bytes[i], uint8_t(i * 7));
  // Elements added with a value still get it.
  bytes.resize(kLargeBlockBytes * 3, 9);
  EXPECT_EQ(bytes.back(), 9);
}

TEST(LargeBlocks, AnImpossibleSizeThrowsBadAlloc) {
  EXPECT_THROW(ALLOCLARGEBLOCK(size_t(-1) - 100), std::bad_alloc);
  TLargeBlockAllocator<uint32_t> allocator;
  EXPECT_THROW(allocator.allocate(size_t(-1) / 2), std::bad_array_new_length);
}

}  // namespace
}  // namespace sp
