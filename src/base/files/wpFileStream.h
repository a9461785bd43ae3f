// The file stream: one file's data read and written through the file services, opened by name
// and mode; and the file hooks of the stream unit.
#pragma once

#include <cstdint>
#include <string>

#include "base/files/macFileAPI.h"
#include "base/streams/mvStream.h"

namespace sp {

SP_DECLARE_EXCEPTION(EFileError, TCommonException);
SP_DECLARE_EXCEPTION(EFileOpenError, EFileError);

// 0 for reading: the file is opened read-only; 2 for writing (1 occurs too): opened for writing
// when the system allows it, else read-only.
using TFILEACCESSMODE = uint8_t;
// 0 or 2; no effect.
using TFILEDENYMODE = uint8_t;
// 0 open, creating a missing file; 1 and 3 replace by a new empty file; 2 open an existing file
// only; anything larger leaves the stream closed.
using TFILEOPENMODE = uint8_t;

class TFileStream : public TStream {
public:
  using TStream::READ;
  using TStream::WRITE;

  // A closed stream.
  TFileStream() = default;
  // Opens the file; EFileOpenError leaves the constructor.
  TFileStream(const std::u16string& name, TFILEACCESSMODE access, TFILEDENYMODE deny,
              TFILEOPENMODE openMode);

  // Answer 0 when the system cannot tell.
  int64_t GETPOSITION() override;
  void SETPOSITION(int64_t position) override;
  int64_t GETSIZE() override;
  void SETSIZE(int64_t size) override;
  // Answers the bytes read (0 at the end of the file) or a negative system error.
  int32_t READ(std::span<uint8_t> buffer, int32_t offset, int32_t count) override;
  int32_t WRITE(std::span<const uint8_t> buffer, int32_t offset, int32_t count) override;
  // A relative name is taken from the program's start folder. Raises EFileOpenError with
  // "cannot open file: " and the full path.
  virtual void OPENFILE(const std::u16string& name, TFILEACCESSMODE access, TFILEDENYMODE deny,
                        TFILEOPENMODE openMode);
  virtual void CLOSEFILE();

protected:
  void DISPOSE() override;

private:
  int32_t Fork = TFileAPI::CLOSEDFORK;
  std::u16string FullName;
};

// An open file that several streams share; closed when the last of them goes.
class TSharedFork : public TRefObject {
public:
  explicit TSharedFork(int32_t fork) : Fork(fork) {}
  int32_t GetFork() const { return Fork; }

protected:
  void DISPOSE() override;

private:
  int32_t Fork;
};

// A read-only stream on a file opened once. The streams that DUPLICATE makes read the same open
// file, each at a position of its own, so readers on different threads never move each other's
// mark, and the file stays readable as long as one of them lives, whatever becomes of its name.
class TSharedFileStream : public TStream {
public:
  using TStream::READ;
  using TStream::WRITE;

  // Opens an existing regular file for reading; raises EFileOpenError as TFileStream does.
  explicit TSharedFileStream(const std::u16string& name);
  // Another stream on the same open file, at position 0.
  TSharedFileStream* DUPLICATE() const;

  int64_t GETPOSITION() override { return Mark; }
  void SETPOSITION(int64_t position) override { Mark = position; }
  // The file's size now: a file cut short reads as shorter.
  int64_t GETSIZE() override;
  // Read-only: the size stays.
  void SETSIZE(int64_t) override {}
  int32_t READ(std::span<uint8_t> buffer, int32_t offset, int32_t count) override;
  // Read-only: nothing is written.
  int32_t WRITE(std::span<const uint8_t>, int32_t, int32_t) override { return 0; }

private:
  explicit TSharedFileStream(const TRef<TSharedFork>& file) : File(file) {}

  TRef<TSharedFork> File;
  int64_t Mark = 0;
};

namespace wpFileStream {
// An existing file opened for reading; nil when there is none or it cannot be opened.
TRef<TFileStream> READFILE(const std::u16string& name);
// A file opened for writing, emptied when replace; nil when it cannot be opened.
TRef<TFileStream> WRITEFILE(const std::u16string& name, bool replace);
// Installs the file hooks of the stream unit.
void InitUnit();
}  // namespace wpFileStream

TRef<TStream> READFILESTREAM(const std::u16string& name);
TRef<TStream> WRITEFILESTREAM(const std::u16string& name, bool replace);

// Frees a held stream and clears the handle; false when there was none.
template <class T>
bool RELEASEFILE(TRef<T>& stream) {
  if (!stream) return false;
  stream.Reset();
  return true;
}

}  // namespace sp
