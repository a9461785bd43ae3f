// The reader of the show container: stored files one after another, a raw-deflate directory in
// the INI-like format and a short trailer at the end of the file (the container may also be
// appended to other data). Hands out one stream per stored file, undoing its pack method.
//
// The file is opened once: the reader and every stream it hands out read that one open file, so
// a show whose name is replaced or deleted while it plays reads on as it was opened.
//
// Threads: a reader is opened on one thread; afterwards GETFILEINFO, GETSRCDUP and UNPACKSTREAM
// may be called from any thread as long as one caller at a time uses a reader (the packed file
// source holds its lock for that). Streams handed out read at positions of their own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/files/wpFileStream.h"
#include "base/ini/mvIni.h"
#include "base/streams/mvStream.h"
#include "base/streams/mvStreamUtils.h"

namespace sp {

// How a stored file's bytes are kept; any other value reads as stored.
using TPackMethod = uint8_t;
inline constexpr TPackMethod PM_STORED = 0;
inline constexpr TPackMethod PM_DEFLATE = 1;
inline constexpr TPackMethod PM_KEYSTREAM = 2;

inline constexpr std::u16string_view SLIDESHOWNOTFOUND = u"Slideshow File not Found";
inline constexpr std::u16string_view SLIDESHOWDAMAGED = u"Slide-show File Damaged";
inline constexpr std::u16string_view SLIDESHOWMODIFIED = u"Slide-show File Modified";

// The key text of pack method 2.
inline constexpr std::string_view UNPACKKEY = "7C1E94B03DA25F6E81B7C40D2E9A5F13";

// Deflated files and the directory are inflated into memory; data that inflates beyond this is
// damaged (no authoring tool stores a file that large with deflate).
inline constexpr int64_t MAXINFLATEDSIZE = int64_t(256) * 1024 * 1024;

// The parsed directory.
class TUnpackStruc : public TRefObject {
 public:
  // Loads the directory text from the stream's position; a text that does not load leaves the
  // directory empty.
  explicit TUnpackStruc(TStream* stream);
  // The section of a stored name, or nil.
  TIniSection* FINDSECTION(std::u16string_view name) const;

  TIniFile* Ini = nullptr;

 protected:
  void DISPOSE() override;
};

class TTesUnpack : public TRefObject {
 public:
  // Opens the file and reads its directory. The object always comes back: GETOPEND tells
  // whether it is usable and ErrorText why not (empty when the file is simply no container).
  explicit TTesUnpack(const std::u16string& fileName);

  bool GETOPEND() const { return Source != nullptr; }
  // False when closed, when the directory has no section for the name, or when the section
  // gives no usable window: a missing or negative position or size, or a window that does not
  // lie in the file before the directory.
  bool GETFILEINFO(std::u16string_view name, int64_t& position, int64_t& size,
                   TPackMethod& method) const;
  // A new read-only stream on the open file for the caller, or nil when closed. It lives on
  // after the reader.
  TStream* GETSRCDUP() const;
  void CLOSE();

  // The trailer test: dataEnd and base of the container that the stream ends in.
  static bool ISTESSHOW(TStream* stream, int64_t& dataEnd, int64_t& base);

  const std::u16string& GetFileName() const { return FileName; }
  int64_t GetDataEnd() const { return DataEnd; }
  int64_t GetRelocation() const { return Relocation; }
  const std::u16string& GetVersion() const { return Version; }
  const std::u16string& GetErrorText() const { return ErrorText; }
  const std::string& GetKey() const { return Key; }
  TUnpackStruc* GetDirectory() const { return Directory; }

 protected:
  void DISPOSE() override;

 private:
  // False (with ErrorText set when the container is damaged or moved) when unusable.
  bool LOADHEADER();
  bool CHECKPROTECTION(int64_t directoryStart);
  TStream* GETSTREAMINT(int64_t position, int64_t size, TPackMethod method);

  std::u16string FileName;
  TSharedFileStream* Source = nullptr;
  int64_t DataEnd = 0;
  int64_t DirectoryStart = 0;
  int64_t Relocation = 0;
  TUnpackStruc* Directory = nullptr;
  std::u16string Version;
  std::u16string ErrorText;
  std::string Key;
};

// The section name of a stored name: control characters as "#" and two hexadecimal digits,
// "[" as "<" and "]" as ">".
std::u16string STOREFILENAME(std::u16string_view name);

// The stream of one stored file for the caller: a window on the source, through the key stream
// (method 2) or inflated into memory (method 1). Nil without a source. Raises EStreamError when
// the window does not fit the source or deflated data is damaged or inflates beyond
// inflateLimit; an owned source is freed on every path. The window of methods 0 and 2 reports
// to progress every progressStep bytes.
TStream* UNPACKSTREAM(TStream* source, int64_t position, int64_t size, TPackMethod method,
                      bool ownsSource, const std::string& key,
                      int64_t inflateLimit = MAXINFLATEDSIZE, TProgressCallback progress = {},
                      int32_t progressStep = TPartialStream::DEFAULTCHUNK);

}  // namespace sp
