// Headless OpenGL for the render tests: a draw device without a window, its renderer made through
// the engine hook, quads in clip space, pixels read back the right way up, and the log captured.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/device/Dev3DCore.h"

namespace sp::test {

// A device of the given size (no window) with a renderer from ALLOCENGINE; both freed at the end.
class THeadlessRenderer {
 public:
  explicit THeadlessRenderer(int32_t width = 64, int32_t height = 32);
  ~THeadlessRenderer();
  THeadlessRenderer(const THeadlessRenderer&) = delete;
  THeadlessRenderer& operator=(const THeadlessRenderer&) = delete;

  T3DRenderer* operator->() const { return Renderer; }
  T3DRenderer* get() const { return Renderer; }
  TDrawDevice* Device() const { return DrawDevice; }
  T3DEngine* Engine() const { return TheEngine; }
  // The back buffer as BGRA pixels, top row first.
  std::vector<TFColorA> ReadBack();
  TFColorA PixelAt(int32_t x, int32_t y);
  // Forgets the renderer without freeing it (for tests that free it themselves).
  T3DRenderer* Release();
  // Frees the device now, before the renderer.
  void FreeDevice() { FreeAndNil(DrawDevice); }
  int32_t Width, Height;

 private:
  T3DEngine* TheEngine = nullptr;
  TDrawDevice* DrawDevice = nullptr;
  T3DRenderer* Renderer = nullptr;
};

// Four vertices of a triangle strip covering [x0, x1] x [y0, y1] in clip space (y up), with
// texture coordinates u, v from 0 to 1 starting at the top left, all of the given colour.
std::vector<TVertexParams> ClipQuad(float x0, float y0, float x1, float y1, TFColorA colour);
// A vertex list holding the quad, ready to draw as a triangle strip.
T3DVertexList* MakeQuadList(T3DRenderer* renderer, const std::vector<TVertexParams>& quad,
                            int32_t stages = 1, TVertexFormat format = VF_COLORS);
// Fills level 0 of a software texture with pixels given top row first.
void FillTexture(T3DTexture* texture, const std::vector<TFColorA>& pixels);

// Collects every log line while alive; the silent log comes back afterwards.
class TLogCapture {
 public:
  TLogCapture();
  ~TLogCapture();
  std::vector<std::string> Lines();

 private:
  struct TShared;
  TShared* Shared;
};

// Channels within a tolerance of one step for the rounding of blending.
::testing::AssertionResult ColourNear(TFColorA actual, TFColorA expected, int tolerance = 2);

}  // namespace sp::test
