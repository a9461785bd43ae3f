/*
 * Turns a short list of control points into a 256-entry tone table. LOADACV parses the points from
 * a stream and falls back to the identity curve when they are damaged; GETDATA then draws one
 * cubic between each pair of neighbouring points through PLOTCURVE and flattens both ends.
 * SETSPREADINDEX sends a preset record down the same path. Code that edits the points directly has
 * to call GETDATA afterwards, as nothing else brings Table up to date.
 */
#include "imaging/colour/CurvesUnit.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/core/wpExceptions.h"
#include "base/text/mvUTF8.h"
#include "imaging/colour/SPREADS.h"

namespace sp {

// Rows yield the coefficients of t³, t², t and 1; columns weight the four points in order. The
// last row picks the second point, so a segment starts exactly on it.
const TRMatrix CR_BASIS = {{{-0.5, 1.5, -1.5, 0.5},
                            {1, -2.5, 2, -0.5},
                            {-0.5, 0, 0.5, 0},
                            {0, 1, 0, 0}}};

void RCOMPOSE(const TRMatrix& a, const TRMatrix& b, TRMatrix& c) {
  // Summed in a local, so c may be the same matrix as a or b.
  TRMatrix r{};
  for (size_t i = 0; i < 4; ++i)
    for (size_t j = 0; j < 4; ++j)
      for (size_t k = 0; k < 4; ++k) r[i][j] += a[i][k] * b[k][j];
  c = r;
}

uint16_t SWAPWORD(uint16_t w) { return static_cast<uint16_t>((w << 8) | (w >> 8)); }

uint8_t BYTECONTROL(int32_t v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

bool ISPOINTRIGHT(const TCurvePoint& p) {
  return p.X >= 0 && p.X <= 255 && p.Y >= 0 && p.Y <= 255;
}

bool STRINGLOADFROMSTREAM(std::u16string& text, TStream* stream) {
  text.clear();
  const int32_t len = stream->READINTEGER();
  if (len < 0 || len > 999999) return false;
  std::string bytes(static_cast<size_t>(len), '\0');
  if (len > 0 && stream->READ(std::span(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size()),
                              len) != len)
    return false;
  text = UTF8TOWIDESTRING(bytes);
  return true;
}

TCurvesData::TCurvesData() {
  SETDEFAULT();
  SpreadIndex = 0;
}

void TCurvesData::SETDEFAULT() {
  for (size_t i = 0; i < Table.size(); ++i) Table[i] = static_cast<uint8_t>(i);
  StartPoint = {0, 0};
  EndPoint = {255, 255};
  CLEARPOINTS();
}

void TCurvesData::CLEARPOINTS() { Points.clear(); }

int32_t TCurvesData::GETDATAITEM(int32_t i) const {
  return Table[static_cast<size_t>(std::clamp(i, 0, 255))];
}

namespace {
TCurvePoint ReadPoint(TStream* stream) {
  const int32_t x = stream->READWORDBE();
  const int32_t y = stream->READWORDBE();
  return {x, y};
}
}  // namespace

bool TCurvesData::ReadCurve(TStream* stream) {
  const int32_t n = stream->READWORDBE();
  // The count includes both end points, hence the minimum of 2 and the n - 2 inner points read
  // below.
  if (n < 2 || n > 255) return false;
  CLEARPOINTS();
  StartPoint = ReadPoint(stream);
  if (!ISPOINTRIGHT(StartPoint)) return false;
  for (int32_t i = 0; i < n - 2; ++i) {
    Points.push_back(ReadPoint(stream));
    if (!ISPOINTRIGHT(Points.back())) return false;
  }
  EndPoint = ReadPoint(stream);
  return ISPOINTRIGHT(EndPoint);
}

bool TCurvesData::LOADACV(TStream* stream) {
  bool ok = false;
  try {
    ok = stream && ReadCurve(stream);
  } catch (const TCommonException&) {
    // A stream that ends early is a damaged curve like any other.
    ok = false;
  }
  if (!ok) {
    // ReadCurve may have stored some of the points before failing, so all of them are reset
    // together with the table.
    SETDEFAULT();
    return false;
  }
  GETDATA();
  return true;
}

void TCurvesData::GETDATA() {
  std::vector<TCurvePoint> t{StartPoint};
  // An inner point with the X of the last point kept is dropped, so the first of such a run wins.
  // The end point is added regardless, which keeps at least two points in t.
  for (const auto& p : Points)
    if (p.X != t.back().X) t.push_back(p);
  t.push_back(EndPoint);
  const size_t last = t.size() - 2;
  // The first and last segments have no outer neighbour and repeat their own end point instead.
  for (size_t j = 0; j <= last; ++j)
    PLOTCURVE(t, j == 0 ? 0 : j - 1, j, j + 1, j == last ? j + 1 : j + 2);
  // These fills follow the plotting because a segment can overshoot past the end points and write
  // there.
  for (int32_t k = 0; k < StartPoint.X; ++k) Table[static_cast<size_t>(k)] = static_cast<uint8_t>(StartPoint.Y);
  for (int32_t k = EndPoint.X; k <= 255; ++k) Table[static_cast<size_t>(k)] = static_cast<uint8_t>(EndPoint.Y);
  // Done last so that the table passes exactly through the control points, whatever rounding or a
  // neighbouring segment left in those entries.
  for (const auto& p : t) Table[static_cast<size_t>(p.X)] = static_cast<uint8_t>(p.Y);
}

void TCurvesData::PLOTCURVE(const std::vector<TCurvePoint>& t, size_t a, size_t b, size_t c,
                            size_t d) {
  TRMatrix g{};
  const size_t rows[4] = {a, b, c, d};
  for (size_t i = 0; i < 4; ++i) g[i] = {double(t[rows[i]].X), double(t[rows[i]].Y), 0, 0};
  TRMatrix coef;
  RCOMPOSE(CR_BASIS, g, coef);
  constexpr double h = 0.001;
  // Multiplied by the coefficients, the rows give the value at t = 0 and its first, second and
  // third differences for a step of h, so the loop needs additions only.
  const TRMatrix step = {{{0, 0, 0, 1},
                          {h * h * h, h * h, h, 0},
                          {6 * h * h * h, 2 * h * h, 0, 0},
                          {6 * h * h * h, 0, 0, 0}}};
  TRMatrix dd;
  RCOMPOSE(step, coef, dd);
  double x = dd[0][0], dx = dd[1][0], d2x = dd[2][0], d3x = dd[3][0];
  double y = dd[0][1], dy = dd[1][1], d2y = dd[2][1], d3y = dd[3][1];
  auto plot = [&] {
    // Clamping as double first keeps the integer cast in range; BYTECONTROL then moves -1 to 0 and
    // 256 to 255.
    Table[BYTECONTROL(static_cast<int32_t>(std::clamp(std::nearbyint(x), -1.0, 256.0)))] =
        BYTECONTROL(static_cast<int32_t>(std::clamp(std::nearbyint(y), -1.0, 256.0)));
  };
  plot();
  // 1000 steps of 0.001 reach t = 1. For a straight 0 to 255 segment x moves at most about 0.32 a
  // step, so no entry is skipped.
  for (int i = 0; i < 1000; ++i) {
    x += dx;
    dx += d2x;
    d2x += d3x;
    y += dy;
    dy += d2y;
    d2y += d3y;
    plot();
  }
}

void TCurvesData::SETSPREADINDEX(int32_t n) {
  SpreadIndex = n;
  // An index outside the presets clears the name but leaves the points and the table as they were.
  if (n < 0 || n >= SPREADCOUNT) {
    SpreadIndex = -1;
    Name.clear();
    return;
  }
  const auto& record = SPREADRECORD(n);
  auto stream = MakeRef<TStringStream>(std::string(record.begin(), record.end()));
  // The name has to be read first: it leaves the stream at the start of the curve that LOADACV
  // expects.
  STRINGLOADFROMSTREAM(Name, stream.get());
  LOADACV(stream.get());
}

}  // namespace sp
