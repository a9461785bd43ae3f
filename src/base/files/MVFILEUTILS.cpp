#include "base/files/MVFILEUTILS.h"

#include <algorithm>

#include "base/text/PathCase.h"

namespace sp {

std::u16string SMARTCONCATPATH(const std::u16string& a, const std::u16string& b) {
  if (a.empty()) return b;
  bool ends = a.back() == u'/';
  bool starts = !b.empty() && b.front() == u'/';
  if (ends != starts) return a + b;
  if (ends) return a.substr(0, a.size() - 1) + b;
  return a + u'/' + b;
}

std::u16string RESTOREABSOLUTEPATH(const std::u16string& base, const std::u16string& rel) {
  if (!rel.empty() && rel.front() == u'/') return rel;
  // 0-based from here: i is the first character of rel after its leading "../".
  size_t i = 0;
  int levels = 0;
  while (i + 1 < rel.size() && rel.compare(i, 3, u"../") == 0) {
    ++levels;
    i += 3;
  }
  if (i + 1 < rel.size() && rel[i] == u'/') ++i;
  // j is the number of characters of base that stay.
  size_t j = base.size();
  if (levels > 0) {
    if (j > 0 && base[j - 1] == u'/') --j;
    while (j > 0) {
      if (base[j - 1] == u'/' && --levels == 0) break;
      --j;
    }
  }
  if (i >= rel.size()) {
    if (j > 0 && base[j - 1] == u'/') --j;
    return base.substr(0, j);
  }
  return SMARTCONCATPATH(base.substr(0, j), rel.substr(i));
}

std::u16string EXTRACTRELATIVEPATH(const std::u16string& base, const std::u16string& dest) {
  std::u16string b = PathCase::UPPER(base);
  if (b.empty() || b.back() != u'/') b += u'/';
  std::u16string d = PathCase::UPPER(dest);
  // lastDelimiter counts the characters up to and including the last common '/'.
  size_t lastDelimiter = 0;
  size_t i = 0;
  size_t common = std::min(b.size(), d.size());
  for (; i < common && b[i] == d[i]; ++i)
    if (b[i] == u'/') lastDelimiter = i + 1;
  if (i == d.size() && i < b.size() && b[i] == u'/') lastDelimiter = i + 1;
  std::u16string result;
  for (size_t k = lastDelimiter; k < b.size(); ++k)
    if (b[k] == u'/') result += u"../";
  // Upper case can change a text's length; the tail is taken from dest's own characters.
  if (lastDelimiter < dest.size()) result += dest.substr(lastDelimiter);
  return result;
}

bool FINDENVVARIABLE(const std::u16string& text, int32_t& pos, std::u16string& name, bool fold) {
  const size_t length = text.size();
  size_t open = pos < 1 ? 0 : static_cast<size_t>(pos) - 1;
  // The opening '%' is looked for no further than the second-last character.
  while (open + 1 < length && text[open] != u'%') ++open;
  size_t close = open + 1 < length ? text.find(u'%', open + 1) : std::u16string::npos;
  if (close == std::u16string::npos) {
    pos = static_cast<int32_t>(length) + 1;
    return false;
  }
  pos = static_cast<int32_t>(close) + 2;
  name = text.substr(open, close - open + 1);
  if (fold) name = PathCase::FOLD(name);
  return true;
}

}  // namespace sp
