/*
 * Feeds byte texts to the INI line parser and checks the savers that write text out as bytes.
 * PARSEINILINE takes one line at Position, leaves its parts in the params object and moves
 * Position on, so a caller repeats it until Position reaches End. The savers gather bytes in
 * Buffer, with Used marking how far it is filled. CLOSE has to come last: it cuts the buffer of
 * the bytes saver to size and sends what the stream saver still holds.
 */
#include "base/ini/mvIniParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sp {
namespace {

using namespace std::literals;

// The length comes from the view, so zero bytes inside a text are kept.
TByteString Bytes(std::string_view text) {
  return BYTESTRING(TBYTEDYNARRAY(text.begin(), text.end()));
}

std::string Str(const TByteString& bs) {
  auto v = bs.VIEW();
  return std::string(v.begin(), v.end());
}

std::string Escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else if (static_cast<unsigned char>(c) < 32) out += "\\x" + std::to_string(c);
    else out += c;
  }
  return out;
}

// One text and what its first line must give. Indent counts the bytes skipped before the content,
// control characters included.
struct LineCase {
  std::string_view Text;
  TIniLineType Kind;
  std::string_view Id;
  std::string_view Data;
  TIniLineEnd LineEnd;
  int32_t Indent;
};

TEST(IniLineParser, ClassifiesTheFirstLineOfEachText) {
  using K = TIniLineType;
  using E = TIniLineEnd;
  // The first '=' splits a line, so "a=b=c" gives "a" and "b=c". A keyword followed by '=', with
  // or without spaces between, is an ordinary identifier: "end = 5" has the identifier "end",
  // while "end x=1" ends an object. A '[' without its ']' makes the line plain even if it holds
  // '='. The text with a zero byte needs the sv suffix, as a plain literal would stop there.
  const LineCase cases[] = {
      // Empty texts and lines; every kind of line end.
      {"", K::Plain, "", "", E::None, 0},
      {"\r\nx", K::Plain, "", "", E::CrLf, 0},
      {"\n\rx", K::Plain, "", "", E::LfCr, 0},
      {"\r\rx", K::Plain, "", "", E::Cr, 0},
      {"\n\nx", K::Plain, "", "", E::Lf, 0},
      {"  \t \r\n", K::Plain, "", "", E::CrLf, 4},
      // Identifier lines: spaces around both parts dropped, any bytes in the identifier.
      {"Key=Value", K::Identifier, "Key", "Value", E::None, 0},
      {"  my key \t=  a b  \r\n", K::Identifier, "my key", "a b", E::CrLf, 2},
      {"Key=\r\n", K::Identifier, "Key", "", E::CrLf, 0},
      {"Key=   \n", K::Identifier, "Key", "", E::Lf, 0},
      {"a=b=c", K::Identifier, "a", "b=c", E::None, 0},
      {"\x01\x00x=1"sv, K::Identifier, "x", "1", E::None, 2},
      {"end=1", K::Identifier, "end", "1", E::None, 0},
      {"end = 5", K::Identifier, "end", "5", E::None, 0},
      {"object=1", K::Identifier, "object", "1", E::None, 0},
      {"endless=2", K::Identifier, "endless", "2", E::None, 0},
      {"object_1=x", K::Identifier, "object_1", "x", E::None, 0},
      {"\xC3\xA4rger=\xE2\x82\xAC", K::Identifier, "\xC3\xA4rger", "\xE2\x82\xAC", E::None, 0},
      // Plain lines.
      {"; comment  \r\n", K::Plain, "", "; comment", E::CrLf, 0},
      {"  =x  ", K::Plain, "", "=x", E::None, 2},
      {"just text  ", K::Plain, "", "just text", E::None, 0},
      {"endless", K::Plain, "", "endless", E::None, 0},
      {"[unclosed = 1\r\n", K::Plain, "", "[unclosed = 1", E::CrLf, 0},
      {"[\r\n", K::Plain, "", "[", E::CrLf, 0},
      {"[  ", K::Plain, "", "[", E::None, 0},
      // Section headers.
      {"[Main]\r\n", K::Section, "Main", "", E::CrLf, 0},
      {"  [  Name  ] trailing", K::Section, "Name", "", E::None, 2},
      {"[]", K::Section, "", "", E::None, 0},
      {"[a=b]", K::Section, "a=b", "", E::None, 0},
      // Object headers: the last ':' splits name and class.
      {"object Frame1: Box\r\n", K::ObjectBegin, "Frame1", "Box", E::CrLf, 0},
      {"  OBJECT a:b:c", K::ObjectBegin, "a:b", "c", E::None, 2},
      {"object", K::ObjectBegin, "", "", E::None, 0},
      {"Object :Box", K::ObjectBegin, "", "Box", E::None, 0},
      {"object x=5", K::ObjectBegin, "x=5", "", E::None, 0},
      {"object\tname  ", K::ObjectBegin, "name", "", E::None, 0},
      // Object ends: the rest of the line is ignored.
      {"end", K::ObjectEnd, "", "", E::None, 0},
      {"  END  \r\n", K::ObjectEnd, "", "", E::CrLf, 2},
      {"end x=1", K::ObjectEnd, "", "", E::None, 0},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(Escaped(c.Text));
    TIniParserParams params(Bytes(c.Text));
    EXPECT_EQ(PARSEINILINE(params), c.Kind);
    EXPECT_EQ(Str(params.GETID()), c.Id);
    EXPECT_EQ(Str(params.GETDATA()), c.Data);
    EXPECT_EQ(params.LineEndKind, c.LineEnd);
    EXPECT_EQ(params.Indent, c.Indent);
    EXPECT_EQ(params.LineStart, 0);
  }
}

TEST(IniLineParser, WalksLinesAndStopsAtTheGivenEnd) {
  TIniParserParams params(Bytes("a=1\n\rb=2\r\r[S]\r\nlast"));
  std::vector<std::string> seen;
  // Ends only because each call moves Position on, even over an empty line. The number in front of
  // each entry is the line kind: 0 plain, 1 identifier, 2 section.
  while (params.Position < params.End) {
    TIniLineType kind = PARSEINILINE(params);
    seen.push_back(std::to_string(int(kind)) + ":" + Str(params.GETID()) + ":" +
                   Str(params.GETDATA()));
  }
  // LF CR is one line end; CR CR leaves an empty line between.
  EXPECT_EQ(seen, (std::vector<std::string>{"1:a:1", "1:b:2", "0::", "2:S:", "0::last"}));
  EXPECT_EQ(params.LineEndKind, TIniLineEnd::None);

  // Bytes past End are never looked at.
  TIniParserParams cut(Bytes("key=value"));
  // Six bytes cover "key=va", so the value is cut inside the word.
  cut.End = 6;
  EXPECT_EQ(PARSEINILINE(cut), TIniLineType::Identifier);
  EXPECT_EQ(Str(cut.GETDATA()), "va");
  EXPECT_EQ(cut.Position, 6);
}

TEST(IniLineParser, KeywordAndBackwardScans) {
  TByteString text = Bytes("End  rest");
  int32_t p = 0;
  EXPECT_TRUE(ISINIWORD(text, p, text.GETLEN(), "end"));
  // A match ignores case and moves the position over the word and the spaces behind it: 3 + 2 = 5.
  // A failed match leaves it alone.
  EXPECT_EQ(p, 5);
  p = 0;
  EXPECT_FALSE(ISINIWORD(text, p, 2, "end"));  // would run past the end
  EXPECT_EQ(p, 0);
  // Scans back from the given index and answers the last place that is not a space, here the 'b'
  // at 1; -1 means there was none.
  EXPECT_EQ(RSCANWHILE(Bytes("ab  \t"), 4, INISPACES), 1);
  EXPECT_EQ(RSCANWHILE(Bytes("   "), 2, INISPACES), -1);
}

// Before CLOSE the buffer may be longer than what was written, so only the first Used bytes count.
std::string SavedBytes(TTextSaver& saver) {
  return std::string(saver.Buffer.begin(), saver.Buffer.begin() + saver.Used);
}

TEST(IniSavers, BytesSaverGrowsAndClosesToExactlyTheBytesWritten) {
  TRef<TBytesTextSaver> empty(new TBytesTextSaver());
  empty->CLOSE();
  EXPECT_TRUE(empty->Buffer.empty());

  TRef<TBytesTextSaver> saver(new TBytesTextSaver());
  saver->WRITESPACES(200);
  EXPECT_EQ(saver->Capacity, 4096);
  saver->WRITELINE(u"\u00E4\u20AC");
  std::string big(5000, 'x');
  saver->WRITEASCII(big);
  // 200 spaces, 5 bytes for the two letters and 2 for the line end make 207; 5000 more need 5207
  // bytes, which no longer fit into 4096.
  EXPECT_EQ(saver->Capacity, 8192);
  saver->CLOSE();
  const std::string expected = std::string(200, ' ').append("\xC3\xA4\xE2\x82\xAC\r\n").append(big);
  EXPECT_EQ(std::string(saver->Buffer.begin(), saver->Buffer.end()), expected);
  EXPECT_EQ(saver->Used, 0);
}

// Records the pieces that reach the byte writer.
class TPieceSaver : public TBytesTextSaver {
public:
  std::vector<int32_t> Pieces;
  // Notes the size and passes the bytes on, so the buffer is still filled as usual.
  void WRITEBYTES(std::span<const uint8_t> bytes, int32_t offset, int32_t count) override {
    Pieces.push_back(count);
    TBytesTextSaver::WRITEBYTES(bytes, offset, count);
  }
};

TEST(IniSavers, SpacesGoOutInPiecesOfAtMost96) {
  TRef<TPieceSaver> saver(new TPieceSaver());
  saver->WRITESPACES(200);
  EXPECT_EQ(saver->Pieces, (std::vector<int32_t>{96, 96, 8}));
  EXPECT_EQ(SavedBytes(*saver), std::string(200, ' '));
}

TEST(IniSavers, ValueSaverEscapesBackslashesAndLineEnds) {
  TRef<TValueTextSaver> saver(new TValueTextSaver());
  saver->WRITELINE(u"a\\b");
  saver->WRITEASCII("c\\\\");
  saver->WRITELF();
  saver->CLOSE();
  // Each backslash is doubled and each line end becomes a backslash and an 'n', whether it came
  // from WRITELINE or WRITELF, so the value stays on one line. The two backslashes after 'c'
  // therefore turn into four.
  EXPECT_EQ(std::string(saver->Buffer.begin(), saver->Buffer.end()), "a\\\\b\\nc\\\\\\\\\\n");
}

TEST(IniSavers, StreamSaverFlushesFullBuffersAndOnClose) {
  auto stream = MakeRef<TMemoryStream>();
  {
    TRef<TStreamTextSaver> saver(new TStreamTextSaver(stream.get(), false));
    saver->WRITEPREFIX();
    saver->WRITEASCII(std::string(40000, 'a'));
    // The 3 bytes of the mark and 40000 letters make 40003. One full buffer of 32768 has gone out,
    // and the other 7235 bytes wait for CLOSE.
    EXPECT_EQ(stream->GETSIZE(), 32768);
    saver->CLOSE();
    EXPECT_EQ(stream->GETSIZE(), 40003);
  }
  // The stream was only borrowed: still alive and usable.
  EXPECT_EQ(stream->GETPOSITION(), 40003);
  stream->SETPOSITION(0);
  // First byte of the UTF-8 mark EF BB BF that WRITEPREFIX put in front.
  EXPECT_EQ(stream->READBYTE(), 0xEF);
}

// A stream that takes only part of each write, as a full disk does.
class TShortStream : public TMemoryStream {
public:
  using TStream::WRITE;
  // Answers the smaller count, here 2 of 4 bytes, without raising; the saver has to compare it
  // with what it sent.
  int32_t WRITE(std::span<const uint8_t> buffer, int32_t offset, int32_t count) override {
    return TMemoryStream::WRITE(buffer, offset, count / 2);
  }
};

TEST(IniSavers, ShortStreamWriteRaises) {
  auto stream = MakeRef<TShortStream>();
  TRef<TStreamTextSaver> saver(new TStreamTextSaver(stream.get(), false));
  saver->WRITEASCII("abcd");
  // Four bytes only wait in the buffer, so the short write first shows when CLOSE sends them.
  EXPECT_THROW(saver->CLOSE(), EStreamWriteError);
}

TEST(IniText, LoadsTextFromAStreamWithOrWithoutMark) {
  auto stream = MakeRef<TMemoryStream>();
  // The mark FF FE announces little-endian UTF-16. It is dropped, and E4 00 becomes the UTF-8
  // bytes C3 A4.
  const uint8_t utf16[] = {0xFF, 0xFE, 'a', 0, '=', 0, 0xE4, 0};
  stream->WRITE(utf16, sizeof utf16);
  // Writing left the position at the end, where there is nothing to load.
  stream->SETPOSITION(0);
  TByteString text;
  ASSERT_TRUE(LOADTEXTFROMSTREAM(stream.get(), text));
  EXPECT_EQ(Str(text), "a=\xC3\xA4");
  // The text still holds the earlier result, so this also shows that a failed load empties it.
  EXPECT_FALSE(LOADTEXTFROMSTREAM(nullptr, text));
  EXPECT_TRUE(text.ISEMPTY());
}

}  // namespace
}  // namespace sp
