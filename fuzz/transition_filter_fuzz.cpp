// Arbitrary transition records (any kind, option arrays of any length and value) and rectangles
// through the filter factory, then several phases into a grid of a few cells: the multi-tile for
// the masks, the single tiles for the textured and coloured 3-D triangles of the flip, the swap
// and the curl. Every vertex that reaches a tile must be finite, with an alpha within 0..255; the
// clock's, the broom's and the curl's walks must end whatever the values (libFuzzer's timeout).
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "FuzzSetup.h"
#include "TransitionRecorder.h"
#include "engine/EngineUnits.h"
#include "engine/transitions/Dev3DEffects2.h"
#include "presentation/effects/mvTesTypes2.h"

using namespace sp;

#define CHECK(cond) \
  if (!(cond)) std::abort()

namespace {

// Reads fixed-size values from the input; past its end everything reads 0.
class TInput {
 public:
  TInput(const uint8_t* data, size_t size) : Data(data), Size(size) {}

  template <class T>
  T Take() {
    T value{};
    size_t n = std::min(sizeof(T), Size - Pos);
    std::memcpy(&value, Data + Pos, n);
    Pos += n;
    return value;
  }
  size_t Left() const { return Size - Pos; }

 private:
  const uint8_t* Data;
  size_t Size;
  size_t Pos = 0;
};

void CheckVertex(const TPointInfo& p) {
  CHECK(std::isfinite(p.X) && std::isfinite(p.Y) && std::isfinite(p.V));
  CHECK(p.V >= -0.01f && p.V <= 255.01f);
}

void Drive(TDrawFilter& filter, test::TRecordingController& controller, float phase) {
  controller.Forget();
  filter.SETPHASEOFFS(phase);
  filter.GENPHASE(&controller);
  for (const test::TRecordedTriangle& t : controller.Triangles) {
    for (const TPointInfo& p : t.Points) CheckVertex(p);
  }
  for (const test::TRecordedMap& m : controller.Maps) {
    for (const TPointInfo& p : m.Source) CheckVertex(p);
  }
  for (const test::TRecordedMap3D& m : controller.Maps3D) {
    for (const TPointInfo& p : m.Source) CheckVertex(p);
    for (const T3DPointInfo& p : m.Dest)
      CHECK(std::isfinite(p.X) && std::isfinite(p.Y) && std::isfinite(p.Z));
  }
  for (const test::TRecordedColor3D& c : controller.Colors3D) {
    for (const T3DPointInfo& p : c.Points)
      CHECK(std::isfinite(p.X) && std::isfinite(p.Y) && std::isfinite(p.Z));
    for (const TFColorA& colour : c.Colors) CHECK(colour.A == 255);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = (fuzz::InitializePresentationOnce(), InitializeEngineUnits(), true);
  (void)started;
  TInput in(data, size);
  TRef<TTesEffect> effect(new TTesEffect(static_cast<int8_t>(in.Take<uint8_t>()) % 16));
  const uint8_t flagCount = in.Take<uint8_t>() % 16;
  const uint8_t intCount = in.Take<uint8_t>() % 8;
  const uint8_t floatCount = in.Take<uint8_t>() % 4;
  const uint16_t flagBits = in.Take<uint16_t>();
  for (uint8_t i = 0; i < flagCount; ++i) effect->Flags.push_back((flagBits >> i) & 1);
  for (uint8_t i = 0; i < intCount; ++i) effect->IntParams.push_back(in.Take<int32_t>());
  for (uint8_t i = 0; i < floatCount; ++i) effect->FloatParams.push_back(in.Take<float>());

  // A mosaic may have a cell per pixel: its rectangle stays small so that one input runs fast.
  // Every other kind takes any rectangle.
  TRect rect;
  if (effect->Kind == ekMosaic) {
    rect.Left = in.Take<int16_t>();
    rect.Top = in.Take<int16_t>();
    rect.Right = rect.Left + static_cast<int8_t>(in.Take<uint8_t>());
    rect.Bottom = rect.Top + static_cast<int8_t>(in.Take<uint8_t>());
  } else {
    rect = {in.Take<int32_t>(), in.Take<int32_t>(), in.Take<int32_t>(), in.Take<int32_t>()};
  }
  const float length = in.Take<float>();
  const double edgeFactor = in.Take<float>();
  const uint8_t grid = in.Take<uint8_t>();
  const int32_t cols = 1 + grid % 4;
  const int32_t rows = 1 + (grid / 4) % 4;

  TRef<TDrawFilter> filter(GETFILTER(rect, effect.get(), length, edgeFactor, nullptr, false));
  if (!filter) return 0;
  TRef<test::TRecordingController> controller(new test::TRecordingController);
  controller->InitGrid(rect, cols, rows);
  filter->SetOutRect(rect);
  Drive(*filter, *controller, 0);
  Drive(*filter, *controller, filter->Length / 2);
  Drive(*filter, *controller, filter->Length);
  while (in.Left() >= sizeof(float)) Drive(*filter, *controller, in.Take<float>());
  return 0;
}
