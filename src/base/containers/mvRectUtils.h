// A growable list of non-empty integer rectangles with a point test, and a reference-counted
// holder so that such a list can travel where objects are expected.
#pragma once

#include <cstdint>
#include <vector>

#include "base/core/RunTimeTypes.h"
#include "base/core/SysObj2.h"

namespace sp {

// Rects.size() is the capacity; only the first Count entries are in use.
struct TRectList {
  std::vector<TRect> Rects;
  int32_t Count = 0;
};

class TRectListWrapper : public TRefObject {
 public:
  explicit TRectListWrapper(const TRectList& list) : List(list) {}
  TRectList List;
};

void RECTMOVE(TRect& r, int32_t dx, int32_t dy);
void CLEARRECTS(TRectList& list);
// The index of the new rectangle, or -1 (nothing stored) when it is empty.
int32_t ADDRECT(TRectList& list, const TRect& r);
// Right and bottom edges are outside.
bool PTINRECTLIST(const TRectList& list, int32_t x, int32_t y);

}  // namespace sp
