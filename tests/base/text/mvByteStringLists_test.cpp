/*
 * These tests cover cutting byte text into pieces without copying: lines, separated fields, and
 * name-value pairs read by a parser. Lines are walked with a start and a length that the caller
 * hands back for the next step. A comma list records where its separators are and works out fields
 * from them, while the parser puts each value into a numbered slot of a byte string list. Several
 * tests check that a piece still points at the bytes of the source text.
 */
#include "base/text/mvByteStringLists.h"

#include <gtest/gtest.h>

#include "ByteStringFixture.h"
#include "CaptureStdout.h"

namespace sp {
namespace {

using test::Bs;
using test::Text;

// Walks the text as a caller would: FIRSTLINE sets the first range, and NEXTLINE needs that range
// unchanged to find the break behind it. The loop ends with start at the text's end and a length
// of 0, which is checked for each text passed in.
std::vector<std::string> Lines(const TByteString& text) {
  std::vector<std::string> lines;
  int32_t start = 0, len = 0;
  for (bool more = FIRSTLINE(text, start, len); more; more = NEXTLINE(text, start, len))
    lines.push_back(Text(text.SHARE(start, len)));
  EXPECT_EQ(start, text.GETLEN());
  EXPECT_EQ(len, 0);
  return lines;
}

TEST(Lines, BreaksAtOneOrTwoDifferentBreakBytes) {
  using V = std::vector<std::string>;
  // "\r\n" differs in its two bytes and is one break, while "\n\n" repeats a byte and is two,
  // leaving an empty line between.
  EXPECT_EQ(Lines(Bs("a\r\nb\n\nc")), (V{"a", "b", "", "c"}));
  EXPECT_EQ(Lines(Bs("a\n\rb\r\r")), (V{"a", "b", ""}));
  // A break at the very end closes the last line and does not open an empty one.
  EXPECT_EQ(Lines(Bs("one\r\n")), (V{"one"}));
  EXPECT_EQ(Lines(Bs("\n")), (V{""}));
  EXPECT_EQ(Lines(EMPTYSTR), V{});
}

TEST(Lines, ReportsALengthThatStopsShortOfTheBreak) {
  const TByteString text = Bs("abc\nd");
  // A length of 1 puts the end of the line at "b", which is no break byte. NEXTLINE then prints an
  // assertion, returns false and sets the range to the rest of that line, "bc", at start 1 with
  // length 2.
  int32_t start = 0, len = 1;
  test::CaptureStdout out;
  EXPECT_FALSE(NEXTLINE(text, start, len));
  EXPECT_EQ(out.Finish().rfind("Assertion:  at mvByteStringLists.cpp line:", 0), 0u);
  EXPECT_EQ(start, 1);
  EXPECT_EQ(len, 2);
  // Start 5 is the length of the text, so there is no line left to read.
  EXPECT_FALSE(FIRSTLINE(text, 5, len));
  EXPECT_FALSE(FIRSTLINE(text, -1, len));
}

TEST(CommaList, FieldsBetweenSeparators) {
  const TCommaList list = COMMALIST(Bs("a,,b"), ',');
  EXPECT_EQ(list.GETCOUNT(), 3);
  int32_t start, len;
  // False here means an empty field as well as a missing one. The position is still set: the
  // separators are at 1 and 2, so field 1 starts at 2 with length 0.
  EXPECT_FALSE(list.GETITEMPOS(1, start, len));
  EXPECT_EQ(start, 2);
  EXPECT_EQ(len, 0);
  EXPECT_EQ(list.GETITEM(0), u"a");
  EXPECT_EQ(list.GETITEM(1), u"");
  EXPECT_EQ(list.GETITEM(2), u"b");
  EXPECT_EQ(list.GETDIV(1), 2);
  // Three fields have two separators, so there is no separator 2 and the answer is -1.
  EXPECT_EQ(list.GETDIV(2), -1);
  // Past the last field the start is the text's end, 4; before the first it is 0.
  EXPECT_FALSE(list.GETITEMPOS(3, start, len));
  EXPECT_EQ(start, 4);
  EXPECT_FALSE(list.GETITEMPOS(-1, start, len));
  EXPECT_EQ(start, 0);
  EXPECT_EQ(COMMALIST(EMPTYSTR, ',').GETCOUNT(), 0);
  EXPECT_EQ(COMMALIST(Bs("x"), ',').GETCOUNT(), 1);
}

// A negative Count marks the packed form. It holds at most five separators, and none beyond
// position 62; one that breaks either limit moves the whole list to the counted form. Both forms
// must answer GETDIV alike.
TEST(CommaList, SwitchesFromPackedToCountedPositions) {
  struct Case {
    std::string Text;
    bool Packed;
  };
  const Case cases[] = {
      {"a,b,c,d,e,f", true},                       // five separators
      {"a,b,c,d,e,f,g", false},                    // six
      {std::string(62, 'x').append(",y"), true},         // position 62
      {std::string(63, 'x').append(",y"), false},        // position 63
      {"a," + std::string(70, 'x') + ",b,c", false},
      {std::string(200, ','), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    const TCommaList list = COMMALIST(Bs(c.Text), ',');
    EXPECT_EQ(list.Count < 0, c.Packed);
    std::vector<int32_t> expected;
    // The expected positions come from a plain scan, independent of how the list stores them.
    for (size_t i = 0; i < c.Text.size(); ++i)
      if (c.Text[i] == ',') expected.push_back(static_cast<int32_t>(i));
    ASSERT_EQ(list.GETCOUNT(), static_cast<int32_t>(expected.size()) + 1);
    for (size_t k = 0; k < expected.size(); ++k) EXPECT_EQ(list.GETDIV(static_cast<int32_t>(k)), expected[k]);
  }
}

TEST(CommaList, NumbersAndSharedFields) {
  const TCommaList list = STRINGTOCOMMALIST(u"12;x;;2.5;\u00E9t\u00E9", ';');
  EXPECT_EQ(list.TOINT(0, -1), 12);
  // The default covers text that is no number, an empty field and an index past the end alike, so
  // a caller cannot tell these apart.
  EXPECT_EQ(list.TOINT(1, -1), -1);
  EXPECT_EQ(list.TOINT(2, -1), -1);
  EXPECT_EQ(list.TOINT(9, -1), -1);
  EXPECT_DOUBLE_EQ(list.TOFLOAT(3, -1), 2.5);
  EXPECT_DOUBLE_EQ(list.TOFLOAT(2, -1), -1);
  EXPECT_EQ(list.GETITEM(4), u"\u00E9t\u00E9");
  const TByteString field = list.GETBYTESTRING(3);
  EXPECT_EQ(Text(field), "2.5");
  // The field is a range on the list's own bytes, not a copy.
  EXPECT_EQ(field.SharedBytes(), list.Text.SharedBytes());
  EXPECT_TRUE(list.GETBYTESTRING(2).ISEMPTY());
}

TEST(ByteStringList, GrowsFromSixteen) {
  TByteStringList list;
  EXPECT_EQ(list.GETCOUNT(), 0);
  EXPECT_EQ(list.ADD(Bs("a")), 0);
  EXPECT_EQ(list.Items.size(), 16u);
  // Index 0 is taken, so these sixteen calls fill slots 1 to 16. The last one no longer fits in
  // sixteen and doubles the array to 32.
  for (int i = 1; i < 17; ++i) EXPECT_EQ(list.ALLOCITEM(), i);
  EXPECT_EQ(list.Items.size(), 32u);
  EXPECT_EQ(list.GETCOUNT(), 17);
  EXPECT_EQ(Text(list[0]), "a");
  EXPECT_TRUE(list[16].ISEMPTY());
}

class PListParser : public testing::Test {
protected:
  void SetUp() override {
    Parser.ADDFIELD(u"x", 0);
    Parser.ADDFIELD(u"y", 1);
  }
  TPListParser Parser;
  // Reused for every case in a test, so PARSE has to clear out values left by the case before.
  TByteStringList Values;
};

// A result of zero or more counts the fields read, repeats included. A negative one is minus the
// one-based position of the name that failed: in "y: 2; x: 1" the "x" is the seventh byte, hence
// -7. Values read before the failure stay in their slots.
TEST_F(PListParser, ReadsFieldsInTheirOrder) {
  struct Case {
    std::string Text;
    int32_t Result;
    std::string X, Y;
  };
  const Case cases[] = {
      {"x: 1; y: 2", 2, "1", "2"},
      {"y: 2; x: 1", -7, "", "2"},   // the cursor has passed x
      {" X : a b ;Y:c;", 2, "a b", "c"},
      {"x: ; y: 2", 2, "", "2"},
      {"x: 1; x: 3", 2, "3", ""},    // a field may repeat
      {"y: 2", 1, "", "2"},
      {"x 1", -1, "", ""},           // no colon
      {"z: 1", -1, "", ""},          // no such field
      {"x: 1; y: 2; ", 2, "1", "2"},
      {"", 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(Parser.PARSE(Values, Bs(c.Text), ':', ';'), c.Result);
    ASSERT_EQ(Values.GETCOUNT(), 2);
    EXPECT_EQ(Text(Values[0]), c.X);
    EXPECT_EQ(Text(Values[1]), c.Y);
  }
}

TEST_F(PListParser, ValuesShareTheText) {
  const TByteString text = Bs("x: abc");
  ASSERT_EQ(Parser.PARSE(Values, text, ':', ';'), 1);
  EXPECT_EQ(Values[0].SharedBytes(), text.SharedBytes());
}

TEST(PListParserSlots, FieldsMayNameTheirSlots) {
  TPListParser parser;
  parser.ADDFIELD(u"a", 0);
  // Slot 3 after slot 0 leaves a gap. PARSE still sizes the list to the highest slot plus one, so
  // four values come back, with those in the gap empty.
  parser.ADDFIELD(u"\u00C9t\u00E9", 3);
  {
    test::CaptureStdout out;
    parser.ADDFIELD(u"c", 3);  // slots must increase
    EXPECT_NE(out.Finish().find("mvByteStringLists.cpp"), std::string::npos);
  }
  EXPECT_EQ(parser.Names.GETCOUNT(), 2);
  EXPECT_EQ(parser.Index, (std::vector<int32_t>{0, 3}));
  TByteStringList values;
  // The bytes spell the name in the opposite case to the one registered, so the match has to fold
  // letters outside ASCII too.
  EXPECT_EQ(parser.PARSE(values, Bs("\xC3\xA9T\xC3\x89: v"), ':', ';'), 1);
  ASSERT_EQ(values.GETCOUNT(), 4);
  EXPECT_EQ(Text(values[3]), "v");
  EXPECT_TRUE(values[1].ISEMPTY());
}

}  // namespace
}  // namespace sp
