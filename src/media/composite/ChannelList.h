// The member lists of the composite decoder: a list that sorts its members by their start on the
// composite timeline.
//
// Threads: a list belongs to its decoder and is used by one thread at a time.
#pragma once

#include "base/containers/mvLists.h"

namespace sp {

class TCompositeItem2;

class TChannelList : public TList {
public:
  TCompositeItem2* Item(int32_t i) const;
  // Stable, by TimeLine compared as unsigned numbers (a negative start sorts last).
  void SORT();
};

}  // namespace sp
