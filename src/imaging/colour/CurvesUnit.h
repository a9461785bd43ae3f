// Tone curves: control points, the 256-entry lookup table drawn through them with Catmull-Rom
// segments, reading of curve streams and the preset curves.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "base/core/SysObj2.h"
#include "base/streams/mvStream.h"

namespace sp {

struct TCurvePoint {
  int32_t X = 0;
  int32_t Y = 0;
};

using TRMatrix = std::array<std::array<double, 4>, 4>;

extern const TRMatrix CR_BASIS;

class TCurvesData : public TObject {
 public:
  TCurvesData();

  std::u16string Name;
  int32_t SpreadIndex = 0;
  std::array<uint8_t, 256> Table{};
  TCurvePoint StartPoint;
  TCurvePoint EndPoint;
  // The inner control points, in file order.
  std::vector<TCurvePoint> Points;

  void SETDEFAULT();
  void CLEARPOINTS();
  // Reads a curve stream; on failure the curve is the default and the result false.
  bool LOADACV(TStream* stream);
  void GETDATA();
  int32_t GETDATAITEM(int32_t i) const;
  void SETSPREADINDEX(int32_t n);

 private:
  bool ReadCurve(TStream* stream);
  void PLOTCURVE(const std::vector<TCurvePoint>& t, size_t a, size_t b, size_t c, size_t d);
};

void RCOMPOSE(const TRMatrix& a, const TRMatrix& b, TRMatrix& c);
uint16_t SWAPWORD(uint16_t w);
uint8_t BYTECONTROL(int32_t v);
bool ISPOINTRIGHT(const TCurvePoint& p);
// A 32-bit length L and L bytes of text; false with empty text unless 0 <= L <= 999999.
bool STRINGLOADFROMSTREAM(std::u16string& text, TStream* stream);

}  // namespace sp
