/*
 * Sorts a composite's members by start: SORT copies the pointers into a vector, orders them there
 * and writes them back slot by slot, so that the list keeps its members and only their order
 * changes.
 */
#include "media/composite/ChannelList.h"

#include <algorithm>
#include <vector>

#include "media/composite/CompositeDecoder.h"

namespace sp {

TCompositeItem2* TChannelList::Item(int32_t i) const {
  return static_cast<TCompositeItem2*>(GETITEMS(i));
}

void TChannelList::SORT() {
  std::vector<TCompositeItem2*> items;
  items.reserve(static_cast<size_t>(GetCount()));
  for (int32_t i = 0; i < GetCount(); ++i) items.push_back(Item(i));
  std::stable_sort(items.begin(), items.end(), [](const TCompositeItem2* a, const TCompositeItem2* b) {
    return static_cast<uint32_t>(a->TimeLine) < static_cast<uint32_t>(b->TimeLine);
  });
  for (int32_t i = 0; i < GetCount(); ++i) SETITEMS(i, items[static_cast<size_t>(i)]);
}

}  // namespace sp
