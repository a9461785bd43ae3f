#include <gtest/gtest.h>

#include <array>
#include <atomic>

#include "BitmapFixtures.h"
#include "RunThreads.h"
#include "imaging/images/SysImage.h"

namespace sp {
namespace {

// The slide loader and the engine ask one store for levels at the same time: each level and
// each conversion is made once, and both threads get the same bitmaps.
TEST(BitmapStoreThreads, ConcurrentRequestsShareOneBitmapPerLevelAndFormat) {
  TRef<TSysBitmap> picture = test::PatternBitmap(64, 48, PF_BGRA8);
  TRef<TImage> image(ALLOCIMAGEFROMBITMAP(picture.get(), false, u"shared"));
  constexpr int kThreads = 4;
  std::array<std::array<TBitmap*, 4>, kThreads> seen{};
  test::RunThreads(kThreads, [&](int t) {
    for (int32_t level = 3; level >= 0; --level)
      seen[size_t(t)][size_t(level)] =
          image->Store->GETBITMAP(level, t % 2 ? PF_BGR8 : PF_BGRA8, nullptr);
  });
  for (int t = 2; t < kThreads; ++t) EXPECT_EQ(seen[size_t(t)], seen[size_t(t % 2)]);
  EXPECT_EQ(seen[0][3]->Width, 8);
  // Level 0 holds the picture and its 24-bit conversion; derived levels one bitmap per format.
  EXPECT_EQ(image->Store->CachedCount(0), 2);
  EXPECT_EQ(image->Store->CachedCount(2), 2);
}

}  // namespace
}  // namespace sp
