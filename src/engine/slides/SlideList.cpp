/*
 * Copies up to three borrowed container pointers into a fixed array; slots past the clamped count
 * stay null.
 */
#include "engine/slides/SlideList.h"

#include "base/core/AssertHook.h"

namespace sp {

TSlideData::TSlideData(TDrawContainer* const* items, int32_t count) {
  SP_ASSERT(count >= 0 && count <= MAXSLIDECONTAINERS, "slide list of more than three containers");
  Count = count < 0 ? 0 : (count > MAXSLIDECONTAINERS ? MAXSLIDECONTAINERS : count);
  for (int32_t i = 0; i < Count; ++i) Items[i] = items[i];
}

}  // namespace sp
