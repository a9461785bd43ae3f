#include "presentation/files/LooseFileNames.h"

#include "base/files/WPFILEUTILS.h"
#include "base/files/macFileAPI.h"
#include "base/log/wpLog.h"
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

// The object's path with '..' and symbolic links resolved; empty when it does not exist.
std::u16string RealPath(const std::u16string& path) {
  return RESOLVEFULLNAME(TFileRef{GETMACOSPOSIXNAME(RELATIVETOFULLPATH(SLASHEDNAME(path)))});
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

std::u16string SHOWFOLDER(std::u16string_view showFile) {
  const std::u16string folder = EXTRACTFILEPATH(RELATIVETOFULLPATH(SLASHEDNAME(showFile)), false);
  // A bare name lies in the folder that relative names start from.
  return folder.empty() ? u"." : folder;
}

bool ISINFOLDER(const std::u16string& file, const std::u16string& folder) {
  const std::u16string realFolder = RealPath(folder);
  const std::u16string realFile = RealPath(file);
  if (realFolder.empty() || realFile.empty()) return false;
  if (realFolder == u"/") return true;
  return realFile.size() > realFolder.size() && realFile.starts_with(realFolder) &&
         realFile[realFolder.size()] == u'/';
}

std::u16string FINDSHOWFILE(std::u16string_view name, const std::u16string& showFolder) {
  std::u16string found = FINDLOOSEFILE(name);
  if (found.empty() || showFolder.empty() || ISINFOLDER(found, showFolder)) return found;
  LOG()->STR(u"File outside the show's folder refused: " + std::u16string(name));
  return {};
}

}  // namespace sp
