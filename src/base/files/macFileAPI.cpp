/*
 * Carries out file, folder and fork calls with Linux system functions. Functions with an int32_t
 * result answer 0 or a negated errno, and GETNEXTFILEINFO also ERRFSNOMOREITEMS at the end of a
 * listing. GETFILEREF, DELETEFILE and the listing look at a link itself, while GETFILEINFO and
 * OPENFORK follow it. A fork is a plain file descriptor: OPENFORK yields it, the other TFileAPI
 * methods take it, and CLOSEFORK ends it.
 */
#include "base/files/macFileAPI.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/text/PathCase.h"

namespace sp {

std::u16string INITIALPATH;

// Owns an open directory stream, which must not be null because the destructor closes it untested.
// The folder's path is kept beside it, since readdir gives bare names and GETNEXTFILEINFO needs
// whole paths.
class TFileIterator {
public:
  TFileIterator(DIR* dir, std::string folder) : Dir(dir), Folder(std::move(folder)) {}
  ~TFileIterator() { closedir(Dir); }
  DIR* Dir;
  std::string Folder;
};

void TFileIteratorCloser::operator()(TFileIterator* iterator) const { delete iterator; }

namespace {

int32_t Status(int result) { return result == 0 ? 0 : -errno; }

// "/a/b/" gives "b": end moves to 4, the last '/' before it is at 2, and one character is left.
// "/" gives an empty text.
std::string LastElement(const std::string& path) {
  size_t end = path.size();
  if (end > 1 && path[end - 1] == '/') --end;
  size_t slash = path.rfind('/', end - 1);
  return slash == std::string::npos ? path.substr(0, end) : path.substr(slash + 1, end - slash - 1);
}

void FillCatalogInfo(const struct stat& st, TCatalogInfo& info) {
  info.NodeFlags = S_ISDIR(st.st_mode) ? TCatalogInfo::NODEISDIRECTORY : 0;
  info.Permissions = st.st_mode;
  info.DataLogicalSize = st.st_size;
  info.AccessDate = st.st_atim;
  info.ContentModDate = st.st_mtim;
  info.AttributeModDate = st.st_ctim;
}

// Reads until count bytes have arrived or the data ends, going on after interruptions and short
// reads; readSome(at, n, bytes so far) is one system read.
template <class ReadSome>
int32_t ReadFully(int32_t count, uint8_t* buffer, int32_t& actual, ReadSome readSome) {
  // On an error actual still tells how many bytes came before it; the end of the data is no error
  // and leaves actual below count.
  actual = 0;
  while (actual < count) {
    const ssize_t n = readSome(buffer + actual, static_cast<size_t>(count - actual), actual);
    if (n > 0) {
      actual += static_cast<int32_t>(n);
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      return -errno;
    }
  }
  return 0;
}

// Why an object that is no regular file has no data fork.
int32_t NotAFileStatus(const struct stat& st) { return S_ISDIR(st.st_mode) ? -EISDIR : -ENODEV; }

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found)
    return found->pw_dir;
  return {};
}

// The user's configuration folder: $XDG_CONFIG_HOME when it is an absolute path, else ~/.config.
std::string ConfigFolder() {
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/') return config;
  std::string home = HomeFolder();
  return home.empty() ? std::string() : home + "/.config";
}

// Creates the folder and its missing parents, private to the user as the XDG rules ask.
bool MakeFolders(const std::string& path) {
  struct stat st{};
  if (stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  size_t slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0 && !MakeFolders(path.substr(0, slash))) return false;
  // EEXIST is taken as success because another process may have made the folder since the stat
  // above.
  return mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

std::string ExecutablePath() {
  std::vector<char> buffer(PATH_MAX);
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return {};
    // readlink cuts a long target without an error and adds no zero byte, so a full buffer may
    // hold only part of it; the size is then doubled and the call repeated.
    if (static_cast<size_t>(n) < buffer.size()) return std::string(buffer.data(), static_cast<size_t>(n));
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

std::string GETMACOSPOSIXNAME(const std::u16string& path) {
  return path.empty() ? std::string("/") : PathCase::TOUTF8(path);
}

int32_t GETFILEREF(const std::u16string& path, TFileRef& ref) {
  // ref is set whatever the status, so a caller may build on the path of an object that does not
  // exist.
  ref.PosixPath = GETMACOSPOSIXNAME(path);
  struct stat st{};
  return Status(lstat(ref.PosixPath.c_str(), &st));
}

std::u16string RESOLVEFULLNAME(const TFileRef& ref) {
  char* full = realpath(ref.PosixPath.c_str(), nullptr);
  if (!full) return {};
  std::u16string result = PathCase::FROMUTF8(full);
  std::free(full);
  return result;
}

int32_t DELETEFILE(const TFileRef& ref) {
  struct stat st{};
  if (lstat(ref.PosixPath.c_str(), &st) != 0) return -errno;
  // lstat reports a link to a folder as a link, so unlink takes the link and the target stays;
  // rmdir refuses a folder that is not empty.
  return Status(S_ISDIR(st.st_mode) ? rmdir(ref.PosixPath.c_str()) : unlink(ref.PosixPath.c_str()));
}

TFSIterator OPENITERATOR(const TFileRef& folder, uint32_t) {
  DIR* dir = opendir(folder.PosixPath.c_str());
  if (!dir) return nullptr;
  return TFSIterator(new TFileIterator(dir, folder.PosixPath));
}

void CLOSEITERATOR(TFSIterator& iterator) { iterator.reset(); }

int32_t GETNEXTFILEINFO(TFileIterator& iterator, TMACOSFILEINFO& info, bool& containerChanged) {
  containerChanged = false;
  for (;;) {
    // readdir answers null both at the end and on an error; only errno, cleared beforehand, tells
    // them apart.
    errno = 0;
    dirent* entry = readdir(iterator.Dir);
    if (!entry) return errno ? -errno : ERRFSNOMOREITEMS;
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    std::string path = iterator.Folder;
    if (path.empty() || path.back() != '/') path += '/';
    path += entry->d_name;
    struct stat st{};
    // An entry deleted since the listing began is skipped.
    if (lstat(path.c_str(), &st) != 0) continue;
    FillCatalogInfo(st, info.CatalogInfo);
    info.Name = PathCase::FROMUTF8(entry->d_name);
    // The reference keeps the bytes readdir gave, so a later call reaches the entry without
    // depending on the conversion to text.
    info.Ref.PosixPath = std::move(path);
    return 0;
  }
}

std::u16string GETFOLDERBYTYPE(uint32_t folderType, bool create) {
  if (folderType != PREFERENCESFOLDERTYPE) return {};
  std::string folder = ConfigFolder();
  if (folder.empty()) return {};
  if (create ? !MakeFolders(folder) : access(folder.c_str(), F_OK) != 0) return {};
  return RESOLVEFULLNAME(TFileRef{folder});
}

std::u16string GETSYSTEMFOLDER(uint32_t folderType) { return GETFOLDERBYTYPE(folderType, true); }

std::u16string GETPREFERENCESPATH() { return GETFOLDERBYTYPE(PREFERENCESFOLDERTYPE, false); }

std::u16string GETAPPBUNDLENAME() {
  std::string exe = ExecutablePath();
  if (exe.empty()) return {};
  return PathCase::FROMUTF8(macFileAPI::BUNDLEOFEXECUTABLE(exe));
}

namespace macFileAPI {

bool GETFILEINFO(const TFileRef& ref, TMACOSFILEINFO& info) {
  info.Ref = ref;
  struct stat st{};
  if (stat(ref.PosixPath.c_str(), &st) != 0) return false;
  FillCatalogInfo(st, info.CatalogInfo);
  info.Name = PathCase::FROMUTF8(LastElement(ref.PosixPath));
  return true;
}

bool GETFILEINFO(const std::u16string& path, TMACOSFILEINFO& info) {
  TFileRef ref;
  if (GETFILEREF(path, ref) != 0) return false;
  return GETFILEINFO(ref, info);
}

std::string BUNDLEOFEXECUTABLE(const std::string& exePath) {
  // NAME.app/Contents/<folder>/<executable>
  size_t folder = exePath.rfind('/');
  size_t contents = folder == std::string::npos || folder == 0 ? std::string::npos
                                                               : exePath.rfind('/', folder - 1);
  size_t bundleEnd = contents == std::string::npos || contents == 0 ? std::string::npos
                                                                    : exePath.rfind('/', contents - 1);
  if (bundleEnd == std::string::npos) return exePath;
  std::string_view contentsName(exePath.data() + bundleEnd + 1, contents - bundleEnd - 1);
  std::string bundle = exePath.substr(0, bundleEnd);
  // The bundle needs a name before ".app", so "/opt/.app" is not one; the length test keeps size()
  // - 5 in range.
  if (contentsName != "Contents" || bundle.size() < 5 || !bundle.ends_with(".app") ||
      bundle[bundle.size() - 5] == '/')
    return exePath;
  return bundle;
}

void InitUnit() {
  // INITCURRENTDIR changes the current folder, so this has to run before it to record the folder
  // the process was started in.
  char* folder = getcwd(nullptr, 0);
  INITIALPATH = folder ? PathCase::FROMUTF8(folder) : std::u16string();
  std::free(folder);
}

void DoneUnit() { INITIALPATH.clear(); }

}  // namespace macFileAPI

// ---- TFileAPI

int32_t TFileAPI::OPENFORK(const TFileRef& ref, const std::u16string&, uint8_t permission,
                           int32_t& fork) {
  // Tested before the open as well, because opening a device can have effects of its own; the
  // fstat below tests again, as the path may lead to another object by then.
  struct stat st{};
  if (stat(ref.PosixPath.c_str(), &st) != 0) return -errno;
  if (!S_ISREG(st.st_mode)) return NotAFileStatus(st);
  // Without O_NONBLOCK an open of a pipe that took the file's place would wait for a writer.
  constexpr int kFlags = O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  // A reader never asks for writing: a file it was not meant to change stays untouched.
  int fd = -1;
  if (permission != FSRDPERM) fd = open(ref.PosixPath.c_str(), O_RDWR | kFlags);
  if (permission == FSRDPERM ||
      (fd < 0 && (errno == EACCES || errno == EROFS || errno == ETXTBSY || errno == EISDIR)))
    fd = open(ref.PosixPath.c_str(), O_RDONLY | kFlags);
  if (fd < 0) return -errno;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int32_t status = NotAFileStatus(st);
    close(fd);
    return status;
  }
  // O_NONBLOCK was needed for the open alone; later reads and writes on the fork use ordinary
  // blocking mode.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  fork = fd;
  return 0;
}

// Not repeated after EINTR: Linux has released the descriptor by then, and a second close could
// hit one that was opened since.
int32_t TFileAPI::CLOSEFORK(int32_t fork) { return Status(close(fork)); }

int32_t TFileAPI::SETFORKSIZE(int32_t fork, int64_t size) {
  int result;
  do result = ftruncate(fork, size);
  while (result != 0 && errno == EINTR);
  if (result != 0) return -errno;
  // As with a fork, the mark does not stay beyond the new end.
  off_t mark = lseek(fork, 0, SEEK_CUR);
  // A mark of 100 in a file cut to 40 moves to 40; a mark within the new size stays.
  if (mark > size) lseek(fork, size, SEEK_SET);
  return 0;
}

int32_t TFileAPI::SETFORKPOSITION(int32_t fork, int64_t position) {
  return lseek(fork, position, SEEK_SET) < 0 ? -errno : 0;
}

int32_t TFileAPI::GETFORKSIZE(int32_t fork, int64_t& size) {
  struct stat st{};
  if (fstat(fork, &st) != 0) return -errno;
  size = st.st_size;
  return 0;
}

int32_t TFileAPI::GETFORKPOSITION(int32_t fork, int64_t& position) {
  off_t mark = lseek(fork, 0, SEEK_CUR);
  if (mark < 0) return -errno;
  position = mark;
  return 0;
}

int32_t TFileAPI::READFORK(int32_t fork, int32_t count, uint8_t* buffer, int32_t& actual) {
  return ReadFully(count, buffer, actual,
                   [fork](uint8_t* at, size_t n, int64_t) { return read(fork, at, n); });
}

int32_t TFileAPI::READFORKAT(int32_t fork, int64_t position, int32_t count, uint8_t* buffer,
                             int32_t& actual) {
  // pread leaves the fork's mark alone, so each further read adds the bytes already read to
  // position: at 100 with 30 read, the next one starts at 130.
  return ReadFully(count, buffer, actual, [fork, position](uint8_t* at, size_t n, int64_t done) {
    return pread(fork, at, n, position + done);
  });
}

int32_t TFileAPI::WRITEFORK(int32_t fork, int32_t count, const uint8_t* buffer, int32_t& actual) {
  actual = 0;
  while (actual < count) {
    ssize_t n = write(fork, buffer + actual, static_cast<size_t>(count - actual));
    if (n > 0) {
      actual += static_cast<int32_t>(n);
    } else if (n < 0 && errno != EINTR) {
      return -errno;
    } else if (n == 0) {
      // A write that accepts nothing could keep the loop running without end, so it counts as an
      // error. After EINTR the loop simply tries again.
      return -EIO;
    }
  }
  return 0;
}

}  // namespace sp
