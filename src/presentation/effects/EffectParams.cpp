/*
 * Finds one value in a comma list by walking its entries from left to right and stopping at the
 * first match.
 */
#include "presentation/effects/EffectParams.h"

#include "base/text/mvCaseFolding.h"

namespace sp {

std::u16string GETCOMMAEFFECTPARAM(std::u16string_view list, std::u16string_view name) {
  size_t start = 0;
  // After the last entry start becomes size() + 1, which ends the loop.
  while (start <= list.size()) {
    size_t end = list.find(u',', start);
    if (end == std::u16string_view::npos) end = list.size();
    const std::u16string_view entry = list.substr(start, end - start);
    const size_t colon = entry.find(u':');
    if (colon != std::u16string_view::npos && COMPAREFOLD(entry.substr(0, colon), name))
      return std::u16string(entry.substr(colon + 1));
    start = end + 1;
  }
  return {};
}

}  // namespace sp
