#include "presentation/files/LooseFileNames.h"

#include "base/files/WPFILEUTILS.h"
#include "base/files/macFileAPI.h"
#include "base/text/mvCaseFolding.h"

namespace sp {

namespace {

bool Exists(const std::u16string& path) {
  TMACOSFILEINFO info;
  return macFileAPI::GETFILEINFO(path, info);
}

// The entry of the folder whose name equals element without regard to case; empty when none.
std::u16string FindInFolder(const std::u16string& folder, const std::u16string& element) {
  TFileRef ref;
  if (GETFILEREF(folder.empty() ? u"/" : folder, ref) != 0) return {};
  TFSIterator iterator = OPENITERATOR(ref, 0);
  if (!iterator) return {};
  TMACOSFILEINFO info;
  bool changed = false;
  std::u16string found;
  while (GETNEXTFILEINFO(*iterator, info, changed) == 0) {
    if (COMPAREFOLD(info.Name, element)) {
      found = info.Name;
      break;
    }
  }
  CLOSEITERATOR(iterator);
  return found;
}

}  // namespace

std::u16string SLASHEDNAME(std::u16string_view name) {
  std::u16string result(name);
  for (char16_t& c : result)
    if (c == u'\\') c = u'/';
  return result;
}

std::u16string FINDLOOSEFILE(std::u16string_view name) {
  const std::u16string slashed = SLASHEDNAME(name);
  if (slashed.empty()) return {};
  if (FILEEXISTS(slashed)) return slashed;
  // Element by element from the root: the first element that is missing as written is looked
  // up in its folder.
  const std::u16string full = RELATIVETOFULLPATH(slashed);
  std::u16string path;
  size_t start = 1;
  while (start <= full.size()) {
    size_t end = full.find(u'/', start);
    if (end == std::u16string::npos) end = full.size();
    const std::u16string element = full.substr(start, end - start);
    start = end + 1;
    if (element.empty() || element == u".") continue;
    if (element == u"..") {
      const size_t cut = path.rfind(u'/');
      path.resize(cut == std::u16string::npos ? 0 : cut);
      continue;
    }
    std::u16string next = path + u'/' + element;
    if (!Exists(next)) {
      const std::u16string match = FindInFolder(path, element);
      if (match.empty()) return {};
      next = path + u'/' + match;
    }
    path = std::move(next);
  }
  return FILEEXISTS(path) ? path : std::u16string();
}

}  // namespace sp
