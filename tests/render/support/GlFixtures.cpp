/*
 * Gives render tests a renderer on a windowless draw device and the pieces to draw with it and
 * check the result. Vertex data goes from ClipQuad through MakeQuadList to the renderer, and the
 * drawn pixels come back through ReadBack or PixelAt to be judged by ColourNear. The log capture
 * stands apart: it installs a log of its own and gathers lines under a lock.
 */
#include "GlFixtures.h"

#include <cstdlib>
#include <memory>
#include <mutex>

#include "base/log/wpLog.h"
#include "base/text/mvUTF8.h"
#include "imaging/bitmaps/SysBitmap.h"

namespace sp::test {

THeadlessRenderer::THeadlessRenderer(int32_t width, int32_t height) : Width(width), Height(height) {
  // With no engine hook set, TheEngine and Renderer both stay null; ReadBack then returns nothing,
  // and operator-> must not be used.
  TheEngine = ALLOCENGINE ? ALLOCENGINE() : nullptr;
  DrawDevice = new TDrawDevice(0);
  DrawDevice->SETPARAMS({0, 0, width, height}, {}, false);
  if (TheEngine) Renderer = TheEngine->CREATERENDERER(DrawDevice, {{0, 0, width, height}, 60, 0});
}

THeadlessRenderer::~THeadlessRenderer() {
  // Reverse order of creation: the renderer goes before the device and engine it was made from.
  Free(Renderer);
  Free(DrawDevice);
  Free(TheEngine);
}

T3DRenderer* THeadlessRenderer::Release() { return std::exchange(Renderer, nullptr); }

std::vector<TFColorA> THeadlessRenderer::ReadBack() {
  std::vector<TFColorA> pixels;
  T3DSurface* back = nullptr;
  if (!Renderer || !Renderer->GETBACKBUFFER(back) || !back) return pixels;
  TRef<TSysBitmap> bmp(ALLOCSYSBITMAP(Width, Height, PF_BGRA8));
  if (!back->GETDATA(bmp.get())) return pixels;
  for (int32_t y = 0; y < Height; ++y) {
    auto* row = reinterpret_cast<const TFColorA*>(bmp->SCANLINE(y));
    pixels.insert(pixels.end(), row, row + Width);
  }
  return pixels;
}

TFColorA THeadlessRenderer::PixelAt(int32_t x, int32_t y) {
  std::vector<TFColorA> pixels = ReadBack();
  // Each call reads the whole back buffer. At width 64, pixel (3, 2) is element 2 * 64 + 3 = 131;
  // x and y must lie inside the given size.
  return pixels.empty() ? TFColorA{} : pixels[static_cast<size_t>(y) * Width + x];
}

std::vector<TVertexParams> ClipQuad(float x0, float y0, float x1, float y1, TFColorA colour) {
  std::vector<TVertexParams> quad(4);
  // For corners (-1, -1) and (1, 1) the strip runs (-1, 1), (-1, -1), (1, 1), (1, -1); v is 0 at
  // y1, the top, because clip space has y up.
  const float xs[4] = {x0, x0, x1, x1}, ys[4] = {y1, y0, y1, y0};
  const float us[4] = {0, 0, 1, 1}, vs[4] = {0, 1, 0, 1};
  for (int i = 0; i < 4; ++i) {
    quad[i].X = xs[i];
    quad[i].Y = ys[i];
    for (auto& tex : quad[i].Tex) tex = {us[i], vs[i]};
    quad[i].Color = colour;
  }
  return quad;
}

T3DVertexList* MakeQuadList(T3DRenderer* renderer, const std::vector<TVertexParams>& quad,
                            int32_t stages, TVertexFormat format) {
  int32_t count = static_cast<int32_t>(quad.size());
  T3DVertexList* list = renderer->CREATEVERTEXLIST(stages, format, count);
  if (!list) return nullptr;
  list->SETITEMS(0, quad.data(), count, 0, count);
  list->SETRENDERUSAGE(0, count, PT_TRIANGLESTRIP);
  return list;
}

void FillTexture(T3DTexture* texture, const std::vector<TFColorA>& pixels) {
  T3DSurface* surface = texture->GETSURFACE(0);
  TSize size = surface->GETSIZE();
  TSysBitmap* bmp = surface->LOCK({}, false);
  // The texture's own size sets the loop, so pixels must hold at least cx * cy entries.
  for (int32_t y = 0; y < size.cy; ++y) {
    auto* row = reinterpret_cast<TFColorA*>(bmp->SCANLINE(y));
    for (int32_t x = 0; x < size.cx; ++x) row[x] = pixels[static_cast<size_t>(y) * size.cx + x];
  }
  surface->UNLOCK(bmp);
}

struct TLogCapture::TShared {
  std::mutex Lock;
  std::vector<std::string> Lines;
};

TLogCapture::TLogCapture() : Shared(new TShared) {
  auto* log = new TLog;
  TShared* shared = Shared;
  log->OutProc = [shared](const std::u16string& line) {
    std::lock_guard hold(shared->Lock);
    shared->Lines.push_back(WIDESTRINGTOUTF8(line));
  };
  SETLOG(log);
}

TLogCapture::~TLogCapture() {
  // The log's callback holds a raw pointer to Shared, so the log is replaced before Shared is
  // deleted.
  SETLOG(nullptr);
  delete Shared;
}

std::vector<std::string> TLogCapture::Lines() {
  std::lock_guard hold(Shared->Lock);
  return Shared->Lines;
}

::testing::AssertionResult ColourNear(TFColorA actual, TFColorA expected, int tolerance) {
  auto near = [tolerance](int a, int b) { return std::abs(a - b) <= tolerance; };
  if (near(actual.R, expected.R) && near(actual.G, expected.G) && near(actual.B, expected.B) &&
      near(actual.A, expected.A))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "RGBA (" << int(actual.R) << ", " << int(actual.G) << ", " << int(actual.B) << ", "
         << int(actual.A) << ") expected (" << int(expected.R) << ", " << int(expected.G) << ", "
         << int(expected.B) << ", " << int(expected.A) << ")";
}

}  // namespace sp::test
