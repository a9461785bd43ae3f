/*
 * Checks two sides of the control-image cache: how a tag is looked up and who frees the pictures.
 * The first test fills a cache with nil pictures and distinct offsets, so index and offset alone
 * tell which entry a lookup found. The second uses real pictures and reads gCountedImagesFreed, a
 * shared counter that it must set to zero before it puts anything in.
 */
#include "ui/controls/mvThemedControlImageCache.h"

#include <gtest/gtest.h>

#include "ControlImageFixtures.h"

namespace sp {
namespace {

using test::gCountedImagesFreed;
using test::SolidImage;

TEST(ControlImageCache, LookupsAreExactAndFindTheLastEntry) {
  TImageCache cache;
  PUTIMAGETOCACHE(cache, u"cbChecked|Hot", nullptr, {1, 2});
  PUTIMAGETOCACHE(cache, u"cbUnchecked|Hot", nullptr, {3, 4});
  // Entries with the same tag never arise through PUTIMAGETOCACHE; the search runs from the end.
  cache.push_back({u"cbChecked|Hot", TRef<TImage>(), {5, 6}});
  struct TCase {
    const char16_t* Tag;
    int32_t Index;
  };
  // The tag cbChecked|Hot stands at 0 and 2, so the search from the end gives 2. Other case, a
  // trailing space, a bare prefix and the empty tag each give -1.
  const TCase cases[] = {
      {u"cbChecked|Hot", 2},  {u"cbUnchecked|Hot", 1}, {u"cbchecked|hot", -1},
      {u"cbChecked|Hot ", -1}, {u"cbChecked", -1},     {u"", -1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Tag, c.Tag + std::char_traits<char16_t>::length(c.Tag)));
    EXPECT_EQ(FINDIMAGE(cache, c.Tag), c.Index);
    // Neither start value may survive a miss: the image must become null and the offset zero. A
    // hit gives null too, as these entries hold nil pictures.
    TImage* image = reinterpret_cast<TImage*>(1);
    TPoint offset{9, 9};
    EXPECT_EQ(GETIMAGEFROMCACHE(cache, c.Tag, image, offset), c.Index >= 0);
    EXPECT_EQ(image, nullptr);
    if (c.Index < 0) {
      EXPECT_EQ(offset, TPoint{});
    }
  }
  TImage* image = nullptr;
  TPoint offset;
  GETIMAGEFROMCACHE(cache, u"cbChecked|Hot", image, offset);
  EXPECT_EQ(offset, (TPoint{5, 6}));
  EXPECT_EQ(FINDIMAGE(TImageCache{}, u"x"), -1);
}

TEST(ControlImageCache, TheCacheOwnsItsPictures) {
  gCountedImagesFreed = 0;
  TImageCache cache;
  TImage* first = SolidImage(2, 2, CLA_GREEN);
  PUTIMAGETOCACHE(cache, u"Normal", first, {});
  PUTIMAGETOCACHE(cache, u"Hot", SolidImage(2, 2, CLA_GREEN), {});
  PUTIMAGETOCACHE(cache, u"Nil", nullptr, {});
  ASSERT_EQ(cache.size(), 3u);

  // A picture put under a present tag replaces the old one, which goes.
  TImage* second = SolidImage(3, 3, CLA_GREEN);
  PUTIMAGETOCACHE(cache, u"Normal", second, {7, 8});
  EXPECT_EQ(gCountedImagesFreed, 1);
  EXPECT_EQ(cache.size(), 3u);
  TImage* image = nullptr;
  TPoint offset;
  ASSERT_TRUE(GETIMAGEFROMCACHE(cache, u"Normal", image, offset));
  EXPECT_EQ(image, second);
  EXPECT_EQ(offset, (TPoint{7, 8}));
  EXPECT_EQ(FINDIMAGE(cache, u"Normal"), 0) << "the entry keeps its place";

  // A nil picture is an entry like any other.
  EXPECT_TRUE(GETIMAGEFROMCACHE(cache, u"Nil", image, offset));
  EXPECT_EQ(image, nullptr);
  PUTIMAGETOCACHE(cache, u"Nil", SolidImage(1, 1, CLA_GREEN), {});

  CLEARIMAGECACHE(cache);
  EXPECT_TRUE(cache.empty());
  // One picture went when Normal was replaced; the clear frees second, the one under Hot and the 1
  // × 1 under Nil.
  EXPECT_EQ(gCountedImagesFreed, 4);
}

}  // namespace
}  // namespace sp
