/*
 * Checks how a holder keeps its colour grade texture in step with a filter chain and a filter
 * type. The fixture puts MakeFake into the global hook ALLOCCOLORGRADETEXTURE, so SETTYPE on a
 * holder ends in a TFakeGradeTexture that stores the tables and filters handed to it. The tests
 * read those stored calls back through GETTEXTURE, while static counters tell how many textures
 * were made and released. Hook and counters are shared by the tests, so SetUp resets them and
 * TearDown puts the old hook back.
 */
#include "presentation/drawing/ColorGradeWrapper.h"

#include <gtest/gtest.h>

#include <vector>

#include "imaging/bitmaps/SysBitmap.h"
#include "presentation/filters/mvTesObjectFilters.h"

namespace sp {
namespace {

// Records what a holder gives its texture.
struct TFakeGradeTexture final : IColorGradeTexture {
  explicit TFakeGradeTexture(int32_t kind) : Kind(kind) {}
  void SETPROFILE(TSysBitmap* table, bool owns) override {
    Tables.push_back(table);
    Owned = owns;
  }
  void SETTRANSFORM(TObjectFilter* filter) override { Filters.push_back(filter); }
  int32_t GETKIND() const override { return Kind; }
  void RELEASE() override {
    ++Released;
    delete this;
  }
  int32_t Kind;
  std::vector<TSysBitmap*> Tables;
  std::vector<TObjectFilter*> Filters;
  // Starts as true, so that a later false can only come from a SETPROFILE call with owns unset.
  bool Owned = true;
  // Static because RELEASE deletes the object: the counts must outlive the textures they count.
  static inline int32_t Made = 0, Released = 0;
};

IColorGradeTexture* MakeFake(T3DScreen*, int32_t kind) {
  ++TFakeGradeTexture::Made;
  return new TFakeGradeTexture(kind);
}

class ColorGradeWrapperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Saved = ALLOCCOLORGRADETEXTURE;
    ALLOCCOLORGRADETEXTURE = MakeFake;
    TFakeGradeTexture::Made = TFakeGradeTexture::Released = 0;
  }
  void TearDown() override { ALLOCCOLORGRADETEXTURE = Saved; }
  TAllocColorGradeTextureProc Saved = nullptr;
};

TEST_F(ColorGradeWrapperTest, TheTextureFollowsTheFilterTypeAndIsFedOnlyWhenDirty) {
  TRef<TObjectFilter> filter(new TInvertColor);
  TRef<TSysBitmap> table(ALLOCSYSBITMAP(32, 1024, PF_BGR8));
  TRef<TColorGradeWrapper> holder(new TColorGradeWrapper(filter.get()));
  holder->SETTYPE(nullptr, FILTERTYPE_CHANNEL, nullptr);
  // The cast holds because MakeFake is the hook while this test runs.
  auto* texture = static_cast<TFakeGradeTexture*>(holder->GETTEXTURE());
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->Kind, 2);
  EXPECT_TRUE(texture->Tables.empty());
  EXPECT_EQ(texture->Filters, std::vector<TObjectFilter*>{filter.get()});
  EXPECT_FALSE(holder->GETDIRTY());

  // Nothing changed: nothing is handed again.
  holder->SETTYPE(nullptr, FILTERTYPE_CHANNEL, table.get());
  EXPECT_EQ(texture->Filters.size(), 1u);
  // A new revision of the same chain marks it dirty.
  filter->PREFORMCHANGE();
  holder->SETFILTER(filter.get());
  EXPECT_TRUE(holder->GETDIRTY());
  holder->SETTYPE(nullptr, FILTERTYPE_CHANNEL, table.get());
  // Exactly one table: the SETTYPE before the change passed the same table while the holder was
  // clean, and it was not handed on.
  EXPECT_EQ(texture->Tables, std::vector<TSysBitmap*>{table.get()});
  EXPECT_FALSE(texture->Owned);
  EXPECT_EQ(texture->Filters.size(), 2u);

  // A mixing filter needs a volume: the texture is made again.
  holder->SETTYPE(nullptr, FILTERTYPE_MIXING, nullptr);
  // The first texture has deleted itself by now, so the local pointer to it must not be used below
  // this point.
  EXPECT_EQ(TFakeGradeTexture::Made, 2);
  EXPECT_EQ(TFakeGradeTexture::Released, 1);
  EXPECT_EQ(holder->GETTEXTURE()->GETKIND(), 1);
  holder.Reset();
  EXPECT_EQ(TFakeGradeTexture::Released, 2);
}

TEST_F(ColorGradeWrapperTest, AnotherChainIsHeldInPlaceOfTheFirst) {
  TRef<TObjectFilter> first(new TInvertColor);
  TRef<TObjectFilter> second(new TInvertColor);
  TRef<TColorGradeWrapper> holder(new TColorGradeWrapper(nullptr));
  holder->SETTYPE(nullptr, FILTERTYPE_CHANNEL, nullptr);
  holder->SETFILTER(first.get());
  holder->SETFILTER(second.get());
  EXPECT_EQ(holder->GETFILTER(), second.get());
  // The holder keeps its own reference.
  second.Reset();
  holder->SETTYPE(nullptr, FILTERTYPE_CHANNEL, nullptr);
  auto* texture = static_cast<TFakeGradeTexture*>(holder->GETTEXTURE());
  EXPECT_EQ(texture->Filters.back(), holder->GETFILTER());
  // Without the hook there is no texture, and nothing fails.
  ALLOCCOLORGRADETEXTURE = nullptr;
  TRef<TColorGradeWrapper> bare(new TColorGradeWrapper(nullptr));
  bare->SETTYPE(nullptr, FILTERTYPE_MIXING, nullptr);
  EXPECT_EQ(bare->GETTEXTURE(), nullptr);
}

}  // namespace
}  // namespace sp
