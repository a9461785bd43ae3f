// The bytes of the INI-like text format in both directions: the line tokenizer, which classifies
// one line of UTF-8 text and marks its spans without building strings, and the savers through
// which documents write themselves (to a stream, to memory, or escaped into a single value).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/core/SysObj2.h"
#include "base/streams/mvStream.h"
#include "base/text/mvByteString.h"

namespace sp {

// Kinds of lines, as the tokenizer tells them apart.
enum class TIniLineType : uint8_t {
  Plain = 0,        // empty, comment, or any line that fits no other kind
  Identifier = 1,   // identifier=value
  Section = 2,      // [name]
  ObjectBegin = 3,  // object name:class
  ObjectEnd = 4,    // end
};

// How the current line ended.
enum class TIniLineEnd : uint8_t { None = 0, CrLf = 1, LfCr = 2, Cr = 3, Lf = 4 };

// The tokenizer's state over one text: the spans of the line just classified and where the next
// line starts. Spans are 0-based offsets into Text.
struct TIniParserParams {
  int32_t IdStart = 0;
  int32_t IdLength = 0;
  int32_t DataStart = 0;
  int32_t DataLength = 0;
  TByteString Text;
  int32_t Position = 0;
  int32_t End = 0;
  int32_t LineStart = 0;
  int32_t Indent = 0;
  TIniLineEnd LineEndKind = TIniLineEnd::None;

  TIniParserParams() = default;
  // Ready to parse the whole text from its first byte.
  explicit TIniParserParams(TByteString text);

  TByteString GETID() const { return Text.SHARE(IdStart, IdLength); }
  TByteString GETDATA() const { return Text.SHARE(DataStart, DataLength); }
  std::u16string GETIDSTRING() const { return Text.TOSTRING(IdStart, IdLength); }
};

// Every byte from 0 to 32 except LF and CR.
extern const TCODESET INISPACES;
// '0'-'9', 'A'-'Z', '_', 'a'-'z': what may not follow a keyword.
extern const TCODESET INIIDCHARS;

// Classifies the line at params.Position and moves Position past it and its line end.
TIniLineType PARSEINILINE(TIniParserParams& params);
// From position downwards, the first position whose byte is not in set; -1 when all are.
int32_t RSCANWHILE(const TByteString& text, int32_t position, const TCODESET& set);
// True when the lower-case word stands at position (letters folded) as a keyword: not followed by
// an identifier byte, nor, after spaces, by '='. Position then moves behind the word and spaces.
bool ISINIWORD(const TByteString& text, int32_t& position, int32_t end, std::string_view word);
// The stream's text from its position as UTF-8 (byte-order marks recognised); false and the empty
// string when it cannot be read.
bool LOADTEXTFROMSTREAM(TStream* stream, TByteString& text);

class TTextSaver;

// Anything that can render itself as text.
class TTextWriter : public TRefObject {
public:
  virtual void WRITE(TTextSaver& saver) = 0;
};

// A byte buffer that text is written into; descendants decide where full buffers go.
class TTextSaver : public TRefObject {
public:
  TBYTEDYNARRAY Buffer;
  int32_t Used = 0;
  int32_t Capacity = 0;

  // Makes room when the buffer is full.
  virtual void NEEDSPACE() = 0;
  virtual void CLOSE() {}
  // The writer writes itself here.
  virtual void ASSIGN(TTextWriter* writer);
  // The UTF-8 byte-order mark.
  virtual void WRITEPREFIX();
  virtual void WRITESPACES(int32_t n);
  // Encodes the 1-based UTF-16 range as UTF-8.
  virtual void WRITESTRING(std::u16string_view text, int32_t start, int32_t count);
  virtual void WRITELINE(std::u16string_view text);
  // CR LF.
  virtual void WRITELF();
  // A negative offset counts as 0; count is cut to the bytes available.
  virtual void WRITEBYTES(std::span<const uint8_t> bytes, int32_t offset, int32_t count);

  void WRITEBYTESTRING(const TByteString& bs) { WRITEBYTES(bs.VIEW(), 0, bs.GETLEN()); }
  void WRITEASCII(std::string_view text);

protected:
  void DISPOSE() override;
  int32_t FreeSpace() const { return Capacity - Used; }
};

// Buffers 32768 bytes and writes each full buffer to a stream.
class TStreamTextSaver : public TTextSaver {
public:
  TStream* Stream = nullptr;
  bool OwnsStream = false;

  // Without owns the stream stays the caller's and is only borrowed.
  TStreamTextSaver(TStream* stream, bool owns);
  void NEEDSPACE() override { FLUSHBUFFER(); }
  // Flushes, then lets the stream go (freed when owned).
  void CLOSE() override;
  // Raises EStreamWriteError when the stream takes fewer bytes than given.
  void FLUSHBUFFER();
};

// Collects the text in memory; after CLOSE, Buffer holds exactly the bytes written.
class TBytesTextSaver : public TTextSaver {
public:
  void NEEDSPACE() override;
  void CLOSE() override;
};

// Writes a whole text escaped for one value: '\' doubled, line ends as the two bytes "\n".
class TValueTextSaver : public TBytesTextSaver {
public:
  void WRITESTRING(std::u16string_view text, int32_t start, int32_t count) override;
  void WRITELF() override;
  void WRITEBYTES(std::span<const uint8_t> bytes, int32_t offset, int32_t count) override;
};

}  // namespace sp
