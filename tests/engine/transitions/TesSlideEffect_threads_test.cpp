// The custom transition's cells go into and out of the tags of pictures that the image cache
// shares, while the slide loader adds and drops its texture stores in the same tags under the
// draw manager's unit lock.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "CustomTransitionShow.h"
#include "FakeEffecter.h"
#include "base/containers/mvLists.h"
#include "engine/transitions/TesSlideEffect.h"
#include "imaging/images/mvImage.h"
#include "presentation/objects/ImageObject.h"
#include "render/screen/Dev3DApp2.h"

namespace sp {
namespace {

constexpr int32_t kWidth = 64, kHeight = 48;

// What the loader's preloads put into a picture's tags.
class TFakeStore : public TRefObject {};

TEST(CustomTransitionThreads, CellsAndTheLoadersStoresShareThePicturesTags) {
  test::TCustomTransitionShow show(
      test::MakeSource(test::CustomTransitionProject(kWidth, kHeight)).get(), kWidth, kHeight);
  TRef<TDrawFilter> made(
      GETREALSLIDEFILTER(show.Outgoing.get(), show.Source->Ini->FINDSECTION(u"Effect0"), false));
  auto* filter = dynamic_cast<TRealSlideFilter*>(made.get());
  ASSERT_TRUE(filter);
  filter->SETPHASE(0);
  std::vector<TImage*> images;
  for (TTesObject* object : filter->EffectSlide->Items)
    if (auto* image = dynamic_cast<TTesImage*>(object); image && image->Image)
      images.push_back(image->Image);
  ASSERT_EQ(images.size(), 2u);
  TRef<test::TFakeEffecter> effecter(new test::TFakeEffecter);

  std::atomic<bool> done{false};
  std::thread loader([&] {
    while (!done.load()) {
      for (TImage* image : images) {
        std::lock_guard hold(D3DOBJECTSLOCK());
        TList* tags = image->GETTAGS();
        tags->ADD(new TFakeStore);
      }
      for (TImage* image : images) {
        std::lock_guard hold(D3DOBJECTSLOCK());
        TList* tags = image->GETTAGS();
        for (int32_t i = tags->GetCount() - 1; i >= 0; --i)
          if (auto* store = dynamic_cast<TFakeStore*>(tags->GETITEMS(i))) {
            tags->DELETE(i);
            Free(store);
            break;
          }
      }
    }
  });
  for (int frame = 0; frame < 2000; ++frame) {
    filter->PUSHBUFFERSINTOIMAGETAGS(effecter.get());
    filter->REMOVEBUFFERSFROMIMAGETAGS();
  }
  done = true;
  loader.join();

  for (TImage* image : images) {
    TList* tags = image->GETTAGS();
    for (int32_t i = 0; i < tags->GetCount(); ++i) {
      EXPECT_FALSE(dynamic_cast<TCustomTexture*>(tags->GETITEMS(i)));
      EXPECT_FALSE(dynamic_cast<TFakeStore*>(tags->GETITEMS(i)));
    }
  }
  EXPECT_EQ(effecter->Cells[0]->GetRefCount(), 1);
  EXPECT_EQ(effecter->Cells[1]->GetRefCount(), 1);
  made.Reset();
  TesSlideEffect::DROPPRODUCER();
}

}  // namespace
}  // namespace sp
