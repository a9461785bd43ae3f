#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "RecordingDrawer.h"
#include "RunThreads.h"
#include "presentation/drawing/mvDrawManager2.h"

namespace sp {
namespace {

using test::TDrawCallKind;

// Draws a box and lingers inside its frame, so that a second thread's draw would fall into it if
// the lock did not keep them apart.
class TSlowItem : public TDrawItem {
 public:
  std::atomic<int> Inside{0};
  std::atomic<int> Overlaps{0};
  void DRAWTO(TDeviceDrawer* drawer) override {
    if (Inside.fetch_add(1) != 0) Overlaps.fetch_add(1);
    drawer->DRAWPARALLBOX({0, 0}, {1, 0}, {0, 1}, CLA_WHITE);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Inside.fetch_sub(1);
  }
};

TEST(DrawManagerThreads, SecondThreadWaitsForTheFrame) {
  TRef<test::TRecordingDrawer> drawer(new test::TRecordingDrawer);
  TRef<TSlowItem> item(new TSlowItem);
  constexpr int kThreads = 2, kFrames = 50;
  std::atomic<int> drawn{0};
  test::RunThreads(kThreads, [&](int) {
    for (int i = 0; i < kFrames; ++i)
      if (drawer->DRAWITEM(item.get())) drawn.fetch_add(1);
  });
  EXPECT_EQ(drawn.load(), kThreads * kFrames);
  EXPECT_EQ(item->Overlaps.load(), 0);
  EXPECT_EQ(drawer->DrawNesting, 0);
  // Every frame is whole: begin, its box drawn as the outermost level, end.
  const auto& calls = drawer->Calls;
  ASSERT_EQ(calls.size(), size_t(3 * kThreads * kFrames));
  for (size_t i = 0; i < calls.size(); i += 3) {
    EXPECT_EQ(calls[i].Kind, TDrawCallKind::BeginDraw);
    EXPECT_EQ(calls[i + 1].Kind, TDrawCallKind::Box);
    EXPECT_EQ(calls[i + 1].Nesting, 1);
    EXPECT_EQ(calls[i + 2].Kind, TDrawCallKind::EndDraw);
  }
}

}  // namespace
}  // namespace sp
