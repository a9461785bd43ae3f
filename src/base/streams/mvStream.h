// The program's byte stream: an abstract reference-counted stream with a 64-bit position and size,
// buffer-with-offset transfers and typed little- and big-endian access; memory and string streams;
// the stream errors; the file hooks through which portable code opens files.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/core/Hooks.h"
#include "base/core/SysObj2.h"
#include "base/core/wpExceptions.h"

namespace sp {

SP_DECLARE_EXCEPTION(EStreamError, TCommonException);
SP_DECLARE_EXCEPTION(EStreamReadError, EStreamError);
SP_DECLARE_EXCEPTION(EStreamWriteError, EStreamError);
SP_DECLARE_EXCEPTION(EStreamSeekError, EStreamError);

// Abstract stream. Descendants override the virtual READ and WRITE with an offset and must bring
// the short forms back into scope with `using TStream::READ; using TStream::WRITE;`.
class TStream : public TRefObject {
public:
  virtual int64_t GETPOSITION() = 0;
  virtual void SETPOSITION(int64_t position) = 0;
  // -1 when the stream cannot tell its size.
  virtual int64_t GETSIZE() = 0;
  virtual void SETSIZE(int64_t size) = 0;
  // Bytes left after the position.
  virtual int64_t GETCOUNT();
  // Makes this stream a copy of the whole source; the source's position is kept.
  virtual void ASSIGN(TStream* source);
  virtual void CLEAR();
  // Copies up to count bytes from the source's position; answers the bytes written here.
  virtual int64_t COPY(TStream* source, int64_t count);
  // Transfer count bytes between the stream and buffer[offset...]; answer the bytes moved
  // (a file stream may answer a negative system error instead).
  virtual int32_t READ(std::span<uint8_t> buffer, int32_t offset, int32_t count) = 0;
  virtual int32_t WRITE(std::span<const uint8_t> buffer, int32_t offset, int32_t count) = 0;

  int32_t READ(std::span<uint8_t> buffer, int32_t count) { return READ(buffer, 0, count); }
  int32_t WRITE(std::span<const uint8_t> buffer, int32_t count) { return WRITE(buffer, 0, count); }

  // Typed reads raise EStreamReadError when fewer bytes than their width arrive.
  uint8_t READBYTE();
  uint16_t READWORD();
  uint16_t READWORDBE();
  int16_t READSMALLINTBE();
  uint32_t READDWORD();
  uint32_t READDWORDBE();
  int32_t READINTEGER();
  int64_t READINT64();
  float READSINGLE();

  // Typed and string writes raise EStreamWriteError when fewer bytes than asked are moved.
  void WRITEWORD(uint16_t value);
  void WRITEINTEGER(int32_t value);
  void WRITESINGLE(float value);
  // Raw bytes without length or terminator; start is 1-based and the range is cut to the text.
  void WRITEANSISTRING(const std::string& s);
  void WRITEANSISTRINGEX(const std::string& s, int32_t start, int32_t count);
  // UTF-16 little-endian code units without length or terminator.
  void WRITEWIDESTRING(const std::u16string& s);
  void WRITEWIDESTRINGEX(const std::u16string& s, int32_t start, int32_t count);
  // Fill existing characters of s from start (1-based) without changing its length; answer the
  // code units (bytes) stored.
  int32_t READWIDECHARS(std::u16string& s, int32_t start, int32_t count);
  int32_t READANSICHARS(std::string& s, int32_t start, int32_t count);
};

// Memory held in a growable buffer whose length is the capacity. Shared by the memory stream and
// the string stream, which behave identically over their two kinds of buffer.
template <class TBuffer>
class TBufferStream : public TStream {
public:
  using TStream::READ;
  using TStream::WRITE;

  int64_t GETPOSITION() override { return Position; }
  void SETPOSITION(int64_t position) override;
  int64_t GETSIZE() override { return Size; }
  void SETSIZE(int64_t size) override;
  void CLEAR() override;
  int64_t COPY(TStream* source, int64_t count) override;
  int32_t READ(std::span<uint8_t> buffer, int32_t offset, int32_t count) override;
  int32_t WRITE(std::span<const uint8_t> buffer, int32_t offset, int32_t count) override;

  // The largest size a memory stream can reach, exclusive.
  static constexpr int64_t SIZELIMIT = 0x1FFFFFFF;

protected:
  TBufferStream() = default;
  explicit TBufferStream(TBuffer data);
  void DISPOSE() override;
  // Grows the capacity step by step to hold n bytes and raises the size to n; false at the size
  // limit or when memory runs out.
  bool ALLOCATE(int64_t n);
  uint8_t* Bytes() { return reinterpret_cast<uint8_t*>(Data.data()); }

  int32_t Size = 0;
  int32_t Position = 0;
  TBuffer Data;
};

class TMemoryStream : public TBufferStream<std::vector<uint8_t>> {};

class TStringStream : public TBufferStream<std::string> {
public:
  // A stream over the 8-bit string s, at position 0.
  explicit TStringStream(std::string s);
};

extern template class TBufferStream<std::vector<uint8_t>>;
extern template class TBufferStream<std::string>;

// How READTEXTFROMSTREAM found the text; anything but Failed is success.
enum class TREADTEXTRESULT : uint8_t { Failed = 0, Utf8Mark = 1, Utf16LeMark = 2, NoMark = 3 };

// Reads a whole text from the stream's start as UTF-8 bytes: after a UTF-8 mark as it stands,
// after a UTF-16 little-endian mark converted. Without a mark the bytes are read as UTF-8, and a
// byte that starts no valid sequence stands for the character of its own value, so 8-bit texts
// keep their letters. Never raises: any failure answers Failed.
TREADTEXTRESULT READTEXTFROMSTREAM(TStream* stream, std::vector<uint8_t>& bytes, int32_t codePage);

// The prefix's length when data begins with it, else 0.
int32_t CHECKPREFIX(std::span<const uint8_t> data, std::span<const uint8_t> prefix);

[[noreturn]] void WRITEERROR();

// Cuts a transfer to the buffer: a negative offset is taken as 0; answers the count that fits
// from the offset (0 or less when nothing does).
inline int32_t FitToBuffer(size_t bufferSize, int32_t& offset, int32_t count) {
  if (offset < 0) offset = 0;
  if (static_cast<size_t>(offset) > bufferSize) return 0;
  return static_cast<int32_t>(std::min<int64_t>(count, static_cast<int64_t>(bufferSize - offset)));
}

namespace mvStream {

using TReadFileHook = TRef<TStream> (*)(const std::u16string& name);
using TWriteFileHook = TRef<TStream> (*)(const std::u16string& name, bool replace);

// The hooks' initial values: they report that no file unit is installed and answer nil.
TRef<TStream> DEFREADFILE(const std::u16string& name);
TRef<TStream> DEFWRITEFILE(const std::u16string& name, bool replace);

// Hooks, set by the file-stream unit at initialisation (base/core/Hooks.h); any thread calls them.
// Opens an existing file for reading; nil when it cannot.
extern THook<TReadFileHook> READFILE;
// Creates or opens a file for writing (emptied when replace); nil when it cannot.
extern THook<TWriteFileHook> WRITEFILE;

}  // namespace mvStream
}  // namespace sp
