/*
 * Checks how the render target pool lends, takes back and drops targets, with the spy renderer
 * counting the textures really made. The fixture gives each test its own device, screen and pool.
 * A test ends the loan of each target it takes by returning it, giving it back or freeing it.
 */
#include "render/targets/Dev3DRTPool.h"

#include <gtest/gtest.h>

#include "CaptureStdout.h"
#include "SpyRenderer.h"

namespace sp {
namespace {

class PoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Device = new TDrawDevice(0);
    Device->SETPARAMS({0, 0, 1280, 720}, {}, false);
    Screen = new T3DScreen;
    Screen->ASSIGNDEVICE(Device);
    Pool = new TRenderTargetManager(true);
    Pool->SETSIZE({1280, 720});
  }
  void TearDown() override {
    Free(Pool);
    Free(Screen);
    Free(Device);
  }
  test::TSpyRenderer* Spy() const { return dynamic_cast<test::TSpyRenderer*>(Screen->RENDERER()); }

  // Constructed before SetUp and destroyed after TearDown, so the spy hook is in place for as long
  // as the screen and its renderer exist.
  test::TSpyEngineScope Engine;
  TDrawDevice* Device = nullptr;
  T3DScreen* Screen = nullptr;
  TRenderTargetManager* Pool = nullptr;
};

TEST_F(PoolTest, SizesRoundUpToPowersOfTwoAndOnlyANewSizeEmptiesThePool) {
  EXPECT_EQ(Pool->SIZE(), (TSize{2048, 1024}));
  TRenderTargetTexture* target = Pool->GETTARGET(Screen);
  EXPECT_EQ(target->SIZE(), (TSize{2048, 1024}));
  EXPECT_EQ(target->TEXTURETYPE(), TT_RENDERTARGETALPHA);
  EXPECT_TRUE(target->PREMULTIPLIED());
  ASSERT_NE(target->GPUTEXTURE(), nullptr);
  EXPECT_TRUE(target->GPUTEXTURE()->Premultiplied);
  Pool->RETURNTARGET(target);
  // 1300 x 800 still rounds to 2048 x 1024, so the free target stays; a height of 1100 passes 1024
  // and rounds to 2048, which empties the pool.
  Pool->SETSIZE({1300, 800});
  EXPECT_EQ(Pool->FREECOUNT(), 1);
  Pool->SETSIZE({1300, 1100});
  EXPECT_EQ(Pool->SIZE(), (TSize{2048, 2048}));
  EXPECT_EQ(Pool->FREECOUNT(), 0);
}

TEST_F(PoolTest, GetsWithoutReturnMakeNewTargetsAndTheLastReturnedComesBackFirst) {
  TRenderTargetTexture* first = Pool->GETTARGET(Screen);
  TRenderTargetTexture* second = Pool->GETTARGET(Screen);
  EXPECT_NE(first, second);
  EXPECT_EQ(Spy()->TexturesMade, 2);
  EXPECT_EQ(first->LENDER(), Pool);
  Pool->RETURNTARGET(first);
  Pool->RETURNTARGET(second);
  EXPECT_EQ(second->LENDER(), nullptr);
  // The free targets work as a stack: second went in last and comes out first, and no new texture
  // is made.
  EXPECT_EQ(Pool->GETTARGET(Screen), second);
  EXPECT_EQ(Pool->GETTARGET(Screen), first);
  EXPECT_EQ(Spy()->TexturesMade, 2);
  Pool->RETURNTARGET(first);
  Pool->RETURNTARGET(second);
  Pool->RETURNTARGET(nullptr);
  EXPECT_EQ(Pool->FREECOUNT(), 2);
}

TEST_F(PoolTest, ALentTargetIsReturnedByItsOwnDisposal) {
  TRenderTargetTexture* target = Pool->GETTARGET(Screen);
  T3DTexture* gpu = target->GPUTEXTURE();
  ASSERT_NE(gpu, nullptr);
  // Freeing a lent target puts it back in the pool instead of destroying it, which the same GPU
  // texture and a count of one texture made confirm.
  Free(target);
  ASSERT_EQ(Pool->FREECOUNT(), 1);
  TRenderTargetTexture* again = Pool->GETTARGET(Screen);
  EXPECT_EQ(again->GPUTEXTURE(), gpu);
  EXPECT_EQ(Spy()->TexturesMade, 1);
  Pool->RETURNTARGET(again);
}

TEST_F(PoolTest, ATargetOfAnotherSizeOrKindIsDestroyedNotPooled) {
  test::CaptureStdout output;
  TRenderTargetTexture* target = Pool->GETTARGET(Screen);
  // 640 x 360 rounds to 1024 x 512, so the 2048 x 1024 target no longer fits and is dropped.
  Pool->SETSIZE({640, 360});
  Pool->RETURNTARGET(target);
  EXPECT_EQ(Pool->FREECOUNT(), 0);
  // Returned by its disposal, a stale target finishes its disposal once.
  target = Pool->GETTARGET(Screen);
  Pool->SETSIZE({100, 100});
  Free(target);
  EXPECT_EQ(Pool->FREECOUNT(), 0);
  // The size fits here, but the false makes a target of a different kind from the pool's, which
  // gives the third report.
  auto* straight = new TRenderTargetTexture(Screen, Pool->SIZE(), false);
  Pool->RETURNTARGET(straight);
  EXPECT_EQ(Pool->FREECOUNT(), 0);
  std::string text = output.Finish();
  size_t reports = 0;
  for (size_t at = text.find("ReturnTarget: target of another size or kind");
       at != std::string::npos; at = text.find("ReturnTarget", at + 1))
    ++reports;
  EXPECT_EQ(reports, 3u);
}

TEST_F(PoolTest, ATargetKeptAcrossAResizeIsGivenBackQuietly) {
  test::CaptureStdout output;
  TRenderTargetTexture* fits = Pool->GETTARGET(Screen);
  Pool->GIVEBACK(fits);
  EXPECT_EQ(Pool->FREECOUNT(), 1);
  TRenderTargetTexture* stale = Pool->GETTARGET(Screen);
  Pool->SETSIZE({640, 360});
  Pool->GIVEBACK(stale);
  Pool->GIVEBACK(nullptr);
  EXPECT_EQ(Pool->FREECOUNT(), 0);
  // The pool lends at its new size afterwards.
  TRenderTargetTexture* fresh = Pool->GETTARGET(Screen);
  EXPECT_EQ(fresh->SIZE(), (TSize{1024, 512}));
  Pool->GIVEBACK(fresh);
  EXPECT_EQ(Pool->FREECOUNT(), 1);
  EXPECT_EQ(output.Finish(), "");
}

TEST_F(PoolTest, ATargetCountsTheGpuTargetsItLoses) {
  TRenderTargetTexture* target = Pool->GETTARGET(Screen);
  ASSERT_NE(target->GPUTEXTURE(), nullptr);
  EXPECT_EQ(target->LOSSES(), 0u);
  target->CLEAR3DOBJECTS();
  EXPECT_EQ(target->LOSSES(), 1u);
  // Nothing to lose without a GPU target; the next use makes one.
  target->CLEAR3DOBJECTS();
  EXPECT_EQ(target->LOSSES(), 1u);
  // GETTEXTURE makes the missing GPU target, so the next clear has something to lose.
  ASSERT_NE(target->GETTEXTURE(), nullptr);
  target->CLEAR3DOBJECTS();
  EXPECT_EQ(target->LOSSES(), 2u);
  Pool->RETURNTARGET(target);
}

TEST_F(PoolTest, TargetsStillLentWhenThePoolGoesAreFreedByTheirBorrowers) {
  TRenderTargetTexture* target = Pool->GETTARGET(Screen);
  // Nulls Pool for TearDown as well; the target's lender is cleared, so its later disposal has no
  // pool to go back to.
  FreeAndNil(Pool);
  EXPECT_EQ(target->LENDER(), nullptr);
  Free(target);
}

}  // namespace
}  // namespace sp
