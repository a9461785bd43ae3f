/*
 * Checks where the application-data folder lies, how its tokens are replaced in paths, and the
 * byte helpers for upper-case comparison. The fixture points XDG_CONFIG_HOME at a temporary folder
 * before each test and puts the old value back afterwards, so expected paths can be built from
 * Config. The byte tests need no such setting.
 */
#include "base/files/WPSYSTEMFOLDERS.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "TempFolder.h"
#include "base/files/WPFILEUTILS.h"
#include "base/text/PathCase.h"

namespace sp {
namespace {

// The application-data folder lives in a private folder for the test.
class AppDataTest : public testing::Test {
protected:
  AppDataTest() {
    // The value is copied before setenv below, which may overwrite the text getenv points to. The
    // comma keeps both assignments under the if.
    if (const char* saved = std::getenv("XDG_CONFIG_HOME")) Saved = saved, HadSaved = true;
    setenv("XDG_CONFIG_HOME", (Temp.Path() + "/config").c_str(), 1);
  }
  ~AppDataTest() override {
    if (HadSaved)
      setenv("XDG_CONFIG_HOME", Saved.c_str(), 1);
    else
      unsetenv("XDG_CONFIG_HOME");
  }
  std::u16string Config() const { return PathCase::FROMUTF8(Temp.Path() + "/config"); }

  test::TempFolder Temp;
  std::string Saved;
  // Tells a variable that was unset from one that was set but empty; the destructor has to restore
  // each in its own way.
  bool HadSaved = false;
};

TEST_F(AppDataTest, IsTheUsersConfigurationFolderMadeWhenMissing) {
  EXPECT_EQ(GETAPPDATAFOLDER(false, false), Config());
  // The test itself never makes this folder, so the call above must have done so.
  EXPECT_TRUE(FOLDEREXISTS(Config()));
  // The second argument asks for a closing slash.
  EXPECT_EQ(GETAPPDATAFOLDEREX(1, true), Config() + u"/");
  EXPECT_EQ(GETAPPDATAFOLDEREX(2, true), GETAPPDATAFOLDER(true, true));
}

TEST_F(AppDataTest, ReplacesTheTwoTokens) {
  const std::u16string folder = Config() + u"/";
  struct Case {
    std::u16string Path;
    bool FirstOnly;
    std::u16string Expected;
    bool Replaced;
  };
  // A slash behind the token is absorbed, so "%appdata%/Styles" and "%APPDATA%Styles" give the
  // same path. With FirstOnly just the first token is looked at: an unknown %HOME% in front then
  // leaves a later %APPDATA% alone. In the last row the long token uses up the percent sign before
  // APPDATA, so no second token can start there.
  const Case cases[] = {
      {u"%appdata%/Styles", true, folder + u"Styles", true},
      {u"%APPDATA%Styles", true, folder + u"Styles", true},
      {u"%LocalAppData%/x", true, folder + u"x", true},
      {u"x/%APPDATA%", true, u"x/" + folder, true},
      {u"%APPDATA%/a/%APPDATA%/b", false, folder + u"a/" + folder + u"b", true},
      {u"%APPDATA%/a/%APPDATA%/b", true, folder + u"a/%APPDATA%/b", true},
      {u"%HOME%/a/%APPDATA%/b", true, u"%HOME%/a/%APPDATA%/b", false},
      {u"%HOME%/a/%APPDATA%/b", false, u"%HOME%/a/" + folder + u"b", true},
      {u"%HOME%/x", false, u"%HOME%/x", false},
      {u"%APPDATA", false, u"%APPDATA", false},
      {u"%APPDÄTA%/x", false, u"%APPDÄTA%/x", false},
      {u"%" + std::u16string(40, u'A') + u"%APPDATA%", false, u"%" + std::u16string(40, u'A') + u"%APPDATA%", false},
  };
  for (const Case& c : cases) {
    // The function rewrites its argument, so it works on a copy of the table entry.
    std::u16string path = c.Path;
    EXPECT_EQ(REPLACEENVVARIABLES(path, c.FirstOnly), c.Replaced) << PathCase::TOUTF8(c.Path);
    EXPECT_EQ(path, c.Expected) << PathCase::TOUTF8(c.Path);
  }
}

TEST(AnsiBytes, UpperCasesAsciiAndReplacesTheRest) {
  std::vector<uint8_t> bytes;
  // Five characters from the second on: a, % and b become A, % and B, the two that are not ASCII
  // become question marks, and z is left out.
  EXPECT_EQ(WIDESTRINGTOANSIBYTESUPPERCASE(bytes, u"xa%bé€z", 2, 5, '?'), 5);
  EXPECT_EQ(bytes, (std::vector<uint8_t>{'A', '%', 'B', '?', '?'}));
  // Only one character remains from position 2, so the result is 1, not the 10 asked for.
  EXPECT_EQ(WIDESTRINGTOANSIBYTESUPPERCASE(bytes, u"ab", 2, 10, '?'), 1);
  EXPECT_EQ(WIDESTRINGTOANSIBYTESUPPERCASE(bytes, u"ab", 5, 1, '?'), 0);
  EXPECT_TRUE(CMPSB("AB", {'A', 'B'}, 2));
  // The text has two characters and cannot match three bytes, though the first two agree.
  EXPECT_FALSE(CMPSB("AB", {'A', 'B', 'C'}, 3));
  EXPECT_FALSE(CMPSB("AB", {'A', 'C'}, 2));
}

}  // namespace
}  // namespace sp
