// The embedded ICC profile of a JPEG stream: the payload of its first APP2 segment.
#pragma once

#include <cstdint>

#include "base/streams/mvStream.h"
#include "base/text/mvUTF8.h"

namespace sp {

// Streams above this size are not searched for a profile.
inline constexpr int64_t MAXALLOWEDJPEGSIZE = 104857600;

// The ICC bytes, empty when there are none; the stream's position is left after what was read.
TBYTEDYNARRAY EXTRACTICC(TStream* stream);

}  // namespace sp
