// Pictures, a bitmap server and pixel comparisons for the navigation bar and panel tests.
// Header-only.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/core/SysObj2.h"
#include "imaging/bitmaps/SysBitmap.h"
#include "imaging/pixels/mvColorTypes.h"
#include "imaging/pixels/mvPixelFormat.h"
#include "ui/navigation/CustomNavBar.h"

namespace sp::test {

constexpr TFColorA kClear{0, 0, 0, 0};
constexpr TFColorA kRed = FCOLORA(255, 0, 0, 255);
constexpr TFColorA kGreen = FCOLORA(0, 255, 0, 255);
constexpr TFColorA kBlue = FCOLORA(0, 0, 255, 255);
constexpr TFColorA kWhite = FCOLORA(255, 255, 255, 255);
constexpr TFColorA kYellow = FCOLORA(255, 255, 0, 255);
constexpr TFColorA kCyan = FCOLORA(0, 255, 255, 255);
constexpr TFColorA kMagenta = FCOLORA(255, 0, 255, 255);
constexpr TFColorA kGrey = FCOLORA(128, 128, 128, 255);

// Rows of colours, top first.
using TPixels = std::vector<std::vector<TFColorA>>;

// The first row sets the width, so each row must be at least that long. No rows give a 0 × 0
// bitmap. The caller takes over the returned bitmap.
inline TSysBitmap* PictureOf(const TPixels& rows) {
  const int32_t h = static_cast<int32_t>(rows.size());
  const int32_t w = h ? static_cast<int32_t>(rows[0].size()) : 0;
  TSysBitmap* b = ALLOCSYSBITMAP(w, h, PF_BGRA8);
  for (int32_t y = 0; y < h; ++y) {
    // The cast relies on PF_BGRA8 pixels having the layout of TFColorA. The row address is asked
    // for anew each time, so no stride or row order is assumed.
    auto* row = reinterpret_cast<TFColorA*>(b->SCANLINE(y));
    for (int32_t x = 0; x < w; ++x) row[x] = rows[size_t(y)][size_t(x)];
  }
  return b;
}

inline TSysBitmap* SolidPicture(int32_t w, int32_t h, TFColorA c) {
  return PictureOf(TPixels(size_t(h), std::vector<TFColorA>(size_t(w), c)));
}

// Nothing checks the range or the format: the point must lie inside a bitmap of four-byte pixels.
inline TFColorA PixelAt(TBitmap* b, int32_t x, int32_t y) {
  return reinterpret_cast<const TFColorA*>(b->SCANLINE(y))[x];
}

inline std::string Show(TFColorA c) {
  return "(" + std::to_string(c.R) + "," + std::to_string(c.G) + "," + std::to_string(c.B) + "," +
         std::to_string(c.A) + ")";
}

// The expected picture of a bar: transparent, then painted rectangle by rectangle.
struct TExpected {
  TExpected(int32_t w, int32_t h) : Rows(size_t(h), std::vector<TFColorA>(size_t(w), kClear)) {}
  // Right and Bottom are exclusive: {0, 0, 2, 1} paints (0,0) and (1,0). A later fill overwrites
  // an earlier one, and the rectangle must lie within Rows because nothing is clipped.
  TExpected& Fill(const TRect& r, TFColorA c) {
    for (int32_t y = r.Top; y < r.Bottom; ++y)
      for (int32_t x = r.Left; x < r.Right; ++x) Rows[size_t(y)][size_t(x)] = c;
    return *this;
  }
  TPixels Rows;
};

// Every pixel equal; where both are fully transparent the colour does not matter.
inline ::testing::AssertionResult SamePixels(TBitmap* actual, const TExpected& expected) {
  if (!actual) return ::testing::AssertionFailure() << "no bitmap";
  const int32_t h = static_cast<int32_t>(expected.Rows.size());
  const int32_t w = h ? static_cast<int32_t>(expected.Rows[0].size()) : 0;
  // A wrong size ends the comparison here, which keeps the loop below from reading outside the
  // bitmap.
  if (actual->Width != w || actual->Height != h)
    return ::testing::AssertionFailure()
           << "size " << actual->Width << "x" << actual->Height << ", expected " << w << "x" << h;
  int32_t bad = 0;
  std::string where;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const TFColorA a = PixelAt(actual, x, y), e = expected.Rows[size_t(y)][size_t(x)];
      const bool same = (a.A == 0 && e.A == 0) || a == e;
      // Every difference is counted, but only the first six are described, so the message stays
      // short for a wholly wrong picture.
      if (!same && ++bad <= 6)
        where += " (" + std::to_string(x) + "," + std::to_string(y) + ") " + Show(a) + " not " +
                 Show(e);
    }
  if (bad == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << bad << " pixels differ:" << where;
}

// Serves pictures by name to a bar and counts the requests.
struct TPictureServer {
  std::map<std::u16string, TPixels> Pictures;
  std::vector<std::u16string> Requests;

  // The handler keeps a pointer to this server, so the server must stay in place for as long as
  // the bar may ask for pictures.
  void Attach(TCustomNavBar* bar) {
    bar->OnBitmapRequest = [this](TCustomNavBar*, const std::u16string& name,
                                  TSysBitmap*& bitmap) {
      // Recorded before the lookup, so requests for unknown names count too; for those, bitmap
      // stays as the bar passed it.
      Requests.push_back(name);
      if (auto it = Pictures.find(name); it != Pictures.end()) bitmap = PictureOf(it->second);
    };
  }
  void Solid(const std::u16string& name, int32_t w, int32_t h, TFColorA c) {
    Pictures[name] = TPixels(size_t(h), std::vector<TFColorA>(size_t(w), c));
  }
};

}  // namespace sp::test
