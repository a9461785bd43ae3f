/*
 * Checks the stream base class, its memory and string streams, the text reader and the bit
 * helpers. Typed reads and writes are built on READ and WRITE, so a scripted stream that delivers
 * small pieces, lies about its size or fails shows how each layer reacts to a short transfer.
 * Typed access raises on one, raw transfers answer the count they managed, and the text reader
 * turns failures into a result value. Memory streams are also checked for their growth steps and
 * for staying inside the caller's buffer.
 */
#include "base/streams/mvStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "CaptureStdout.h"
#include "StreamFixtures.h"
#include "base/math/MVBITUTILS.h"

namespace sp {
namespace {

using Bytes = std::vector<uint8_t>;

// A memory stream that shows its capacity and its growth step.
class TInspectedMemoryStream : public TMemoryStream {
public:
  // The allocated length, which may exceed GETSIZE, the length in use.
  size_t Capacity() const { return Data.size(); }
  bool Allocate(int64_t n) { return ALLOCATE(n); }
};

using test::MemoryWith;
using test::TScriptedStream;

// Reads from the start and leaves the position at the end, so a test that goes on using the stream
// has to seek first.
Bytes ContentOf(TStream& stream) {
  Bytes bytes(static_cast<size_t>(stream.GETSIZE()));
  stream.SETPOSITION(0);
  stream.READ(bytes, static_cast<int32_t>(bytes.size()));
  return bytes;
}

TEST(StreamTypedAccess, ReadsLittleAndBigEndian) {
  struct Case {
    const char* Name;
    Bytes Input;
    std::function<int64_t(TStream&)> Read;
    int64_t Expected;
  };
  // The unsigned reads must widen to a positive int64_t, so 0xF4030201 stays above 2^31, while the
  // signed ones extend their sign and give -2. The single is 0xBFC00000, which is -1.5; multiplied
  // by 4 it becomes the whole number -6 and can share the integer column.
  const Case cases[] = {
      {"READBYTE", {0xFE}, [](TStream& s) { return s.READBYTE(); }, 0xFE},
      {"READWORD", {0x12, 0x34}, [](TStream& s) { return s.READWORD(); }, 0x3412},
      {"READWORDBE", {0x12, 0x34}, [](TStream& s) { return s.READWORDBE(); }, 0x1234},
      {"READSMALLINTBE", {0xFF, 0xFE}, [](TStream& s) { return s.READSMALLINTBE(); }, -2},
      {"READDWORD", {0x01, 0x02, 0x03, 0xF4}, [](TStream& s) { return s.READDWORD(); }, 0xF4030201},
      {"READDWORDBE", {0xF1, 0x02, 0x03, 0x04}, [](TStream& s) { return s.READDWORDBE(); }, 0xF1020304},
      {"READINTEGER", {0xFE, 0xFF, 0xFF, 0xFF}, [](TStream& s) { return s.READINTEGER(); }, -2},
      {"READINT64", {1, 2, 3, 4, 5, 6, 7, 0x88}, [](TStream& s) { return s.READINT64(); },
       static_cast<int64_t>(0x8807060504030201ULL)},
      {"READSINGLE", {0x00, 0x00, 0xC0, 0xBF},
       [](TStream& s) { return static_cast<int64_t>(s.READSINGLE() * 4); }, -6},
  };
  for (const Case& c : cases) {
    auto stream = MemoryWith(c.Input);
    EXPECT_EQ(c.Read(*stream), c.Expected) << c.Name;
    EXPECT_EQ(stream->GETPOSITION(), static_cast<int64_t>(c.Input.size())) << c.Name;

    // One byte less than the width is a short read, and what was there is consumed.
    auto shortStream = MemoryWith(Bytes(c.Input.begin(), c.Input.end() - 1));
    try {
      c.Read(*shortStream);
      ADD_FAILURE() << c.Name << " did not raise";
    } catch (const EStreamReadError& e) {
      // The message is the bare class name, with no detail on which read fell short.
      EXPECT_STREQ(e.what(), "EStreamReadError") << c.Name;
    }
    EXPECT_EQ(shortStream->GETPOSITION(), shortStream->GETSIZE()) << c.Name;
  }
}

TEST(StreamTypedAccess, WritesLittleEndian) {
  struct Case {
    const char* Name;
    std::function<void(TStream&)> Write;
    Bytes Expected;
  };
  // The EX forms count characters from 1: start 2 with count 2 takes "bc" out of "abcd". Start 0
  // acts like 1, a count beyond the text is cut, and a start past the end writes nothing. Wide
  // characters go out low byte first, so U+20AC becomes AC 20.
  const Case cases[] = {
      {"WRITEWORD", [](TStream& s) { s.WRITEWORD(0x1234); }, {0x34, 0x12}},
      {"WRITEINTEGER", [](TStream& s) { s.WRITEINTEGER(-2); }, {0xFE, 0xFF, 0xFF, 0xFF}},
      {"WRITESINGLE", [](TStream& s) { s.WRITESINGLE(-1.5f); }, {0x00, 0x00, 0xC0, 0xBF}},
      {"WRITEANSISTRING", [](TStream& s) { s.WRITEANSISTRING("ab\xE9"); }, {'a', 'b', 0xE9}},
      {"WRITEWIDESTRING", [](TStream& s) { s.WRITEWIDESTRING(u"A\u20AC"); }, {0x41, 0, 0xAC, 0x20}},
      {"WRITEANSISTRINGEX cut to the text", [](TStream& s) { s.WRITEANSISTRINGEX("abcd", 0, 99); },
       {'a', 'b', 'c', 'd'}},
      {"WRITEANSISTRINGEX middle", [](TStream& s) { s.WRITEANSISTRINGEX("abcd", 2, 2); }, {'b', 'c'}},
      {"WRITEWIDESTRINGEX past the end", [](TStream& s) { s.WRITEWIDESTRINGEX(u"ab", 3, 1); }, {}},
  };
  for (const Case& c : cases) {
    auto stream = MakeRef<TMemoryStream>();
    c.Write(*stream);
    EXPECT_EQ(ContentOf(*stream), c.Expected) << c.Name;

    // A stream that takes one byte less than asked makes every one of them raise.
    if (c.Expected.empty()) continue;
    // Room for all but the last byte, so the final write comes up short.
    auto full = MakeRef<TScriptedStream>(Bytes{});
    full->WriteRoom = static_cast<int32_t>(c.Expected.size()) - 1;
    EXPECT_THROW(c.Write(*full), EStreamWriteError) << c.Name;
  }
}

TEST(StreamTypedAccess, StringWritesGoInKilobytePieces) {
  auto ansi = MakeRef<TScriptedStream>(Bytes{});
  ansi->WRITEANSISTRING(std::string(2500, 'x'));
  // 2500 characters are two full pieces of 1024 and a rest of 452.
  EXPECT_EQ(ansi->Writes, (std::vector<int32_t>{1024, 1024, 452}));
  EXPECT_EQ(ansi->Written, Bytes(2500, 'x'));

  auto wide = MakeRef<TScriptedStream>(Bytes{});
  wide->WRITEWIDESTRING(std::u16string(600, u'\u0102'));
  // The pieces are counted in bytes, not characters: 600 characters are 1200 bytes, hence 1024 and
  // 176.
  EXPECT_EQ(wide->Writes, (std::vector<int32_t>{1024, 176}));
  EXPECT_EQ(wide->Written.size(), 1200u);
  EXPECT_EQ(wide->Written[1198], 0x02);
  EXPECT_EQ(wide->Written[1199], 0x01);
}

TEST(StreamTypedAccess, ReadCharsFillTheExistingText) {
  // Three and a half UTF-16 units; the text has room for six.
  auto wideSource = MakeRef<TScriptedStream>(Bytes{'a', 0, 'b', 0, 0xAC, 0x20, 'z'});
  std::u16string wide = u"......";
  // Start 2 leaves five of the six places. The seven bytes hold three whole units, so the odd 'z'
  // is dropped and the last two dots stay.
  EXPECT_EQ(wideSource->READWIDECHARS(wide, 2, 99), 3);
  EXPECT_EQ(wide, u".ab\u20AC..");

  // Delivered in pieces: the loop goes on while pieces come whole and stops at a short one.
  auto pieces = MakeRef<TScriptedStream>(Bytes(3000, 'q'));
  pieces->Piece = 2048;
  std::string ansi(2600, '.');
  // Start 0 acts like 1, and the 5000 asked for are cut to the 2600 characters the text has,
  // although the source holds 3000.
  EXPECT_EQ(pieces->READANSICHARS(ansi, 0, 5000), 2600);
  EXPECT_EQ(ansi, std::string(2600, 'q'));

  auto failing = MakeRef<TScriptedStream>(Bytes(10, 'q'));
  failing->ReadError = -36;
  std::string untouched = "abc";
  // A negative answer from READ counts as no data; it is neither raised nor added to the count.
  EXPECT_EQ(failing->READANSICHARS(untouched, 1, 3), 0);
  EXPECT_EQ(failing->READWIDECHARS(wide, 1, 3), 0);
  EXPECT_EQ(untouched, "abc");
  // Start 4 lies past the three-character text, so nothing is read although the source still has
  // bytes.
  EXPECT_EQ(pieces->READANSICHARS(untouched, 4, 1), 0);
}

TEST(MemoryStream, GrowsInStepsOneByteAtATime) {
  auto stream = MakeRef<TInspectedMemoryStream>();
  std::vector<std::pair<int, size_t>> steps;
  const uint8_t byte[1] = {7};
  for (int i = 1; i <= 700; ++i) {
    size_t before = stream->Capacity();
    ASSERT_EQ(stream->WRITE(byte, 1), 1);
    if (stream->Capacity() != before) steps.emplace_back(i, stream->Capacity());
  }
  // Each pair is the write that forced a growth and the capacity after it. The steps are 16 bytes
  // up to 48, then 64 bytes up to 304, and from there the capacity doubles. Write 17, for example,
  // is the first that 16 bytes cannot hold.
  const std::vector<std::pair<int, size_t>> expected = {{1, 16},    {17, 32},   {33, 48},
                                                        {49, 112},  {113, 176}, {177, 240},
                                                        {241, 304}, {305, 608}, {609, 1216}};
  EXPECT_EQ(steps, expected);
  EXPECT_EQ(stream->GETSIZE(), 700);
}

TEST(MemoryStream, RefusesToGrowToItsLimit) {
  auto stream = MakeRef<TInspectedMemoryStream>();
  // The limit itself is already too much.
  EXPECT_FALSE(stream->Allocate(TMemoryStream::SIZELIMIT));
  EXPECT_TRUE(stream->Allocate(1000));
  EXPECT_EQ(stream->GETSIZE(), 1000);
  // The same steps are taken until the request fits: 304 and 608 are too small for 1000, so it
  // ends at 1216.
  EXPECT_EQ(stream->Capacity(), 1216u);
  // Here the refusal is silent and the old size stays; COPY in the next test raises instead.
  stream->SETSIZE(TMemoryStream::SIZELIMIT);
  EXPECT_EQ(stream->GETSIZE(), 1000);
}

TEST(MemoryStream, CopyFromAnOversizedSourceRaisesInsteadOfOverrunning) {
  // The source claims more than a memory stream can hold and would write all of it.
  auto huge = MakeRef<TScriptedStream>(Bytes(16, 1));
  huge->ClaimedSize = TMemoryStream::SIZELIMIT + 100;
  auto target = MakeRef<TMemoryStream>();
  EXPECT_THROW(target->COPY(huge.get(), INT64_MAX), EStreamWriteError);
  // The refusal comes before any byte is taken from the source.
  EXPECT_EQ(huge->Position, 0);
}

TEST(MemoryStream, CopyReadsExactlyOrRaises) {
  auto source = MemoryWith(Bytes{1, 2, 3, 4, 5});
  source->SETPOSITION(1);
  auto target = MemoryWith(Bytes{9, 9});
  target->SETPOSITION(1);
  // The count is cut to the four bytes left after source position 1. They overwrite the target
  // from its own position 1 and extend it.
  EXPECT_EQ(target->COPY(source.get(), 100), 4);
  EXPECT_EQ(ContentOf(*target), (Bytes{9, 2, 3, 4, 5}));

  auto liar = MakeRef<TScriptedStream>(Bytes{1, 2});
  liar->ClaimedSize = 10;
  // The size promises ten bytes and only two arrive. With a known size a short read is an error,
  // while without one it just ends the copy.
  EXPECT_THROW(target->COPY(liar.get(), 10), EStreamReadError);

  // Without a size the generic copy runs until the source is exhausted.
  auto sizeless = MakeRef<TScriptedStream>(Bytes(70000, 3));
  sizeless->ClaimedSize = -1;
  auto copy = MakeRef<TMemoryStream>();
  EXPECT_EQ(copy->COPY(sizeless.get(), INT64_MAX), 70000);
}

TEST(MemoryStream, SizeAndPositionClamp) {
  auto stream = MakeRef<TInspectedMemoryStream>();
  stream->WRITE(Bytes(40, 1), 40);
  struct Case {
    int64_t Asked, Landed;
  };
  for (Case c : {Case{-3, 0}, Case{17, 17}, Case{40, 40}, Case{41, 40}, Case{INT64_MAX, 40}}) {
    stream->SETPOSITION(c.Asked);
    EXPECT_EQ(stream->GETPOSITION(), c.Landed) << c.Asked;
  }
  stream->SETSIZE(10);  // shrinking keeps the buffer and pulls the position in
  EXPECT_EQ(stream->GETPOSITION(), 10);
  EXPECT_EQ(stream->Capacity(), 48u);
  EXPECT_EQ(stream->GETCOUNT(), 0);
  // Zero and negative sizes give the buffer back, unlike the shrink to 10 above. The stream has to
  // grow again before each round to have something to release.
  for (int64_t releasing : {0, -5}) {
    stream->SETSIZE(20);
    stream->SETSIZE(releasing);
    EXPECT_EQ(stream->Capacity(), 0u);
    EXPECT_EQ(stream->GETSIZE(), 0);
    EXPECT_EQ(stream->GETPOSITION(), 0);
  }
}

TEST(MemoryStream, TransfersStayInsideTheBuffer) {
  auto stream = MemoryWith(Bytes{1, 2, 3, 4, 5, 6});
  Bytes buffer(4, 0);
  EXPECT_EQ(stream->READ(buffer, -2, 2), 2);  // a negative offset counts as 0
  EXPECT_EQ(buffer, (Bytes{1, 2, 0, 0}));
  // Offset 3 leaves room for a single byte in the buffer of four.
  EXPECT_EQ(stream->READ(buffer, 3, 10), 1);  // cut to the buffer
  EXPECT_EQ(buffer, (Bytes{1, 2, 0, 3}));
  EXPECT_EQ(stream->READ(buffer, 5, 1), 0);  // beyond the buffer
  EXPECT_EQ(stream->READ(buffer, 0, -1), 0);
  // Two bytes and then one were read; the refused calls moved nothing.
  EXPECT_EQ(stream->GETPOSITION(), 3);

  // From offset 2 only the values 0 and 3 are left, and they replace the stream's bytes at
  // positions 3 and 4.
  EXPECT_EQ(stream->WRITE(buffer, 2, 10), 2);
  EXPECT_EQ(stream->WRITE(buffer, 9, 1), 0);
  EXPECT_EQ(ContentOf(*stream), (Bytes{1, 2, 3, 0, 3, 6}));
}

TEST(Stream, AssignCopiesTheWholeSourceAndKeepsItsPosition) {
  auto source = MakeRef<TScriptedStream>(Bytes(40000, 5));
  source->Position = 123;
  auto target = MemoryWith(Bytes{1, 2, 3});
  target->ASSIGN(source.get());
  // All 40000 bytes arrive although the source stood at 123, so the copy starts at the source's
  // beginning and not at its position.
  EXPECT_EQ(ContentOf(*target), Bytes(40000, 5));
  EXPECT_EQ(source->Position, 123);

  // A source without a size is copied, piece by piece, until its READ answers 0.
  source->ClaimedSize = -1;
  source->Piece = 5000;
  target->ASSIGN(source.get());
  EXPECT_EQ(target->GETSIZE(), 40000);
  EXPECT_EQ(target->GETPOSITION(), 0);

  // A source that yields less than it claims raises, and both positions are still restored.
  source->ClaimedSize = 50000;
  // Despite the missing 10000 bytes the positions must be put back, so the restoring has to happen
  // on the way out of an exception too.
  EXPECT_THROW(target->ASSIGN(source.get()), EStreamError);
  EXPECT_EQ(source->Position, 123);
  EXPECT_EQ(target->GETPOSITION(), 0);
}

TEST(Stream, GenericCopyStopsAtAReadError) {
  auto source = MakeRef<TScriptedStream>(Bytes(10, 1));
  source->ReadError = -36;
  auto target = MakeRef<TScriptedStream>(Bytes{});
  // A failing read ends the copy quietly with what was copied so far, here 0, and no empty write
  // reaches the target.
  EXPECT_EQ(target->COPY(source.get(), 100), 0);
  EXPECT_TRUE(target->Writes.empty());

  // A write that takes less than was read raises after counting what it took.
  source->ReadError = 0;
  target->WriteRoom = 4;
  EXPECT_THROW(target->COPY(source.get(), 100), EStreamWriteError);
  // The four bytes accepted before the exception stay written; nothing is rolled back.
  EXPECT_EQ(target->Written, Bytes(4, 1));
}

TEST(StringStream, WorksOverItsString) {
  auto stream = MakeRef<TStringStream>(std::string("hello"));
  EXPECT_EQ(stream->GETSIZE(), 5);
  EXPECT_EQ(stream->READWORDBE(), ('h' << 8) | 'e');
  stream->SETPOSITION(4);
  // Position 4 is the 'o', so the six characters replace it and lengthen the string from 5 to 10.
  stream->WRITEANSISTRING(" world");
  EXPECT_EQ(ContentOf(*stream), (Bytes{'h', 'e', 'l', 'l', ' ', 'w', 'o', 'r', 'l', 'd'}));
  auto copy = MakeRef<TStringStream>(std::string());
  copy->ASSIGN(stream.get());
  EXPECT_EQ(copy->GETSIZE(), 10);
}

TEST(ReadText, ByteOrderMarks) {
  using R = TREADTEXTRESULT;
  struct Case {
    const char* Name;
    Bytes Input;
    R Result;
    Bytes Text;
  };
  // A UTF-8 mark is trusted: the text behind it is passed on unchecked, even a lone E9. Without a
  // mark the whole text must be valid UTF-8, otherwise every byte is taken as Latin-1, so a
  // sequence cut by the end turns E2 82 into C3 A2 C2 82. UTF-16 units are encoded one by one, so
  // the surrogate D83D becomes ED A0 BD; a four-byte sequence without a mark ends up in the same
  // form.
  const Case cases[] = {
      {"empty", {}, R::NoMark, {}},
      {"UTF-8 mark only", {0xEF, 0xBB, 0xBF}, R::Utf8Mark, {}},
      {"UTF-16 mark only", {0xFF, 0xFE}, R::Utf16LeMark, {}},
      {"UTF-8 kept as it stands", {0xEF, 0xBB, 0xBF, 'a', 0xC3, 0xA9, 0xE9}, R::Utf8Mark,
       {'a', 0xC3, 0xA9, 0xE9}},
      {"UTF-16 converted", {0xFF, 0xFE, 0x41, 0, 0xAC, 0x20}, R::Utf16LeMark, {0x41, 0xE2, 0x82, 0xAC}},
      {"UTF-16 odd last byte ignored", {0xFF, 0xFE, 0x41, 0, 0x42}, R::Utf16LeMark, {0x41}},
      {"UTF-16 surrogates as two sequences", {0xFF, 0xFE, 0x3D, 0xD8, 0x00, 0xDE}, R::Utf16LeMark,
       {0xED, 0xA0, 0xBD, 0xED, 0xB8, 0x80}},
      {"no mark ASCII", {'a', 'b', 'c'}, R::NoMark, {'a', 'b', 'c'}},
      {"no mark UTF-8", {'a', 0xC3, 0xA9}, R::NoMark, {'a', 0xC3, 0xA9}},
      {"no mark four-byte sequence", {0xF0, 0x9F, 0x98, 0x80}, R::NoMark,
       {0xED, 0xA0, 0xBD, 0xED, 0xB8, 0x80}},
      {"no mark Latin-1 keeps its letters", {0xE9, 't', 0xE9, '!'}, R::NoMark,
       {0xC3, 0xA9, 't', 0xC3, 0xA9, '!'}},
      {"no mark stray continuation byte", {'A', 0xA9, 'B'}, R::NoMark, {'A', 0xC2, 0xA9, 'B'}},
      {"no mark sequence cut by the end", {'a', 0xE2, 0x82}, R::NoMark, {'a', 0xC3, 0xA2, 0xC2, 0x82}},
      {"half a UTF-8 mark", {0xEF, 0xBB}, R::NoMark, {0xC3, 0xAF, 0xC2, 0xBB}},
      {"big-endian UTF-16 mark is no mark", {0xFE, 0xFF}, R::NoMark, {0xC3, 0xBE, 0xC3, 0xBF}},
  };
  for (const Case& c : cases) {
    auto stream = MemoryWith(c.Input);
    // Filled beforehand, so that a case which left the old content in place would show up.
    Bytes text = {'o', 'l', 'd'};
    EXPECT_EQ(READTEXTFROMSTREAM(stream.get(), text, 0), c.Result) << c.Name;
    EXPECT_EQ(text, c.Text) << c.Name;
  }
}

TEST(ReadText, FailuresAnswerZero) {
  using R = TREADTEXTRESULT;
  Bytes text;
  auto huge = MakeRef<TScriptedStream>(Bytes{'a'});
  // 0x8000000 is 134217728 bytes. A text of this size is refused before anything is read, which
  // the unchanged position confirms.
  huge->ClaimedSize = 0x8000000;
  EXPECT_EQ(READTEXTFROMSTREAM(huge.get(), text, 0), R::Failed);
  EXPECT_EQ(huge->Position, 0);
  // A source that cannot tell its size is refused as well, unlike in COPY and ASSIGN.
  huge->ClaimedSize = -1;
  EXPECT_EQ(READTEXTFROMSTREAM(huge.get(), text, 0), R::Failed);

  // Short texts: after a UTF-8 mark what arrived is kept, after a UTF-16 mark nothing, without a
  // mark the converted part.
  struct Case {
    Bytes Input;
    Bytes Text;
  };
  for (const Case& c : {Case{{0xEF, 0xBB, 0xBF, 'a', 'b'}, {'a', 'b'}},
                        Case{{0xFF, 0xFE, 'a', 0}, {}}, Case{{'x', 0xE9}, {'x', 0xC3, 0xA9}}}) {
    auto liar = MakeRef<TScriptedStream>(c.Input);
    // Promises four bytes more than it can deliver, so the read always falls short.
    liar->ClaimedSize = static_cast<int64_t>(c.Input.size()) + 4;
    EXPECT_EQ(READTEXTFROMSTREAM(liar.get(), text, 0), R::Failed);
    EXPECT_EQ(text, c.Text);
  }

  auto broken = MakeRef<TScriptedStream>(Bytes{'a', 'b'});
  broken->ThrowOnRead = true;
  text = {'o', 'l', 'd'};
  // The exception does not leave the function. It becomes the failed result, and the old text is
  // cleared rather than kept.
  EXPECT_EQ(READTEXTFROMSTREAM(broken.get(), text, 0), R::Failed);
  EXPECT_TRUE(text.empty());

  // Pieces smaller than the text are gathered whole.
  auto slow = MakeRef<TScriptedStream>(Bytes(5000, 'z'));
  // The 5000 bytes come in seven pieces of 700 and a last one of 100, so a short piece must not be
  // taken for the end.
  slow->Piece = 700;
  EXPECT_EQ(READTEXTFROMSTREAM(slow.get(), text, 0), R::NoMark);
  EXPECT_EQ(text, Bytes(5000, 'z'));
}

// The answer is the length of the mark when the data begins with it, otherwise 0. An empty mark
// therefore also gives 0 and cannot be told from a mismatch.
TEST(StreamHelpers, CheckPrefix) {
  const Bytes mark = {0xEF, 0xBB, 0xBF};
  EXPECT_EQ(CHECKPREFIX(Bytes{0xEF, 0xBB, 0xBF, 'a'}, mark), 3);
  EXPECT_EQ(CHECKPREFIX(Bytes{0xEF, 0xBB}, mark), 0);
  EXPECT_EQ(CHECKPREFIX(Bytes{0xEF, 0xBB, 0xBE}, mark), 0);
  EXPECT_EQ(CHECKPREFIX(Bytes{}, Bytes{}), 0);
}

TEST(StreamHelpers, DefaultFileHooksReportAndAnswerNil) {
  test::CaptureStdout out;
  EXPECT_FALSE(mvStream::DEFREADFILE(u"x"));
  EXPECT_FALSE(mvStream::DEFWRITEFILE(u"x", true));
  std::string text = out.Finish();
  // Searching backwards from position 0 can only match at the start, so the report must begin with
  // this text. The line number after it is left unchecked.
  EXPECT_EQ(text.rfind("Assertion: READFILE: no file stream unit is installed at mvStream.cpp line:", 0), 0u)
      << text;
  EXPECT_NE(text.find("Assertion: WRITEFILE: "), std::string::npos);
}

TEST(BitUtils, PowersCountsAndTables) {
  struct Case {
    uint32_t N, Power;
  };
  // Rounds up to the next power of two and leaves powers alone: 64 stays, 65 becomes 128. For
  // 0x80000001 the next power would be 2^32, which does not fit, so the answer is 0, the same as
  // for an input of 0.
  for (Case c : {Case{0, 0}, Case{1, 1}, Case{3, 4}, Case{64, 64}, Case{65, 128},
                 Case{0x80000000u, 0x80000000u}, Case{0x80000001u, 0}})
    EXPECT_EQ(MINPOWEROF2(c.N), c.Power) << c.N;
  EXPECT_EQ(_NONZERROCOUNT(0), 0);
  EXPECT_EQ(_NONZERROCOUNT(0xFFFFFFFFu), 32);
  EXPECT_EQ(_NONZERROCOUNT(0x80000101u), 3);
  EXPECT_EQ(FLIP8[0x01], 0x80);
  // 0x3A is 00111010, and read from the other end 01011100, which is 0x5C.
  EXPECT_EQ(FLIP8[0x3A], 0x5C);
  EXPECT_EQ(NZCNT8[0xB7], 6);
  // A zero byte has no set bit to stop at, so both zero counts give the full 8. Otherwise they
  // stop at the first set bit from their end: 0x10 is 00010000 with three zeros in front, 0x28 is
  // 00101000 with three behind.
  EXPECT_EQ(LEADZERROCOUNT8[0], 8);
  EXPECT_EQ(LEADZERROCOUNT8[0x10], 3);
  EXPECT_EQ(FINALZERROCOUNT8[0], 8);
  EXPECT_EQ(FINALZERROCOUNT8[0x28], 3);
}

}  // namespace
}  // namespace sp
