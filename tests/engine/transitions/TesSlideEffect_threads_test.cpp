// The custom transition's cells go into and out of the tags of pictures that the image cache
// shares, while the slide loader adds and drops its texture stores in the same tags under the
// draw manager's unit lock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CustomTransitionShow.h"
#include "SlideFixtures.h"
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

TEST(CustomTransitionThreads, EffectSlidesBuiltWhileTheLoaderBuildsOnTheSameHost) {
  // The loader's slide holds a picture of an effect resource, whose name and size come from the
  // host; the custom section is designed at another size than the show.
  const std::string project =
      test::Lines({"[Main]", "TesVersion=7.2", "opt_scr_width=64", "opt_scr_height=48",
                   "[Times]", "opt_slidescount=1", "opt_synchpos1=1000"}) +
      test::SlideSection(1, "bstyle=1\r\n",
                         test::ObjectBlock("Image", "resource", {"ReplaceWithEffectBuffer=1"})) +
      test::CustomEffectSection("Large", "", 640, 480);
  test::TCustomTransitionShow show(test::MakeSource(project).get(), kWidth, kHeight);
  ASSERT_TRUE(show.Outgoing);
  TIniSection* section = show.Source->Ini->FINDSECTION(u"Large");

  std::atomic<bool> done{false};
  std::atomic<int32_t> slides{0};
  std::vector<std::u16string> names;
  std::thread loader([&] {
    while (!done.load()) {
      TRef<TTesFilter> none;
      TRef<TTesSlide> slide(show.Loader->GETTESSLIDE(0, none));
      if (!slide) continue;
      // Placing the slide names its pictures, as the loader's preparation does.
      slide->SETTIME(0, true);
      for (TTesObject* object : slide->Items)
        if (auto* image = dynamic_cast<TTesImage*>(object)) names.push_back(image->ImageName);
      ++slides;
    }
  });
  // On a busy machine the loader's first slide may come after the fiftieth effect slide: the
  // builds go on until both threads have overlapped, within a time limit.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (int frame = 0;
       frame < 50 || (slides.load() < 2 && std::chrono::steady_clock::now() < limit); ++frame) {
    TRef<TDrawFilter> made(GETREALSLIDEFILTER(show.Outgoing.get(), section, false));
    EXPECT_TRUE(dynamic_cast<TRealSlideFilter*>(made.get()));
  }
  done = true;
  loader.join();
  // Every slide of the loader named its resource at the show's size.
  ASSERT_FALSE(names.empty());
  for (const std::u16string& name : names) EXPECT_EQ(name, u"64, 48");
  TesSlideEffect::DROPPRODUCER();
}

}  // namespace
}  // namespace sp
