/*
 * Attaches frame-strip tags to a store's tag list, creating the list on first use, and finds the
 * first one again.
 */
#include "imaging/images/mvImageTags.h"

namespace sp {

TTilesTag::TTilesTag(TBitmapStore* store) {
  if (SP_ASSERT(store != nullptr, "")) store->GETTAGS()->ADD(this);
}

TTilesTag* FINDTILESTAG(TBitmapStore* store) {
  if (!store) return nullptr;
  TList* tags = store->GETTAGS();
  int32_t i = 0;
  return tags->FINDFIRSTCLASS<TTilesTag>(i) ? static_cast<TTilesTag*>(tags->GETITEMS(i)) : nullptr;
}

}  // namespace sp
