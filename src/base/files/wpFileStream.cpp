/*
 * Opens, reads and writes files through TFileAPI descriptors in two ways. TFileStream owns one
 * descriptor and works at the mark the system keeps in it, so the object stores no position.
 * TSharedFileStream reads at its own Mark with READFORKAT, and its duplicates hold one TSharedFork
 * by reference count. A failed open leaves either class as EFileOpenError, which READFILE and
 * WRITEFILE turn into an empty reference. InitUnit points the stream unit's hooks at these two
 * functions.
 */
#include "base/files/wpFileStream.h"

#include <algorithm>

#include "base/files/WPFILEUTILS.h"
#include "base/text/PathCase.h"

namespace sp {
namespace {

constexpr TFILEOPENMODE kOpenOrCreate = 0;
constexpr TFILEOPENMODE kReplace = 1;
constexpr TFILEOPENMODE kOpenExisting = 2;
constexpr TFILEOPENMODE kLastOpenMode = 3;
constexpr TFILEACCESSMODE kReadAccess = 0;
constexpr TFILEACCESSMODE kWriteAccess = 2;
constexpr TFILEDENYMODE kDenyWrite = 2;

}  // namespace

TFileStream::TFileStream(const std::u16string& name, TFILEACCESSMODE access, TFILEDENYMODE deny,
                         TFILEOPENMODE openMode) {
  OPENFILE(name, access, deny, openMode);
}

void TFileStream::DISPOSE() {
  CLOSEFILE();
  TStream::DISPOSE();
}

void TFileStream::OPENFILE(const std::u16string& name, TFILEACCESSMODE access, TFILEDENYMODE,
                           TFILEOPENMODE openMode) {
  if (Fork != TFileAPI::CLOSEDFORK) CLOSEFILE();
  FullName = RELATIVETOFULLPATH(name);
  TFileRef ref;
  // The status is not needed: ref keeps the path of a missing file too, and OPENFORK below reports
  // a failure.
  GETFILEREF(FullName, ref);
  if (openMode > kLastOpenMode) return;
  bool exists = FILEEXISTS(FullName);
  bool createIfMissing = openMode != kOpenExisting;
  bool replace = openMode == kReplace || openMode == kLastOpenMode;
  // The old file is removed, not truncated, so once it is gone the first OPENFORK fails and the
  // create step makes the empty one.
  if (replace && exists) DELETEFILE(ref);
  const uint8_t permission = access == kReadAccess ? TFileAPI::FSRDPERM : TFileAPI::FSCURPERM;
  int32_t status = TFileAPI::OPENFORK(ref, u"", permission, Fork);
  // Mode 0 on a missing file fails once, creates the file and opens again; mode 2 stops at
  // createIfMissing and goes on to the throw.
  if (status != 0 && createIfMissing && CREATEFORKEDFILE(FullName, ref))
    status = TFileAPI::OPENFORK(ref, u"", permission, Fork);
  if (status != 0) {
    // A caller that catches the error keeps a closed stream, on which OPENFILE can be called
    // again.
    Fork = TFileAPI::CLOSEDFORK;
    throw EFileOpenError("cannot open file: " + PathCase::TOUTF8(FullName));
  }
}

void TFileStream::CLOSEFILE() {
  if (Fork != TFileAPI::CLOSEDFORK) TFileAPI::CLOSEFORK(Fork);
  // Forgetting the number makes a second call harmless; otherwise it could close a descriptor the
  // system has since given to another file.
  Fork = TFileAPI::CLOSEDFORK;
}

int64_t TFileStream::GETPOSITION() {
  int64_t position = 0;
  return TFileAPI::GETFORKPOSITION(Fork, position) == 0 ? position : 0;
}

void TFileStream::SETPOSITION(int64_t position) { TFileAPI::SETFORKPOSITION(Fork, position); }

int64_t TFileStream::GETSIZE() {
  int64_t size = 0;
  return TFileAPI::GETFORKSIZE(Fork, size) == 0 ? size : 0;
}

void TFileStream::SETSIZE(int64_t size) { TFileAPI::SETFORKSIZE(Fork, size); }

int32_t TFileStream::READ(std::span<uint8_t> buffer, int32_t offset, int32_t count) {
  count = FitToBuffer(buffer.size(), offset, count);
  if (count <= 0) return 0;
  int32_t actual = 0;
  int32_t status = TFileAPI::READFORK(Fork, count, buffer.data() + offset, actual);
  // Bytes that arrived before an error are handed out; the error comes with the next read.
  return status == 0 || actual > 0 ? actual : status;
}

int32_t TFileStream::WRITE(std::span<const uint8_t> buffer, int32_t offset, int32_t count) {
  count = FitToBuffer(buffer.size(), offset, count);
  if (count <= 0) return 0;
  int32_t actual = 0;
  // The status is not passed on, so a failed write shows only as an answer below count.
  TFileAPI::WRITEFORK(Fork, count, buffer.data() + offset, actual);
  return actual;
}

// ---- TSharedFileStream

void TSharedFork::DISPOSE() {
  // No test for a closed fork: TSharedFileStream's constructor hands one over only after a
  // successful open.
  TFileAPI::CLOSEFORK(Fork);
  TRefObject::DISPOSE();
}

TSharedFileStream::TSharedFileStream(const std::u16string& name) {
  const std::u16string fullName = RELATIVETOFULLPATH(name);
  TFileRef ref;
  GETFILEREF(fullName, ref);
  int32_t fork = TFileAPI::CLOSEDFORK;
  if (TFileAPI::OPENFORK(ref, u"", TFileAPI::FSRDPERM, fork) != 0)
    throw EFileOpenError("cannot open file: " + PathCase::TOUTF8(fullName));
  File.Reset(new TSharedFork(fork));
}

TSharedFileStream* TSharedFileStream::DUPLICATE() const { return new TSharedFileStream(File); }

int64_t TSharedFileStream::GETSIZE() {
  int64_t size = 0;
  return TFileAPI::GETFORKSIZE(File->GetFork(), size) == 0 ? size : 0;
}

int32_t TSharedFileStream::READ(std::span<uint8_t> buffer, int32_t offset, int32_t count) {
  count = FitToBuffer(buffer.size(), offset, count);
  if (count <= 0) return 0;
  int32_t actual = 0;
  const int32_t status =
      TFileAPI::READFORKAT(File->GetFork(), Mark, count, buffer.data() + offset, actual);
  // Mark moves by what arrived, even when an error cut the read short: from 100, with 50 asked and
  // 30 delivered, it goes to 130 and the next read starts there.
  Mark += actual;
  return status == 0 || actual > 0 ? actual : status;
}

namespace wpFileStream {

TRef<TFileStream> READFILE(const std::u16string& name) {
  // Sorts out a missing file without an exception; the catch covers one that cannot be opened or
  // vanishes after this test.
  if (!FILEEXISTS(name)) return {};
  try {
    return MakeRef<TFileStream>(name, kReadAccess, kDenyWrite, kOpenExisting);
  } catch (const EFileOpenError&) {
    return {};
  }
}

TRef<TFileStream> WRITEFILE(const std::u16string& name, bool replace) {
  try {
    return MakeRef<TFileStream>(name, kWriteAccess, kDenyWrite, replace ? kReplace : kOpenOrCreate);
  } catch (const EFileOpenError&) {
    return {};
  }
}

void InitUnit() {
  mvStream::READFILE = READFILESTREAM;
  mvStream::WRITEFILE = WRITEFILESTREAM;
}

}  // namespace wpFileStream

TRef<TStream> READFILESTREAM(const std::u16string& name) { return wpFileStream::READFILE(name); }

TRef<TStream> WRITEFILESTREAM(const std::u16string& name, bool replace) {
  return wpFileStream::WRITEFILE(name, replace);
}

}  // namespace sp
