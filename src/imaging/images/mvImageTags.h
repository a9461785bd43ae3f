// Tags that describe a store's picture to the drawing code: the frame atlas of an animation.
#pragma once

#include <cstdint>
#include <string>

#include "imaging/images/mvImage.h"

namespace sp {

// The picture is a strip of animation frames side by side.
class TTilesTag : public TRefObject {
 public:
  // Registers the tag in the store's tag list; the store frees it.
  explicit TTilesTag(TBitmapStore* store);

  int32_t Columns = 0;
  int32_t FrameCount = 0;
  int32_t Rows = 0;
  int32_t FrameWidth = 0;
  int32_t FrameHeight = 0;
  int32_t TotalDuration = 0;    // milliseconds
  int32_t AverageDuration = 0;  // milliseconds
  // Frame durations in milliseconds, decimal, separated by ",".
  std::u16string Durations;
  // 0 plays for ever.
  int32_t LoopCount = 0;
};

// The store's first tile tag, or nil.
TTilesTag* FINDTILESTAG(TBitmapStore* store);

}  // namespace sp
