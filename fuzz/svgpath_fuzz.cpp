// The SVG path parser on arbitrary text, and every path it reads painted by the rasteriser as a
// fill under both rules and as strokes, so that no path text can crash or hang the painting.
#include <cstdlib>
#include <string_view>

#include "FuzzSetup.h"
#include "imaging/ImagingUnits.h"
#include "imaging/vector/mvRasterizerUtils.h"
#include "imaging/vector/mvSvgUtils.h"

using namespace sp;

#define CHECK(cond) \
  if (!(cond)) std::abort()

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::InitializeOnce();
  InitializeImagingUnits();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  TPath path;
  const int32_t stop = PARSESVGPATH(text, path);
  CHECK(stop >= 0 && stop <= int32_t(size));
  CHECK(path.Count <= int32_t(path.Items.size()));
  if (stop == 0) CHECK(PARSESVGPATHEX(text).Count == path.Count);

  static TRasterHelper* helper = new TRasterHelper;
  helper->ADDMATRIXTRANSFORM(UNITMATRIX);
  for (int32_t penMode : {PEN_FILL, PEN_RING, PEN_LINE}) {
    helper->PenMode = penMode;
    helper->PenWidth = 1.5f;
    helper->BEGINPAINT(16, 12);
    helper->ADDPATH(path, penMode == PEN_FILL && (size & 1));
    TRef<TDirectBitmap> bitmap(helper->ENDPAINT());
    CHECK(bitmap);
  }
  return 0;
}
