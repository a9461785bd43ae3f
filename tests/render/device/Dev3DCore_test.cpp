/*
 * Checks how a draw device keeps its rectangle, origin and full-screen flag, and how it and its
 * renderers refer to each other. A renderer made on a device joins the device's list, through
 * which a change of parameters reaches its REINIT. Either side may be freed first, and the other
 * must then forget it.
 */
#include "render/device/Dev3DCore.h"

#include <gtest/gtest.h>

namespace sp {
namespace {

// Counts the re-initialisations its device asks for.
class TCountingRenderer : public T3DRenderer {
 public:
  using T3DRenderer::T3DRenderer;
  void REINIT() override { ++Reinits; }
  int Reinits = 0;
};

struct TParams {
  TRect Rect;
  TPoint Origin;
  bool FullScreen;
};

TEST(DrawDevice, SetParamsReinitialisesOnlyWhenSomethingChanged) {
  const TParams start{{10, 20, 110, 220}, {5, 6}, false};
  struct TCase {
    const char* Name;
    TParams Next;
    bool Reinit;
  } cases[] = {
      {"the same values", start, false},
      {"another rectangle", {{10, 20, 111, 220}, {5, 6}, false}, true},
      {"another origin", {{10, 20, 110, 220}, {5, 7}, false}, true},
      {"the full-screen flag alone", {{10, 20, 110, 220}, {5, 6}, true}, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TRef<TDrawDevice> device(new TDrawDevice(0));
    device->SETPARAMS(start.Rect, start.Origin, start.FullScreen);
    // Both renderers are made after the first SETPARAMS, so whatever they count comes from the
    // second call alone.
    TRef<TCountingRenderer> first(new TCountingRenderer(device.get()));
    TRef<TCountingRenderer> second(new TCountingRenderer(device.get()));
    device->SETPARAMS(c.Next.Rect, c.Next.Origin, c.Next.FullScreen);
    EXPECT_EQ(first->Reinits, c.Reinit ? 1 : 0);
    EXPECT_EQ(second->Reinits, c.Reinit ? 1 : 0);
    TRect rect;
    TPoint origin;
    bool fullScreen;
    device->GETPARAMS(rect, origin, fullScreen);
    EXPECT_EQ(rect, c.Next.Rect);
    EXPECT_EQ(fullScreen, c.Next.FullScreen);
  }
}

// {50, 50, 50, 80} has no width and {9, 9, 3, 40} a width of -6; both count as empty, so with the
// same origin and flag nothing has changed.
TEST(DrawDevice, TwoEmptyRectanglesAreEqualWhereverTheyLie) {
  TRef<TDrawDevice> device(new TDrawDevice(0));
  device->SETPARAMS({50, 50, 50, 80}, {1, 2}, false);
  TRef<TCountingRenderer> renderer(new TCountingRenderer(device.get()));
  device->SETPARAMS({0, 0, 0, 0}, {1, 2}, false);
  device->SETPARAMS({9, 9, 3, 40}, {1, 2}, false);
  EXPECT_EQ(renderer->Reinits, 0);
  // The stored rectangle stays the first empty one.
  EXPECT_EQ(device->GETRECT(), (TRect{50, 50, 50, 80}));
}

// The size is 110 - 10 = 100 by 70 - 20 = 50; put at (300, 400) it ends at (400, 450).
TEST(DrawDevice, AbsoluteRectangleIsTheRectangleMovedToTheOrigin) {
  TRef<TDrawDevice> device(new TDrawDevice(0));
  device->SETPARAMS({10, 20, 110, 70}, {300, 400}, false);
  EXPECT_EQ(device->GETABSOLUTERECT(), (TRect{300, 400, 400, 450}));
}

TEST(DrawDevice, RenderersOutliveTheirFreedDevice) {
  auto* device = new TDrawDevice(0);
  TRef<TCountingRenderer> renderer(new TCountingRenderer(device));
  EXPECT_EQ(renderer->GETDEVICE(), device);
  Free(device);
  EXPECT_EQ(renderer->GETDEVICE(), nullptr);
  // Disposing it now must not reach the freed list (ASan shows it if it does).
  renderer.Reset();
}

TEST(DrawDevice, FreedRendererLeavesTheDeviceList) {
  TRef<TDrawDevice> device(new TDrawDevice(0));
  auto* renderer = new TCountingRenderer(device.get());
  EXPECT_EQ(device->Renderers()->GetCount(), 1);
  Free(renderer);
  EXPECT_EQ(device->Renderers()->GetCount(), 0);
  // A renderer left in the list would be called here after it was freed.
  device->SETPARAMS({0, 0, 5, 5}, {}, false);
}

}  // namespace
}  // namespace sp
