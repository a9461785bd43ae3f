// Sequential text readers that turn a byte stream into UTF-16 text piece by piece: UTF-16 in
// either byte order and UTF-8 recognised by their byte-order marks, each decoding from one buffer
// refilled in place; a registry of reader classes; positions to return to.
#pragma once

#include <cstdint>
#include <string>

#include "base/streams/mvStream.h"

namespace sp {

SP_DECLARE_EXCEPTION(EInvalidChar, TCommonException);
SP_DECLARE_EXCEPTION(EIncorrectPositionValue, TCommonException);

class TTextReader;

// A reader class: whether a stream is its kind, and a new reader over it.
struct TTextReaderClass {
  const char* Name = nullptr;
  // Reads the mark from the stream's position: consumed when it matches, else left in place.
  bool (*RECOGNIZE)(TStream* stream) = nullptr;
  TTextReader* (*CREATE)(TStream* stream) = nullptr;
};

template <class TReader>
TTextReaderClass TextReaderClass(const char* name) {
  return {name, &TReader::RECOGNIZE, [](TStream* stream) -> TTextReader* { return new TReader(stream); }};
}

// Where a reader stood; given back only to the reader that made it.
class TTextPosition : public TRefObject {
public:
  explicit TTextPosition(TTextReader* reader) : Reader(reader) {}
  TTextReader* Reader;
};

class TUnicodeTextPosition : public TTextPosition {
public:
  using TTextPosition::TTextPosition;
  int64_t CharCount = 0;
  // The stream position of the next unread byte.
  int64_t BlockEnd = 0;
  // The second half of a character split between two reads, still to be delivered; 0 for none.
  char16_t PendingUnit = 0;
};

class TTextReader : public TRefObject {
public:
  // The stream is not owned.
  explicit TTextReader(TStream* stream) : Stream(stream) {}

  // Writes up to count units into text from the 1-based start on (cut to the text's length);
  // answers the units written, fewer only at the end of the stream.
  virtual int32_t READ(std::u16string& text, int32_t start, int32_t count) = 0;
  // Reads and drops up to count units; answers how many.
  virtual int32_t SKIP(int32_t count);
  virtual TRef<TTextPosition> GETPOSITION() = 0;
  // A position of another reader raises EStreamSeekError; one the stream cannot reach
  // EIncorrectPositionValue.
  virtual void SETPOSITON(TTextPosition* position) = 0;

  static constexpr int32_t SKIPPIECE = 2048;

protected:
  TStream* Stream;
};

// UTF-16 little-endian.
class TUnicodeReader : public TTextReader {
public:
  static constexpr int32_t BUFFERSIZE = 32768;

  explicit TUnicodeReader(TStream* stream);
  static bool RECOGNIZE(TStream* stream);

  int32_t READ(std::u16string& text, int32_t start, int32_t count) override;
  TRef<TTextPosition> GETPOSITION() override;
  void SETPOSITON(TTextPosition* position) override;

  // Units delivered so far.
  int64_t CharCount = 0;
  // The stream position behind the bytes read so far.
  int64_t BlockEnd;

protected:
  // Decodes from the buffer only; answers the units written from the 1-based start.
  virtual int32_t EXTRACTCHARS(std::u16string& text, int32_t start, int32_t count);
  // Keeps the unread tail and reads more behind it; false when nothing more comes.
  bool REFILL();
  // The position's state belonging to the decoder.
  virtual void SAVESTATE(TUnicodeTextPosition&) {}
  virtual void RESTORESTATE(const TUnicodeTextPosition&) {}

  uint8_t Buffer[BUFFERSIZE];
  int32_t BufPos = 0;
  int32_t BufLen = 0;
};

// UTF-16 big-endian.
class TUnicodeBEReader : public TUnicodeReader {
public:
  using TUnicodeReader::TUnicodeReader;
  static bool RECOGNIZE(TStream* stream);

protected:
  int32_t EXTRACTCHARS(std::u16string& text, int32_t start, int32_t count) override;
};

// UTF-8, in the original forms of up to six bytes.
class TUTF8Reader : public TUnicodeReader {
public:
  using TUnicodeReader::TUnicodeReader;
  static bool RECOGNIZE(TStream* stream);

protected:
  // Malformed bytes raise EInvalidChar.
  int32_t EXTRACTCHARS(std::u16string& text, int32_t start, int32_t count) override;
  void SAVESTATE(TUnicodeTextPosition& position) override { position.PendingUnit = PendingUnit; }
  void RESTORESTATE(const TUnicodeTextPosition& position) override { PendingUnit = position.PendingUnit; }

private:
  // The low surrogate of a pair that had room for its high half only.
  char16_t PendingUnit = 0;
};

// One entry of the registry list.
class TReaderInfo : public TRefObject {
public:
  TTextReaderClass Reader;
  TReaderInfo* Next = nullptr;
};

// Puts the class in front of the registry list.
void REGISTERTEXTREADER(const TTextReaderClass& readerClass);
// The first entry of the registry list; nil when it is empty.
TReaderInfo* TEXTREADERS();

namespace TextReaders {
// Registers the UTF-16 little-endian, big-endian and UTF-8 readers in that order.
void InitUnit();
// Frees the registry list.
void DoneUnit();
}  // namespace TextReaders

}  // namespace sp
