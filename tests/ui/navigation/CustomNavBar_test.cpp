/*
 * Checks the helpers that read values from a navigation bar skin, mostly through tables of text
 * and expected result. EXTRACTPARAMS splits a value into items, and GETRECTFROMLIST turns four of
 * them into a rectangle; the main cell, the action names and the folder prefix are read by helpers
 * of their own. A wrong number of items is reported on standard output and gives an empty or zero
 * result instead of failing. The last test checks how the base bar cuts its order to a count.
 */
#include "ui/navigation/CustomNavBar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CaptureStdout.h"
#include "IniFixture.h"
#include "ui/navigation/TesNavigationPanel3.h"

namespace sp {
namespace {

using Items = std::vector<std::u16string>;

TEST(SkinValueLists, ItemsAreTrimmedAndQuotesKeepCommas) {
  struct Case {
    std::u16string text;
    Items items;
  } cases[] = {
      {u"", {}},
      {u"1,2,3,4", {u"1", u"2", u"3", u"4"}},
      {u"  1 , 2\t,3 ,  4  ", {u"1", u"2", u"3", u"4"}},
      {u"a,,b,", {u"a", u"", u"b", u""}},
      {u"\"pic,1.bmp\", 2", {u"\"pic,1.bmp\"", u"2"}},
      {u" \"a b\" ", {u"\"a b\""}},
      // An unterminated quote keeps the rest of the text in one item.
      {u"1,\"2,3,4", {u"1", u"\"2,3,4"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(EXTRACTPARAMS(c.text), c.items) << std::string(c.text.begin(), c.text.end());
}

TEST(SkinValueLists, BoundsOfFourItemsAndOfOtherCounts) {
  // Items are left, top, width and height, while the rectangle holds right and bottom: 1,2,30,40
  // ends at 1+30=31 and 2+40=42. In the extreme case 2147483000+5000 stops at 2147483647, and
  // -2147483648+2147483647 is -1.
  struct Case {
    std::u16string text;
    TRect rect;
    std::string report;
  } cases[] = {
      {u"1,2,30,40", {1, 2, 31, 42}, ""},
      {u"0,0,0,0", {0, 0, 0, 0}, ""},
      {u"x,5,y,10", {0, 5, 0, 15}, ""},
      // A negative size counts as none; sums saturate.
      {u"10,10,-5,-7", {10, 10, 10, 10}, ""},
      {u"2147483000,-2147483648,5000,2147483647", {2147483000, -2147483648, 2147483647, -1}, ""},
      {u"1,2,3",
       {},
       "Bounds should contains 4 values. For example: BtnTextureNormalBounds=0,0,20,20. But TES "
       "found only 3 values."},
      {u"1,2,3,4,5", {}, "found only 5 values."},
      {u"", {}, "found only 0 values."},
  };
  for (const Case& c : cases) {
    test::CaptureStdout out;
    EXPECT_EQ(GETRECTFROMLIST(EXTRACTPARAMS(c.text)), c.rect);
    const std::string text = out.Finish();
    if (c.report.empty())
      EXPECT_EQ(text, "");
    else
      EXPECT_NE(text.find(c.report), std::string::npos) << text;
  }
}

TEST(SkinValueLists, TheMainCell) {
  // With two items, one that is no number counts as 1, silently; any other number of items gives
  // 0, 0 and a report.
  struct Case {
    const char* value;
    int32_t column, row;
    bool reported;
  } cases[] = {
      {"Cell=2,1", 2, 1, false},  {"Cell= 3 , 4 ", 3, 4, false}, {"Cell=x,2", 1, 2, false},
      {"Cell=2,", 2, 1, false},   {"Cell=5", 0, 0, true},        {"Cell=1,2,3", 0, 0, true},
      {"", 0, 0, true},
  };
  for (const Case& c : cases) {
    TRef<TIniFile> skin = test::LoadIni(std::string("[CellWithObjects]\r\n") + c.value + "\r\n");
    test::CaptureStdout out;
    // Starting at -1 shows that both results are written even when they are 0.
    int32_t column = -1, row = -1;
    READMAINCELL(skin.get(), column, row);
    EXPECT_EQ(column, c.column) << c.value;
    EXPECT_EQ(row, c.row) << c.value;
    EXPECT_EQ(!out.Finish().empty(), c.reported) << c.value;
  }
}

TEST(SkinValueLists, ActionSectionsInAnyLetterCaseKnownNamesOnceEach) {
  TRef<TIniFile> skin = test::LoadIni(
      "[Common]\r\nColsCount=1\r\n"
      "[Action-forward]\r\n"
      "[ACTION-Home]\r\n"
      "[action-jump]\r\n"
      "[Actions-help]\r\n"
      "[aCtIoN-PAUSE]\r\n"
      "[Action-forward]\r\nflnm_BtnTextureNormal=again.bmp\r\n"
      "[Action-]\r\n"
      "[Action-exit]\r\n");
  // "jump" is no known action, "Actions-help" lacks the exact prefix and "Action-" has no name, so
  // all three drop out. The repeated forward counts once, and the rest come in lower case in file
  // order.
  EXPECT_EQ(READACTIONNAMES(skin.get()), (Items{u"forward", u"home", u"pause", u"exit"}));
}

TEST(SkinValueLists, TheFolderPrefixOfASkinName) {
  EXPECT_EQ(EXTRACTPATHEX(u"skins/blue/nav.ini"), u"skins/blue/");
  EXPECT_EQ(EXTRACTPATHEX(u"skins\\blue\\nav.ini"), u"skins\\blue\\");
  // The cut comes after the last separator of either kind, and the separators stay as written.
  EXPECT_EQ(EXTRACTPATHEX(u"a\\b/nav.ini"), u"a\\b/");
  EXPECT_EQ(EXTRACTPATHEX(u"nav.ini"), u"");
  EXPECT_EQ(EXTRACTPATHEX(u""), u"");
}

TEST(SkinValueLists, TheBaseBarKeepsTheFirstCountEntriesOfTheOrder) {
  class TBare : public TCustomNavBar {
   public:
    // INIT owns the skin it is given, so even this stub has to free it.
    void INIT(TIniFile* skin, const std::u16string&) override { Free(skin); }
    void DOMOUSE(int32_t, uint32_t, int32_t, int32_t, int32_t) override {}
    void SETTIME(double) override {}
    void SETVOLUME(double) override {}
    void SETBUFFERWIDTH(int32_t) override {}
    void SETBUFFERHEIGHT(int32_t) override {}
    void SETVERTSCALE(double) override {}
  };
  TRef<TBare> bar(new TBare);
  bar->SETORDER({4, 2, 7}, 2);
  EXPECT_EQ(bar->Order, (std::vector<int32_t>{4, 2}));
  // The count is held between 0 and the length of the list, so 9 keeps all three and -1 keeps
  // none.
  bar->SETORDER({4, 2, 7}, 9);
  EXPECT_EQ(bar->Order, (std::vector<int32_t>{4, 2, 7}));
  bar->SETORDER({4, 2, 7}, -1);
  EXPECT_TRUE(bar->Order.empty());
}

}  // namespace
}  // namespace sp
