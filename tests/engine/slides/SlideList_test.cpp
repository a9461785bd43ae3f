/*
 * Checks how a slide list message limits the number of containers it is given: counts above three
 * are cut to three, negative ones become zero, and the bad counts are reported on standard output.
 */
#include "engine/slides/SlideList.h"

#include <gtest/gtest.h>

#include <string>

#include "CaptureStdout.h"
#include "engine/slides/mvTesSlideUtils3.h"

namespace sp::test {
namespace {

TEST(SlideData, CountOutsideTheWindowIsReportedAndClamped) {
  TRef<TDrawContainer> c[5] = {TRef<TDrawContainer>(new TDrawContainer),
                               TRef<TDrawContainer>(new TDrawContainer),
                               TRef<TDrawContainer>(new TDrawContainer),
                               TRef<TDrawContainer>(new TDrawContainer),
                               TRef<TDrawContainer>(new TDrawContainer)};
  TDrawContainer* items[5] = {c[0].get(), c[1].get(), c[2].get(), c[3].get(), c[4].get()};
  // Capturing starts before the lists are built, because the constructor itself reports a bad
  // count.
  CaptureStdout out;
  TRef<TSlideData> many(new TSlideData(items, 5));
  TRef<TSlideData> negative(new TSlideData(items, -1));
  const std::string printed = out.Finish();
  EXPECT_EQ(many->Count, 3);
  // Clamping 5 to 3 drops the tail, so index 2 still holds the third container.
  EXPECT_EQ(many->Items[2], items[2]);
  EXPECT_EQ(negative->Count, 0);
  EXPECT_NE(printed.find("Assertion: "), std::string::npos);
  TRef<TSlideData> none(new TSlideData(nullptr, 0));
  EXPECT_EQ(none->Count, 0);
}

}  // namespace
}  // namespace sp::test
