/*
 * Checks the path functions that work on text alone, so the paths in it need not exist. The first
 * test runs a table of calls and compares each result as text; the second walks through a string
 * to find names between percent signs. Positions in these functions count from 1, and a search
 * that fails ends one past the last character.
 */
#include "base/files/WPFILEUTILS.h"

#include <gtest/gtest.h>

#include <functional>

namespace sp {
namespace {

// Extension positions follow the last dot after the last slash. In "x.tar.gz" that dot is
// character 6; "a.b/c" has none in its file name, so the answer is its length plus one, also 6.
// The rows print a position as a single digit, which works up to 9.
TEST(Paths, TextRules) {
  struct Case {
    const char* Call;
    // Held back as a function so that calls with different parameters fit one table and run in the
    // loop below.
    std::function<std::u16string()> Run;
    std::u16string Expected;
  };
  // Turns a truth value into text, so that such calls share the Expected column.
  auto yes = [](bool b) { return std::u16string(b ? u"yes" : u"no"); };
  // In RESTOREABSOLUTEPATH each leading "../" takes one folder off the base: "/a/b/c/" with
  // "../../x" loses c and b and gives "/a/x". Steps beyond the root use up the base, so "/a" with
  // three of them leaves just "x". A ".." further inside the path is kept as it is, and an
  // absolute second path replaces the base. EXTRACTRELATIVEPATH goes the other way: it compares
  // folders without regard to case but keeps the file's own spelling, as in Pic.JPG.
  const Case cases[] = {
      {"SMARTCONCATPATH a/ /b", [] { return SMARTCONCATPATH(u"a/", u"/b"); }, u"a/b"},
      {"SMARTCONCATPATH a b", [] { return SMARTCONCATPATH(u"a", u"b"); }, u"a/b"},
      {"SMARTCONCATPATH a/ b", [] { return SMARTCONCATPATH(u"a/", u"b"); }, u"a/b"},
      {"SMARTCONCATPATH - /b", [] { return SMARTCONCATPATH(u"", u"/b"); }, u"/b"},
      {"SMARTCONCATPATH a -", [] { return SMARTCONCATPATH(u"a", u""); }, u"a/"},
      {"RESTOREABSOLUTEPATH /a/b/c ../x", [] { return RESTOREABSOLUTEPATH(u"/a/b/c", u"../x"); }, u"/a/b/x"},
      {"RESTOREABSOLUTEPATH /a/b/c/ ../../x", [] { return RESTOREABSOLUTEPATH(u"/a/b/c/", u"../../x"); }, u"/a/x"},
      {"RESTOREABSOLUTEPATH /a/b ../", [] { return RESTOREABSOLUTEPATH(u"/a/b", u"../"); }, u"/a"},
      {"RESTOREABSOLUTEPATH /a x", [] { return RESTOREABSOLUTEPATH(u"/a", u"x"); }, u"/a/x"},
      {"RESTOREABSOLUTEPATH /a/b /abs", [] { return RESTOREABSOLUTEPATH(u"/a/b", u"/abs"); }, u"/abs"},
      {"RESTOREABSOLUTEPATH /a ../../../x", [] { return RESTOREABSOLUTEPATH(u"/a", u"../../../x"); }, u"x"},
      {"RESTOREABSOLUTEPATH /a/b ..//x", [] { return RESTOREABSOLUTEPATH(u"/a/b", u"..//x"); }, u"/a/x"},
      {"RESTOREABSOLUTEPATH /a/ -", [] { return RESTOREABSOLUTEPATH(u"/a/", u""); }, u"/a"},
      {"RESTOREABSOLUTEPATH ./ and .. mean nothing", [] { return RESTOREABSOLUTEPATH(u"/a", u"./x/../y"); }, u"/a/./x/../y"},
      {"RESTOREABSOLUTEPATH - x", [] { return RESTOREABSOLUTEPATH(u"", u"x"); }, u"x"},
      {"EXTRACTFILEPATH /a/b/ without", [] { return EXTRACTFILEPATH(u"/a/b/", false); }, u"/a"},
      {"EXTRACTFILEPATH /x without", [] { return EXTRACTFILEPATH(u"/x", false); }, u""},
      {"EXTRACTFILEPATH /x with", [] { return EXTRACTFILEPATH(u"/x", true); }, u"/"},
      {"EXTRACTFILEPATH x", [] { return EXTRACTFILEPATH(u"x", true); }, u""},
      {"EXTRACTFILENAME /a/b/", [] { return EXTRACTFILENAME(u"/a/b/"); }, u"b"},
      {"EXTRACTFILENAME /", [] { return EXTRACTFILENAME(u"/"); }, u""},
      {"EXTRACTFILENAME a\\b", [] { return EXTRACTFILENAME(u"/x/a\\b"); }, u"a\\b"},
      {"EXTRACTFILEEXT a.b/c", [] { return EXTRACTFILEEXT(u"a.b/c"); }, u""},
      {"EXTRACTFILEEXT x.", [] { return EXTRACTFILEEXT(u"x."); }, u""},
      {"EXTRACTFILEEXT x.tar.gz", [] { return EXTRACTFILEEXT(u"x.tar.gz"); }, u".gz"},
      {"GETFILEEXTPOS x.tar.gz", [] { return std::u16string(1, u'0' + GETFILEEXTPOS(u"x.tar.gz")); }, u"6"},
      {"GETFILEEXTPOS a.b/c", [] { return std::u16string(1, u'0' + GETFILEEXTPOS(u"a.b/c")); }, u"6"},
      {"CHANGEFILEEXT a.jpg png", [] { return CHANGEFILEEXT(u"a.jpg", u"png"); }, u"a.png"},
      {"CHANGEFILEEXT a.jpg .png", [] { return CHANGEFILEEXT(u"a.jpg", u".png"); }, u"a.png"},
      {"CHANGEFILEEXT a.jpg -", [] { return CHANGEFILEEXT(u"a.jpg", u""); }, u"a"},
      {"CHANGEFILEEXT d.x/a png", [] { return CHANGEFILEEXT(u"d.x/a", u"png"); }, u"d.x/a.png"},
      {"EXTRACTRELATIVEPATH /a/b /a/c/x", [] { return EXTRACTRELATIVEPATH(u"/a/b", u"/a/c/x"); }, u"../c/x"},
      {"EXTRACTRELATIVEPATH case", [] { return EXTRACTRELATIVEPATH(u"/Show/Media/", u"/show/media/Pic.JPG"); }, u"Pic.JPG"},
      {"EXTRACTRELATIVEPATH itself", [] { return EXTRACTRELATIVEPATH(u"/a/b", u"/a/b"); }, u""},
      {"EXTRACTRELATIVEPATH deeper base", [] { return EXTRACTRELATIVEPATH(u"/a/b/c/", u"/a/x"); }, u"../../x"},
      {"ADDPATHDELIMITER -", [] { return ADDPATHDELIMITER(u""); }, u"/"},
      {"ADDPATHDELIMITER a/", [] { return ADDPATHDELIMITER(u"a/"); }, u"a/"},
      {"ADDPATHDELIMITER a", [] { return ADDPATHDELIMITER(u"a"); }, u"a/"},
      {"REMOVEPATHDELIMITER a//", [] { return REMOVEPATHDELIMITER(u"a//"); }, u"a/"},
      {"EXTRACTFILEDRIVE /a", [] { return EXTRACTFILEDRIVE(u"/a"); }, u"/"},
      {"EXTRACTFILEDRIVE a", [] { return EXTRACTFILEDRIVE(u"a"); }, u""},
      {"ISFULLUNIXPATH -", [&] { return yes(ISFULLUNIXPATH(u"")); }, u"no"},
      {"ISDELIMITER past the end", [&] { return yes(ISDELIMITER(u'/', u"a/", 3)); }, u"no"},
      {"ISDELIMITER 2", [&] { return yes(ISDELIMITER(u'/', u"a/", 2)); }, u"yes"},
  };
  // Call is printed on a mismatch, since the table row cannot be told from the lambda.
  for (const Case& c : cases) EXPECT_EQ(c.Run(), c.Expected) << c.Call;
}

TEST(Paths, FindsPercentTokens) {
  struct Step {
    int32_t From;
    bool Found;
    std::u16string Token;
    int32_t Next;
  };
  // The tokens fill characters 2 to 4 and 6 to 8. A search from 1 therefore ends at 5, just behind
  // %A%, and one from 5 ends at 9, where nothing is left to find. A start below 1, such as -4,
  // acts like 1.
  const std::u16string text = u"x%A%y%B%";
  for (Step s : {Step{1, true, u"%A%", 5}, Step{5, true, u"%B%", 9}, Step{9, false, u"", 9},
                 Step{-4, true, u"%A%", 5}}) {
    // Goes in as the start and comes back as the place to search on from, so each step needs its
    // own copy.
    int32_t pos = s.From;
    std::u16string token;
    EXPECT_EQ(FINDENVVARIABLE(text, pos, token, false), s.Found) << s.From;
    EXPECT_EQ(token, s.Token) << s.From;
    EXPECT_EQ(pos, s.Next) << s.From;
  }
  int32_t pos = 1;
  std::u16string token;
  // True asks for the token in lower case, ready to be compared with a fixed name.
  EXPECT_TRUE(FINDENVVARIABLE(u"%AppData%/x", pos, token, true));
  EXPECT_EQ(token, u"%appdata%");
  // The successful search has moved the position behind the token.
  pos = 1;
  EXPECT_FALSE(FINDENVVARIABLE(u"ab%", pos, token, false));  // an opening '%' at the end is none
  // The text has three characters, so 4 is one past its end.
  EXPECT_EQ(pos, 4);
}

}  // namespace
}  // namespace sp
