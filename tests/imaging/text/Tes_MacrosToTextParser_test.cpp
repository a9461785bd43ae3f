#include "imaging/text/Tes_MacrosToTextParser.h"

#include <gtest/gtest.h>

#include <map>

#include "CaptureStdout.h"

namespace sp {
namespace {

// The show's path rules as the presentation layer gives them: the text after the last
// backslash (a trailing one dropped first), and the folder up to the last backslash before the
// final character.
std::u16string FakeFileName(std::u16string_view path) {
  // Dropping the trailing backslash lets a folder path yield its own name: "C:\Shows\Trip\" gives
  // "Trip" and not an empty text.
  if (!path.empty() && path.back() == u'\\') path.remove_suffix(1);
  const size_t slash = path.rfind(u'\\');
  return std::u16string(slash == std::u16string_view::npos ? path : path.substr(slash + 1));
}

std::u16string FakeFolder(std::u16string_view path, bool withDelimiter) {
  if (path.empty()) return u"";
  // The final character is left out of the search, so a trailing backslash does not count as the
  // separator and "C:\Shows\Trip\" leads to "C:\Shows\".
  const size_t slash = path.substr(0, path.size() - 1).rfind(u'\\');
  if (slash == std::u16string_view::npos) return u"";
  return std::u16string(path.substr(0, withDelimiter ? slash + 1 : slash));
}

// The path functions are global hooks, so TearDown clears them to keep them from reaching later
// tests. Values is looked up by exact spelling, which means the parser has to ask for a macro in
// its standard spelling however the text wrote it.
class TextMacros : public testing::Test {
 protected:
  void SetUp() override {
    EXTRACTFN4PRESENTATION = FakeFileName;
    EXTRACTFILEPATH4PRESENTATION = FakeFolder;
    Parser.Reset(new TMTParser([this](TMTParser*, const std::u16string& macro,
                                      std::u16string& value) {
      Asked.push_back(macro);
      auto it = Values.find(macro);
      // The question mark makes a query that the test did not prepare for visible in the result.
      value = it == Values.end() ? u"?" : it->second;
    }));
  }
  void TearDown() override {
    EXTRACTFN4PRESENTATION = nullptr;
    EXTRACTFILEPATH4PRESENTATION = nullptr;
  }
  std::map<std::u16string, std::u16string> Values;
  std::vector<std::u16string> Asked;
  TRef<TMTParser> Parser;
};

TEST_F(TextMacros, EveryDirectMacroAsksTheCallbackForItself) {
  for (const std::u16string& macro : MTDIRECTMACROS) {
    // Cutting two characters from each end strips the macro's delimiters, which leaves a value
    // that is distinct for each macro and holds no macro itself.
    Values[macro] = u"[" + macro.substr(2, macro.size() - 4) + u"]";
    Asked.clear();
    EXPECT_EQ(Parser->PARSE(u"a " + macro + u" b " + macro), u"a " + Values[macro] + u" b " +
                                                                 Values[macro]);
    // Two occurrences mean two questions, so an answer is not reused within a text.
    EXPECT_EQ(Asked, (std::vector<std::u16string>{macro, macro}));
  }
}

// Only the last dot starts the extension, so "lake.at.dawn.jpg" keeps its inner dots. Date and
// time are both given the full stamp and take the part before or after the space.
TEST_F(TextMacros, DerivedMacros) {
  Values[u"<%MainImg.PathNameExt%>"] = u"C:\\Shows\\Trip\\lake.at.dawn.jpg";
  Values[u"<%MainImg.Exif.Date%>"] = u"2011:02:03 10:11:12";
  Values[u"<%MainImg.Exif.Time%>"] = u"2011:02:03 10:11:12";
  struct TCase {
    std::u16string Macro, Expected;
  } cases[] = {
      {u"<%MainImg.FileName%>", u"lake.at.dawn"},
      {u"<%MainImg.PathName%>", u"C:\\Shows\\Trip\\lake.at.dawn"},
      {u"<%MainImg.FileNameExt%>", u"lake.at.dawn.jpg"},
      {u"<%MainImg.FolderPath%>", u"C:\\Shows\\Trip\\"},
      {u"<%MainImg.FolderName%>", u"Trip"},
      {u"<%MainImg.Exif.Date%>", u"2011:02:03"},
      {u"<%MainImg.Exif.Time%>", u"10:11:12"},
  };
  for (const TCase& c : cases) EXPECT_EQ(Parser->PARSE(c.Macro), c.Expected);

  Values[u"<%MainImg.PathNameExt%>"] = u"noext";
  EXPECT_EQ(Parser->PARSE(u"<%MainImg.FileName%>|<%MainImg.PathName%>|<%MainImg.FolderName%>"),
            u"noext|noext|");
  // Without a space the date is the whole value and the time is empty; the slashes keep the
  // overall result from being empty.
  Values[u"<%MainImg.Exif.Date%>"] = u"2011:02:03";
  Values[u"<%MainImg.Exif.Time%>"] = u"2011:02:03";
  EXPECT_EQ(Parser->PARSE(u"<%MainImg.Exif.Date%>/<%MainImg.Exif.Time%>/"), u"2011:02:03//");
}

// Macro names match without regard to case, and unknown or unclosed macros stay as written. A
// result that is empty as a whole becomes one space, but an empty value within other text adds
// nothing.
TEST_F(TextMacros, CaseUnknownMacrosAndEmptyResults) {
  Values[u"<%SlideIndex%>"] = u"3";
  Values[u"<%SlidesCount%>"] = u"";
  EXPECT_EQ(Parser->PARSE(u"<%slideindex%> of <%SLIDESCOUNT%>"), u"3 of ");
  EXPECT_EQ(Parser->PARSE(u"<%Unknown%> <%SlideIndex"), u"<%Unknown%> <%SlideIndex");
  EXPECT_EQ(Parser->PARSE(u"<%SlidesCount%>"), u" ");
  EXPECT_EQ(Parser->PARSE(u""), u" ");
}

// Parsing has to go on behind the inserted value, since scanning it again would find the same
// macro without end. The date value is still cut at its space, which drops the "x".
TEST_F(TextMacros, AValueHoldingItsOwnMacroIsNotExpandedAgain) {
  Values[u"<%MainImg.Exif.Comment%>"] = u"see <%MainImg.Exif.Comment%>!";
  Values[u"<%MainImg.Exif.Date%>"] = u"<%MainImg.Exif.Date%> x";
  EXPECT_EQ(Parser->PARSE(u"<%MainImg.Exif.Comment%> and <%MainImg.Exif.Comment%>"),
            u"see <%MainImg.Exif.Comment%>! and see <%MainImg.Exif.Comment%>!");
  EXPECT_EQ(Parser->PARSE(u"<%MainImg.Exif.Date%>"), u"<%MainImg.Exif.Date%>");
}

TEST(TextMacrosWithoutCallback, ReportsAndLeavesMacrosEmpty) {
  auto parser = MakeRef<TMTParser>();
  // The capture has to begin before PARSE, which prints the assertion message.
  test::CaptureStdout out;
  EXPECT_EQ(parser->PARSE(u"n=<%SlideIndex%>"), u"n=");
  EXPECT_NE(out.Finish().find("Assertion: "), std::string::npos);
}

}  // namespace
}  // namespace sp
