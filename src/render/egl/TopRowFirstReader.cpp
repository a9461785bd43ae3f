/*
 * Reads the back buffer as BGRA and leaves the same top-down picture whether the driver or
 * FlipRows turns the rows.
 */
#include "render/egl/TopRowFirstReader.h"

#include <algorithm>
#include <cstdint>

#include "render/gl/OGLUTILS.h"
#include "render/gl/oglBinding.h"

namespace sp {

namespace {

void FlipRows(uint8_t* pixels, TSize size) {
  const size_t rowBytes = size_t(size.cx) * 4;
  // Five rows swap 0 with 4 and 1 with 3, leaving row 2; zero height never enters the loop.
  for (int32_t top = 0, bottom = size.cy - 1; top < bottom; ++top, --bottom) {
    uint8_t* topRow = pixels + rowBytes * size_t(top);
    std::swap_ranges(topRow, topRow + rowBytes, pixels + rowBytes * size_t(bottom));
  }
}

}  // namespace

bool DRIVERINVERTSROWS() {
  // Evaluated on the first call only, which therefore needs a current context.
  static const bool invert = GLEXTENSIONLISTED(
      reinterpret_cast<const char*>(GL.GetString(GL_EXTENSIONS)), "GL_MESA_pack_invert");
  return invert;
}

void READBACKBUFFERTOPROWFIRST(TSize size, void* pixels, bool invert) {
  GL.ReadBuffer(GL_BACK);
  if (invert) GL.PixelStorei(GL_PACK_INVERT_MESA, GL_TRUE);
  GL.ReadPixels(0, 0, size.cx, size.cy, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
  // Pack state outlives the read: left set, it would invert the context's later reads too.
  if (invert)
    GL.PixelStorei(GL_PACK_INVERT_MESA, GL_FALSE);
  else
    FlipRows(static_cast<uint8_t*>(pixels), size);
}

}  // namespace sp
