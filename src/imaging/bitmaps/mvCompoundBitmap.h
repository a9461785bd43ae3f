// A bitmap assembled from item bitmaps placed at positions; reading a row composes the items.
#pragma once

#include <vector>

#include "imaging/bitmaps/mvBitmap.h"

namespace sp {

struct TCompoundItem {
  TBitmap* Bitmap = nullptr;
  bool OwnsBitmap = false;
  // Top-left corner of the item.
  int32_t X = 0;
  int32_t Y = 0;
};

class TCompoundBitmap : public TBitmap {
  SP_BITMAP_CLASS(TCompoundBitmap, TBitmap)
 public:
  TCompoundBitmap(int32_t width, int32_t height, TPixelFormat* format);

  int32_t ADDITEM(TBitmap* bitmap, bool ownsBitmap, int32_t x, int32_t y);
  int32_t GETCOUNT() const { return int32_t(Items.size()); }
  const TCompoundItem& GETITEM(int32_t index) const;
  // Frees every item's bitmap (when owned) and resets each item to the empty one.
  void CLEAR();

  // Items overlapping the span are copied in item order, later ones over earlier ones.
  int32_t GETPIXELS(std::span<uint8_t> buf, int32_t bufOffset, int32_t X, int32_t Y,
                    int32_t count) override;
  // These only yield the processor.
  int32_t GETPIXELS8(std::span<uint8_t> buf, int32_t index, int32_t X, int32_t Y,
                     int32_t count) override;
  int32_t GETPIXELS16(std::span<uint16_t> buf, int32_t index, int32_t X, int32_t Y,
                      int32_t count) override;
  int32_t GETPIXELS24(std::span<TFColor> buf, int32_t index, int32_t X, int32_t Y,
                      int32_t count) override;
  int32_t GETPIXELS32(std::span<TFColorA> buf, int32_t index, int32_t X, int32_t Y,
                      int32_t count) override;

 protected:
  void DISPOSE() override;

 private:
  std::vector<TCompoundItem> Items;
};

}  // namespace sp
