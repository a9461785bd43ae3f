/*
 * Runs two threads that ask one accessor, and through it one host, for pictures whose right widths
 * are known in advance. A picture that is missing or has another request's width raises a shared
 * counter, which is checked after the threads are done.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "ImageCacheFixtures.h"
#include "RunThreads.h"
#include "TextFixtures.h"
#include "imaging/generators/MaskGenerator.h"
#include "imaging/images/mvImage.h"
#include "presentation/files/mvTesFileAccessor2.h"
#include "presentation/host/SlideHost.h"

namespace sp {
namespace {

// The loader and the engine make different pictures at once through one host: presets, masks
// of pictures and text samples, which share the host's text producer.
TEST(SlideHostThreads, DifferentIdentifiersAtOnce) {
  test::TestLoaderScope loader;
  test::ScriptedVectorizerScope vectorizer;
  TRef<test::TMemoryFileSource> source(new test::TMemoryFileSource);
  source->Files = {{u"photo.tst", "8 x 6"}};
  TRef<TFileAccessor> accessor(new TFileAccessor(source.get()));
  TRef<TTesSlideHost> host(new TTesSlideHost(
      accessor.get(), false, u"",
      [] {
        return TSize{32, 24};
      },
      [] { return T3DPoint{}; }, [](const std::u16string&) { return nullptr; }, nullptr));
  // The threads count failures here and do not assert, which leaves a single check for the main
  // thread.
  std::atomic<int> wrongSizes{0};
  test::RunThreads(2, [&](int thread) {
    for (int i = 0; i < 20; ++i) {
      TMaskParams mask;
      mask.Kind = static_cast<uint8_t>(i & 1);
      // The factor 100 keeps the threads apart: thread 0 asks for widths 10 to 29, thread 1 for
      // 110 to 129. A mix-up between them therefore shows as a wrong width.
      mask.Width = 10 + thread * 100 + i;
      mask.Height = 12;
      TRef<TImage> preset(accessor->GETIMAGE(MASKPARAMSTOSTRING(mask)));
      if (!preset || preset->Params.Width != mask.Width) ++wrongSizes;
      // Both threads ask for this same name, so they also meet on one cache entry.
      TRef<TImage> fileMask(accessor->GETIMAGE(u"Mask: photo.tst"));
      if (!fileMask || fileMask->Params.Width != 8) ++wrongSizes;
      const int32_t width = 20 + thread * 100 + i;
      const std::string digits = std::to_string(width);
      TRef<TImage> sample(accessor->GETIMAGE(
          u"TextWithSize:" + std::u16string(digits.begin(), digits.end()) + u":16:AB"));
      if (!sample || sample->Params.Width != width) ++wrongSizes;
    }
  });
  EXPECT_EQ(wrongSizes.load(), 0);
}

}  // namespace
}  // namespace sp
