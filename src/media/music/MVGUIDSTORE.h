// The slides that music items are linked to: each slide's "LinkedAudio" text lists the GUIDs of
// the items that start with it; the store maps every such GUID to the slide's index.
//
// Threads: one thread at a time (the music source's reader).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/core/SysObj2.h"

namespace sp {

class TGuidStore : public TRefObject {
 public:
  // Stores every "{...}" group at the start of the text with `index`; answers the 1-based
  // position of the first character that opens no group, or 0 when the whole text was read.
  int32_t PARSEGUIDSTRING(int32_t index, std::u16string_view text);
  // The index stored for the GUID (braces included), or `defaultValue`.
  int32_t FIND(std::u16string_view guid, int32_t defaultValue) const;
  int32_t Count() const { return static_cast<int32_t>(Map.size()); }

 private:
  // Keyed by the UTF-8 text of the GUID, letters upper-cased: the editor writes GUIDs in either
  // case in different places.
  std::unordered_map<std::string, int32_t> Map;
};

}  // namespace sp
