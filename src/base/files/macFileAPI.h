// File services behind path strings: object references and information, deletion, folder
// listing, the preferences folder, the running program's bundle and the fork calls of the file
// stream. Underneath are the POSIX file calls and the XDG base-directory rules; names reach the
// system as UTF-8. Statuses are 0 for success or a negative system error number.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

namespace sp {

// A file system object found by path.
struct TFileRef {
  std::string PosixPath;  // UTF-8
};

// What the system tells about an object.
struct TCatalogInfo {
  static constexpr uint16_t NODEISDIRECTORY = 0x10;
  uint16_t NodeFlags = 0;
  uint32_t Permissions = 0;  // the mode bits
  int64_t DataLogicalSize = 0;
  timespec AccessDate{};
  timespec ContentModDate{};
  timespec AttributeModDate{};
};

struct TMACOSFILEINFO {
  TCatalogInfo CatalogInfo;
  std::u16string Name;
  TFileRef Ref;
};

// An open folder listing.
class TFileIterator;
struct TFileIteratorCloser {
  void operator()(TFileIterator* iterator) const;
};
using TFSIterator = std::unique_ptr<TFileIterator, TFileIteratorCloser>;

// Folder types of GETSYSTEMFOLDER and GETFOLDERBYTYPE.
constexpr uint32_t PREFERENCESFOLDERTYPE = 0x70726566;  // 'pref'
// The status of GETNEXTFILEINFO once a folder has no more entries.
constexpr int32_t ERRFSNOMOREITEMS = -1417;

// The process's working folder at start.
extern std::u16string INITIALPATH;

std::string GETMACOSPOSIXNAME(const std::u16string& path);
// Fills ref for an existing object; the path is kept in ref even when it does not exist.
int32_t GETFILEREF(const std::u16string& path, TFileRef& ref);
std::u16string RESOLVEFULLNAME(const TFileRef& ref);
// Deletes a file or an empty folder.
int32_t DELETEFILE(const TFileRef& ref);

TFSIterator OPENITERATOR(const TFileRef& folder, uint32_t options);
void CLOSEITERATOR(TFSIterator& iterator);
// One entry a call (symbolic links are listed as themselves, never followed).
int32_t GETNEXTFILEINFO(TFileIterator& iterator, TMACOSFILEINFO& info, bool& containerChanged);

std::u16string GETSYSTEMFOLDER(uint32_t folderType);
std::u16string GETFOLDERBYTYPE(uint32_t folderType, bool create);
std::u16string GETPREFERENCESPATH();
// The running application bundle (NAME.app holding Contents/<folder>/<executable>), or the
// executable itself when it does not run from a bundle.
std::u16string GETAPPBUNDLENAME();

namespace macFileAPI {
bool GETFILEINFO(const TFileRef& ref, TMACOSFILEINFO& info);
bool GETFILEINFO(const std::u16string& path, TMACOSFILEINFO& info);
// The bundle that holds the executable at exePath (UTF-8), or exePath itself.
std::string BUNDLEOFEXECUTABLE(const std::string& exePath);
void InitUnit();
void DoneUnit();
}  // namespace macFileAPI

// The fork calls of the file stream over one open descriptor (-1 when closed). Reads and writes
// work at the descriptor's mark and go on after interruptions and short transfers.
class TFileAPI {
public:
  static constexpr int32_t CLOSEDFORK = -1;
  // Permissions of OPENFORK: whatever access the system allows (writing when it can), or reading
  // only.
  static constexpr uint8_t FSCURPERM = 0;
  static constexpr uint8_t FSRDPERM = 1;
  // Opens the data fork with the permission asked. Only regular files have one: folders, pipes
  // and devices are refused before they are opened and again once open (a name may change
  // between), so that no open waits for a writer.
  static int32_t OPENFORK(const TFileRef& ref, const std::u16string& forkName, uint8_t permission,
                          int32_t& fork);
  static int32_t CLOSEFORK(int32_t fork);
  static int32_t SETFORKSIZE(int32_t fork, int64_t size);
  static int32_t SETFORKPOSITION(int32_t fork, int64_t position);
  static int32_t GETFORKSIZE(int32_t fork, int64_t& size);
  static int32_t GETFORKPOSITION(int32_t fork, int64_t& position);
  static int32_t READFORK(int32_t fork, int32_t count, uint8_t* buffer, int32_t& actual);
  // Reads at position without using or moving the mark, so several readers can share a fork.
  static int32_t READFORKAT(int32_t fork, int64_t position, int32_t count, uint8_t* buffer,
                            int32_t& actual);
  static int32_t WRITEFORK(int32_t fork, int32_t count, const uint8_t* buffer, int32_t& actual);
};

}  // namespace sp
