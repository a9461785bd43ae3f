/*
 * Keeps a map from brace-enclosed identifiers to slide indexes. Storing and finding both build
 * their key with GuidKey, so ASCII letters match in either case.
 */
#include "media/music/MVGUIDSTORE.h"

namespace sp {

namespace {

std::string GuidKey(std::u16string_view guid) {
  std::string key;
  key.reserve(guid.size());
  for (char16_t c : guid) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    if (c < 0x80) {
      key += static_cast<char>(c);
    } else if (c < 0x800) {
      key += static_cast<char>(0xC0 | (c >> 6));
      key += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      // GUIDs are ASCII; anything else only has to stay distinct.
      key += static_cast<char>(0xE0 | (c >> 12));
      key += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      key += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return key;
}

}  // namespace

int32_t TGuidStore::PARSEGUIDSTRING(int32_t index, std::u16string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    if (text[pos] != u'{') return static_cast<int32_t>(pos + 1);
    const size_t close = text.find(u'}', pos);
    // An unclosed group is not a GUID.
    if (close == std::u16string_view::npos) return static_cast<int32_t>(pos + 1);
    // The key keeps both braces, and a GUID met again takes the newer index. For "{A}{B}x" both
    // groups are stored and the answer is 7; groups read before a stop stay in the map.
    Map[GuidKey(text.substr(pos, close - pos + 1))] = index;
    pos = close + 1;
  }
  return 0;
}

int32_t TGuidStore::FIND(std::u16string_view guid, int32_t defaultValue) const {
  if (guid.empty()) return defaultValue;
  auto found = Map.find(GuidKey(guid));
  return found == Map.end() ? defaultValue : found->second;
}

}  // namespace sp
