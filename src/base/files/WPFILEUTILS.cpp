/*
 * Splits and joins path text, tests and deletes file system objects, and builds or removes whole
 * folder trees. The text functions work on the characters alone; the others turn a path into a
 * TFileRef or a UTF-8 name and call the system with it. INITCURRENTDIR sets the start folder,
 * which RELATIVETOFULLPATH and RELATIVETOFULLNAME read, so a name resolved against it before
 * InitUnit has run meets an empty base. The tree functions recurse: creation makes parents first,
 * deletion empties children first.
 */
#include "base/files/WPFILEUTILS.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "base/text/PathCase.h"

namespace sp {

std::u16string PROGRAMSTARTPATH;
std::u16string LAUNCHDIRECTORY;
std::u16string CURRENTPATH;

namespace WPFILEUTILS {

std::u16string PROGRAMFILE;

void InitUnit() { INITCURRENTDIR(); }

void DoneUnit() {
  PROGRAMSTARTPATH.clear();
  PROGRAMFILE.clear();
  LAUNCHDIRECTORY.clear();
  CURRENTPATH.clear();
}

}  // namespace WPFILEUTILS

namespace {

// 0-based index of the last '/' before the final character, or npos.
size_t LastInnerDelimiter(const std::u16string& name) {
  // The length test keeps size() - 2 from wrapping. In "/a/b/" the search starts at index 3 and
  // finds index 2, so the closing '/' is not seen.
  if (name.size() < 2) return std::u16string::npos;
  return name.rfind(u'/', name.size() - 2);
}

}  // namespace

bool ISFULLUNIXPATH(const std::u16string& p) { return !p.empty() && p.front() == u'/'; }

std::u16string EXTRACTFILEDRIVE(const std::u16string& p) {
  return ISFULLUNIXPATH(p) ? u"/" : u"";
}

bool ISDELIMITER(char16_t ch, const std::u16string& s, int32_t i) {
  return i >= 1 && static_cast<size_t>(i) <= s.size() && s[static_cast<size_t>(i) - 1] == ch;
}

std::u16string ADDPATHDELIMITER(const std::u16string& p) {
  if (!p.empty() && p.back() == u'/') return p;
  return p + u'/';
}

std::u16string REMOVEPATHDELIMITER(const std::u16string& p) {
  if (!p.empty() && p.back() == u'/') return p.substr(0, p.size() - 1);
  return p;
}

int32_t GETFILEEXTPOS(const std::u16string& name) {
  // The search stops at whichever comes last, a dot or a '/', so a dot in a folder name does not
  // count: "a.b/c" gives 6, "a/b.txt" gives 4.
  size_t dot = name.find_last_of(u"./");
  if (dot == std::u16string::npos || name[dot] != u'.') return static_cast<int32_t>(name.size()) + 1;
  return static_cast<int32_t>(dot) + 1;
}

std::u16string EXTRACTFILEEXT(const std::u16string& name) {
  size_t dot = static_cast<size_t>(GETFILEEXTPOS(name)) - 1;
  // Covers both a name without an extension, where dot equals the length, and one that ends with
  // its dot.
  if (dot + 1 >= name.size()) return {};
  return name.substr(dot);
}

std::u16string CHANGEFILEEXT(const std::u16string& name, const std::u16string& ext) {
  std::u16string result = name.substr(0, static_cast<size_t>(GETFILEEXTPOS(name)) - 1);
  if (!ext.empty() && ext.front() != u'.') result += u'.';
  return result + ext;
}

std::u16string EXTRACTFILEPATH(const std::u16string& name, bool withDelimiter) {
  size_t slash = LastInnerDelimiter(name);
  if (slash == std::u16string::npos) return {};
  // For "/a" slash is 0: the result is "/" with the delimiter and empty without it.
  return name.substr(0, withDelimiter ? slash + 1 : slash);
}

std::u16string EXTRACTFILENAME(const std::u16string& name) {
  std::u16string trimmed = REMOVEPATHDELIMITER(name);
  size_t slash = trimmed.rfind(u'/');
  return slash == std::u16string::npos ? trimmed : trimmed.substr(slash + 1);
}

std::u16string RELATIVETOFULLPATH(const std::u16string& p) {
  return RESTOREABSOLUTEPATH(PROGRAMSTARTPATH, p);
}

std::u16string RELATIVETOFULLNAME(const std::u16string& name, bool fromStart) {
  return RESTOREABSOLUTEPATH(fromStart ? PROGRAMSTARTPATH : GETCURRENTPATH(true), name);
}

std::u16string GETCURRENTPATH(bool withDelimiter) {
  char* folder = getcwd(nullptr, 0);
  if (!folder) return {};
  std::u16string path = PathCase::FROMUTF8(folder);
  std::free(folder);
  return withDelimiter ? ADDPATHDELIMITER(path) : REMOVEPATHDELIMITER(path);
}

bool FILEEXISTS(const std::u16string& path) {
  // GETFILEINFO follows links, so a link whose target is missing does not exist for this test.
  TMACOSFILEINFO info;
  return macFileAPI::GETFILEINFO(path, info) &&
         !(info.CatalogInfo.NodeFlags & TCatalogInfo::NODEISDIRECTORY);
}

bool FOLDEREXISTS(const std::u16string& path) {
  TMACOSFILEINFO info;
  return macFileAPI::GETFILEINFO(path, info) &&
         (info.CatalogInfo.NodeFlags & TCatalogInfo::NODEISDIRECTORY);
}

bool NONFILEEXISTS(const std::u16string& path) {
  TMACOSFILEINFO info;
  return macFileAPI::GETFILEINFO(path, info) && !S_ISREG(info.CatalogInfo.Permissions);
}

void FILEDELETE(const std::u16string& path) {
  TFileRef ref;
  // GETFILEREF does not follow a link, so the link itself is deleted, even when its target is
  // missing.
  if (GETFILEREF(path, ref) == 0) DELETEFILE(ref);
}

bool CREATEFORKEDFILE(const std::u16string& path, TFileRef& ref) {
  // Fails as well when the parent folder is missing.
  std::string posix = GETMACOSPOSIXNAME(path);
  int fd;
  do fd = open(posix.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  close(fd);
  ref.PosixPath = std::move(posix);
  return true;
}

// ---- Folders

namespace {

// A folder itself, not a link to one.
bool IsRealFolder(const std::string& posixPath) {
  struct stat st{};
  return lstat(posixPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

bool CREATEFOLDERHERE(const TFileRef& parent, const std::u16string& name) {
  if (name.empty()) return false;
  std::string path = parent.PosixPath;
  if (path.empty() || path.back() != '/') path += '/';
  path += PathCase::TOUTF8(name);
  return mkdir(path.c_str(), 0777) == 0;
}

bool RECCREATEFOLDER(const std::u16string& path) {
  std::u16string parent = EXTRACTFILEPATH(path, false);
  // The recursion stops at the first existing ancestor: for "/a/b/c" with only "/a" there, the
  // inner call makes "/a/b" and this one then adds "c".
  if (!parent.empty() && parent != u"/" && !FOLDEREXISTS(parent) && !RECCREATEFOLDER(parent))
    return false;
  TFileRef parentRef;
  // An empty parent becomes "/" here, which is what "/a" needs. The status is not used, since
  // CREATEFOLDERHERE fails by itself when the parent is missing.
  GETFILEREF(parent, parentRef);
  return CREATEFOLDERHERE(parentRef, EXTRACTFILENAME(path));
}

bool FORCECREATEFOLDER(const std::u16string& path) {
  if (path.empty()) return false;
  if (FOLDEREXISTS(path)) return true;
  return RECCREATEFOLDER(REMOVEPATHDELIMITER(path));
}

bool RECDELETEFOLDER(const TFileRef& folder) {
  // Entries may come back in a later pass while others are deleted; a pass that deletes nothing
  // would only repeat itself.
  for (;;) {
    TFSIterator iterator = OPENITERATOR(folder, 0);
    if (!iterator) return false;
    int32_t met = 0;
    int32_t deleted = 0;
    TMACOSFILEINFO info;
    bool changed = false;
    while (GETNEXTFILEINFO(*iterator, info, changed) == 0) {
      ++met;
      // Listed entries are never followed: a link to a folder is not a folder here.
      if (info.CatalogInfo.NodeFlags & TCatalogInfo::NODEISDIRECTORY) RECDELETEFOLDER(info.Ref);
      // The inner result is not needed: a folder that still has entries cannot be removed and so
      // is not counted.
      if (DELETEFILE(info.Ref) == 0) ++deleted;
    }
    CLOSEITERATOR(iterator);
    if (met == 0) return true;
    // With three entries of which one resists, the first pass deletes two, the second none, and
    // the loop ends with false.
    if (deleted == 0) return false;
  }
}

bool FORCEDELETEFOLDER(const std::u16string& path) {
  TFileRef ref;
  if (GETFILEREF(path, ref) != 0 || !IsRealFolder(ref.PosixPath)) return false;
  bool emptied = RECDELETEFOLDER(ref);
  // A folder that is still there has not been deleted, whatever happened inside it.
  return DELETEFILE(ref) == 0 && emptied;
}

void INITCURRENTDIR() {
  // For a bundle "/opt/X.app" this is "/opt". An empty result skips the chdir below, since
  // GETMACOSPOSIXNAME would turn it into "/".
  LAUNCHDIRECTORY = EXTRACTFILEPATH(GETAPPBUNDLENAME(), false);
  PROGRAMSTARTPATH = LAUNCHDIRECTORY;
  // A start folder that cannot be entered leaves the current folder as it was.
  if (!LAUNCHDIRECTORY.empty() && chdir(GETMACOSPOSIXNAME(LAUNCHDIRECTORY).c_str()) != 0) return;
}

}  // namespace sp
