// Paints paths into 32-bit bitmaps with the scan-line rasteriser: transform, fill or stroke, and
// source-over blending of each covered pixel.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "base/core/RunTimeTypes.h"
#include "base/core/SysObj2.h"
#include "base/math/FloatGeometry.h"
#include "imaging/bitmaps/mvBitmap.h"
#include "imaging/pixels/mvColorTypes.h"
#include "imaging/vector/mvRasterizer.h"
#include "imaging/vector/mvRasterizerTypes.h"

namespace sp {

struct TLinearGradient {
  TFloatPoint Origin;
  float U = 0;
  float V = 0;
  double Scale = 0;
  std::array<TFColorA, 1025> Table{};

  TFColorA GETCOLOR(TFloatPoint p) const;
};

// A point transform applied to every path point before it is rasterised.
using TPointTransform = std::function<TFloatPoint(TFloatPoint)>;

// Coordinates beyond ±(2^26 - 1) become ±2^26.
float REST(float v);

// Pen modes.
inline constexpr int32_t PEN_FILL = 0;
inline constexpr int32_t PEN_RING = 1;
inline constexpr int32_t PEN_LINE = 2;

class TRasterHelper : public TRefObject {
 public:
  TRasterHelper();

  void RESETTRANSFORM();
  void SETMATRIXTRANSFORM(const TMatrix& m);
  // m applies after the transforms already set.
  void ADDMATRIXTRANSFORM(const TMatrix& m);
  // Replaces the point transform with the caller's own.
  void SETTRANSFORM(TPointTransform transform);

  void BEGINPAINTEX(int32_t w, int32_t h, TFColorA colour);
  // The helper's own colour at alpha 0 as background.
  void BEGINPAINT(int32_t w, int32_t h);
  // The painted bitmap for the caller to own; nil without BEGINPAINT.
  TDirectBitmap* ENDPAINT();
  TDirectBitmap* GetBitmap() const { return Bitmap; }

  // False, painting nothing, for a malformed path.
  bool ADDPATH(const TPath& path, bool evenOdd);
  void ADDPOLIGON(std::span<const TFloatPoint> points, int32_t count, bool evenOdd);

  void DOSCANLINE(TOutline* outline, int32_t y, int32_t x1, int32_t x2,
                  std::span<uint16_t> coverage);

  TMatrix Matrix = UNITMATRIX;
  bool MatrixUsed = false;
  int32_t PenMode = PEN_FILL;
  float PenWidth = 1;
  TFColorA Color = CLA_WHITE;
  std::unique_ptr<TLinearGradient> Gradient;
  TRect ClipRect{0, 0, 2147483647, 2147483647};

 protected:
  void DISPOSE() override;

 private:
  TFloatPoint Condition(float x, float y) const;
  void SinkStart(TFloatPoint p);
  void SinkAdd(TFloatPoint p);
  void _STARTPOINT(TFloatPoint p);
  void _ADDPOINT(TFloatPoint p);
  void _CLOSECONTOUR();
  void StrokePass(bool forward, bool& started);
  void FlattenCurve(TFloatPoint from, const TPathItem* items, int32_t kind, TFloatPoint& last);
  void FlattenPiece(std::span<const TFloatPoint> controlPoints, int32_t level);
  bool CurveOffCanvas(std::span<const TFloatPoint> hull) const;
  void Rasterize(int32_t width, int32_t height);

  TRef<TRasterizer> Rasterizer;
  TRef<TOutline> Outline;
  TDirectBitmap* Bitmap = nullptr;
  TPointTransform Transform;
  bool Stroking = false;
  std::vector<TFloatPoint> StrokePoints;
};

}  // namespace sp
