/*
 * Checks how program arguments are sorted into switches, each with the words that follow it, and
 * the text helpers behind that. The CommandLine tests refill the store of the whole process
 * through INITCOMMANDS and read it back with COMMANDS, so the fixture has to restore it
 * afterwards. The CommandLineText tests leave that store alone: they parse into a storage of their
 * own or call a helper directly.
 */
#include "base/core/wpCommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sp {
namespace {

// The words filed under a switch, joined with "|"; "<absent>" when the switch is not there.
std::u16string Values(std::u16string_view name) {
  TCommand* command = COMMANDS()->FINDCOMMAND(name);
  // Keeps a missing switch apart from one that is there without words, which gives an empty text.
  if (!command) return u"<absent>";
  std::u16string joined;
  for (int32_t i = 0; i < command->GETCOUNT(); ++i)
    joined += (i ? u"|" : u"") + command->GETCOMMAND(i)->Text;
  return joined;
}

class CommandLine : public testing::Test {
protected:
  // The process's own arguments come back for the tests that follow.
  void TearDown() override { wpCommandLine::InitUnit(); }
};

TEST_F(CommandLine, FilesWordsUnderTheMostRecentSwitch) {
  struct Case {
    std::vector<std::string> Arguments;
    std::vector<std::pair<std::u16string, std::u16string>> Expected;
  };
  // Words before the first switch, the program path among them, are filed under the empty name,
  // and a lone "-" leads back to it: in "p -x 1 - 2" the 2 joins p. Switch names are found in
  // lower case, and a repeated switch adds to its earlier words, so "-time 1 -TIME 2" gives 1|2.
  const Case cases[] = {
      {{"/A B/p", "-Log", "-time", "12", "x"},
       {{u"", u"/A B/p"}, {u"log", u""}, {u"time", u"12|x"}}},
      {{"p", "-filelog"}, {{u"", u"p"}, {u"filelog", u""}, {u"log", u"<absent>"}}},
      {{"p", "-time", "1", "-TIME", "2"}, {{u"time", u"1|2"}}},
      {{"p", "a\"b"}, {{u"", u"p|ab"}}},
      {{"p", "-x", "1", "-", "2"}, {{u"", u"p|2"}, {u"x", u"1"}}},
      // A quotation mark inside one argument cannot swallow the arguments after it.
      {{"p", "say\"hi", "-log", "-n", "3"}, {{u"", u"p|sayhi"}, {u"log", u""}, {u"n", u"3"}}},
      {{"p", "-ÄRGER"}, {{u"ärger", u""}}},
  };
  for (const Case& c : cases) {
    // Each call starts the store afresh: the first case files "log", and the second expects it to
    // be absent.
    INITCOMMANDS(c.Arguments);
    for (const auto& [name, values] : c.Expected)
      EXPECT_EQ(Values(name), values) << c.Arguments[1];
  }
}

TEST_F(CommandLine, KeepsTheProgramPathAndTheRebuiltLine) {
  INITCOMMANDS({"/opt/my player/run", "-log", "two words"});
  EXPECT_EQ(PROGRAMFILE(), u"/opt/my player/run");
  // Only words with a blank get quotation marks back; -log stays bare.
  EXPECT_EQ(COMMANDLINE(), u"\"/opt/my player/run\" -log \"two words\"");
  EXPECT_EQ(PARAMS(), (TWordList{u"/opt/my player/run", u"-log", u"two words"}));
}

TEST(CommandLineText, QuotesInAShowFilesTextSpanBlanks) {
  auto storage = MakeRef<TCommandsStorage>();
  TWordList words;
  // Blanks and tabs divide words unless they stand inside quotation marks, and the marks
  // themselves vanish, so a"b c"d becomes the single word "ab cd".
  PARSECOMMANDLINE(u"-font \"Times New\" x a\"b c\"d \t-Z", words, *storage);
  EXPECT_EQ(words, (TWordList{u"-font", u"Times New", u"x", u"ab cd", u"-Z"}));
  TCommand* font = storage->FINDCOMMAND(u"font");
  ASSERT_NE(font, nullptr);
  // Times New, x and "ab cd" all precede the next switch, -Z.
  EXPECT_EQ(font->GETCOUNT(), 3);
  EXPECT_NE(storage->FINDCOMMAND(u"z"), nullptr);
}

TEST(CommandLineText, RemoveQuotCopy) {
  struct Case {
    std::u16string Text;
    int32_t Start, Count;
    std::u16string Expected;
  };
  // Start counts from 1 and Count includes the quotation marks: four characters from the third of
  // xx"ab"yy are "ab" with its marks, which leaves ab. A Count beyond the end, such as 99, stops
  // at the end of the text.
  const Case cases[] = {
      {u"\"abc\"", 1, 5, u"abc"},  {u"a\"b\"c", 1, 5, u"abc"}, {u"xx\"ab\"yy", 3, 4, u"ab"},
      {u"\"", 1, 1, u""},          {u"abc", 2, 1, u"b"},       {u"abc", 2, 99, u"bc"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(REMOVEQUOTCOPY(c.Text, c.Start, c.Count), c.Expected);
}

TEST(CommandLineText, ReadIntegerFallsBackOnAnythingButAWholeNumber) {
  struct Case {
    std::u16string Text;
    int32_t Expected;
  };
  const Case cases[] = {{u"12", 12},         {u"1x", 7},  {u"", 7},         {u"-5", -5},
                        {u"+5", 5},           {u"$1F", 31}, {u"2147483647", 2147483647},
                        {u"-2147483648", INT32_MIN}, {u"2147483648", 7}, {u" 1", 7}};
  // 7 is the fallback, so an expected 7 means the text was refused, as with 2147483648, one above
  // the largest value.
  for (const Case& c : cases) EXPECT_EQ(TCommandItem(c.Text).READINTEGER(7), c.Expected);
}

}  // namespace
}  // namespace sp
