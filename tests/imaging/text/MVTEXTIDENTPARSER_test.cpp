/*
 * Checks the text form of a vector text, which joins its settings and its lines into one
 * identifier, and the reading of it back. The long identifier is written from TTextParams and a
 * line list, read again, then shortened to font, style and lines. Further tests cover the quoted
 * line block that ends both forms and the marking that keeps upper and lower case apart. The lists
 * are local to each test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/text/MVTEXTIDENTPARSER.h"

namespace sp {
namespace {

TRef<TStringList> Lines(std::initializer_list<std::u16string> items) {
  TRef<TStringList> l(new TStringList);
  for (const auto& s : items) l->ADD(s);
  return l;
}

std::vector<std::u16string> Items(TStringList* l) {
  std::vector<std::u16string> v;
  for (int32_t i = 0; i < l->GETCOUNT(); ++i) v.push_back(l->GETSTRING(i));
  return v;
}

TEST(TextIdent, DefaultsGiveTheDocumentedFields) {
  TRef<TStringList> lines = Lines({std::u16string(DEF_TEXT)});
  EXPECT_EQ(TXTPARAMSTOSTRING(lines.get(), DEFTEXTPARAMS), u"Text: Arial:1:0:0::1:1:0:\"Text\"");
  TTextParams p;
  p.FontName = u"Times New Roman";
  p.Style = fsBold | fsUnderline;
  p.Alignment = 2;
  p.LineSpacing = 50;
  p.Scale = 0.5;
  p.Factor = 1.25;
  p.OffsetX = -3;
  p.OffsetY = 1.0000001f;
  TRef<TStringList> two = Lines({u"a:b", u"c"});
  const std::u16string id = TXTPARAMSTOSTRING(two.get(), p);
  EXPECT_EQ(id, u"Text: Times New Roman:0.5:-3:1:Bold,Underline:2:1.25:50:\"a:b\r\nc\"");

  TTextParams back = DEFTEXTPARAMS;
  TRef<TStringList> read(new TStringList);
  STRINGTOTEXTPARAMS(id, read.get(), back);
  EXPECT_EQ(back.FontName, p.FontName);
  EXPECT_EQ(back.Style, p.Style);
  EXPECT_EQ(back.Alignment, 2);
  EXPECT_EQ(back.LineSpacing, 50);
  EXPECT_EQ(back.Scale, 0.5);
  EXPECT_EQ(back.Factor, 1.25);
  EXPECT_EQ(back.OffsetX, -3);
  EXPECT_EQ(Items(read.get()), (std::vector<std::u16string>{u"a:b", u"c"}));

  EXPECT_EQ(LONGIDENTTOSHORTIDENT(id), u"VectTxt2: Times New Roman:Bold,Underline:\"a:b\r\nc\"");
  TFontParams font;
  // The size is set beforehand to show that reading a short identifier, which carries none, leaves
  // it at 12.
  font.Size = 12;
  TRef<TStringList> shortLines(new TStringList);
  SHORTIDENTTOTEXTPARAMS(LONGIDENTTOSHORTIDENT(id), shortLines.get(), font);
  EXPECT_EQ(font.Name, u"Times New Roman");
  EXPECT_EQ(font.Style, fsBold | fsUnderline);
  EXPECT_EQ(font.Size, 12);
  EXPECT_EQ(Items(shortLines.get()), Items(read.get()));
}

// Each field falls back on its own, so "big" leaves the scale at 1 while the later fields are
// still read. Style names match by exact case: of "bold,StrikeOut,Wide" only StrikeOut is taken.
// An identifier that ends early adds no lines.
TEST(TextIdent, FieldsThatDoNotReadKeepTheirDefaults) {
  struct Case {
    const char16_t* Id;
    double Scale;
    uint8_t Alignment;
    int32_t Spacing;
    TFontStyleSet Style;
    size_t Lines;
  } cases[] = {
      {u"Text: Arial:big:0:0:Bold:2:1:10:\"x\"", 1.0, 2, 10, fsBold, 1},
      {u"Text: Arial:2:0:0:bold,StrikeOut,Wide:x:1:y:\"x\"", 2.0, 1, 0, fsStrikeOut, 1},
      {u"Text: Arial:3", 3.0, 1, 0, 0, 0},
      {u"Text: Arial:3:", 3.0, 1, 0, 0, 0},
      {u"Text:", 1.0, 1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    TTextParams p = DEFTEXTPARAMS;
    TRef<TStringList> lines(new TStringList);
    STRINGTOTEXTPARAMS(c.Id, lines.get(), p);
    EXPECT_EQ(p.Scale, c.Scale);
    EXPECT_EQ(p.Alignment, c.Alignment);
    EXPECT_EQ(p.LineSpacing, c.Spacing);
    EXPECT_EQ(p.Style, c.Style);
    EXPECT_EQ(size_t(lines->GETCOUNT()), c.Lines);
  }
}

// CR LF counts as one break, and a lone CR or LF also breaks. An empty quoted block is one empty
// line, a break before the closing quote adds an empty last line, and a single quote mark by
// itself stays as text.
TEST(TextIdent, LineBlocks) {
  struct Case {
    const char16_t* Text;
    std::vector<std::u16string> Lines;
  } cases[] = {
      {u"\"a\r\nb\nc\rd\"", {u"a", u"b", u"c", u"d"}},
      {u"\"\"", {u""}},
      {u"\"", {u"\""}},
      {u"abc\"", {u"abc"}},
      {u"\"a\r\n\"", {u"a", u""}},
  };
  for (const Case& c : cases) {
    TRef<TStringList> lines(new TStringList);
    STR2STRINGS(c.Text, lines.get());
    EXPECT_EQ(Items(lines.get()), c.Lines);
  }
}

// A run of capitals is wrapped in angle brackets, and a bracket in the text is doubled so that it
// can be told from a mark. "AB>" thus becomes "<AB>" followed by ">>", and unmarking must restore
// the line exactly.
TEST(TextIdent, UpperCaseMarking) {
  struct Case {
    const char16_t* Line;
    const char16_t* Marked;
  } cases[] = {
      {u"AbC", u"<A>b<C>"},
      {u"<", u"<<"},
      {u">", u">>"},
      {u"AB>", u"<AB>>>"},
      {u"A<b", u"<A><<b"},
      {u"ÄÖx", u"<ÄÖ>x"},
      {u"abc 12", u"abc 12"},
      {u"", u""},
  };
  for (const Case& c : cases) {
    TRef<TStringList> lines(new TStringList);
    lines->ADD(c.Line);
    TRef<TStringList> marked(MARKUPPERCASE(lines.get()));
    EXPECT_EQ(marked->GETSTRING(0), c.Marked);
    EXPECT_EQ(UNMARKUPPERCASE(c.Marked), c.Line);
  }
  // A bracket at the very end has no partner to form a pair with and is kept.
  EXPECT_EQ(UNMARKUPPERCASE(u"a<"), u"a<");
  // Identifiers that differ only in case differ even when compared without case.
  TRef<TStringList> upper = Lines({u"Hello"}), lower = Lines({u"hello"});
  TRef<TStringList> mu(MARKUPPERCASE(upper.get())), ml(MARKUPPERCASE(lower.get()));
  EXPECT_NE(STRINGS2STR(mu.get()), STRINGS2STR(ml.get()));
  EXPECT_EQ(STRINGS2STR(mu.get()), u"\"<H>ello\"");
}

}  // namespace
}  // namespace sp
