/*
 * Checks how the text of a click action turns into a numeric code, and how the same text turns
 * into a record of action, integer and text. One table feeds both conversions, because their
 * numberings differ: "stop" is 14 as a text code but 13 as an action. A second test checks the
 * record built directly from its three parts and the default record of zeros that unrecognised
 * text yields.
 */
#include "presentation/actions/TESACTIONTYPES.h"

#include <gtest/gtest.h>

#include <string>

namespace sp {
namespace {

TEST(ClickActions, ActionTexts) {
  struct Case {
    std::u16string text;
    int32_t textCode;
    TTesActionInfo info;
  };
  // Names match in any letter case but only as a whole, so a space before or after "exit" gives
  // code 0 and DEFACTION. Arguments keep their own case and lose their quotes, even when the
  // closing quote or bracket is absent. "gotoslide(twelve)" keeps its text and takes -1 as the
  // number.
  const Case cases[] = {
      {u"exit", 1, {1, 0, u""}},
      {u"EXIT", 1, {1, 0, u""}},
      {u" exit", 0, DEFACTION},
      {u"exit ", 0, DEFACTION},
      {u"PrevSlide", 3, {2, 0, u""}},
      {u"nextslide", 2, {3, 0, u""}},
      {u"Help", 4, {4, 0, u""}},
      {u"pause", 7, {5, 0, u""}},
      {u"PRINT", 11, {6, 0, u""}},
      {u"GotoFirstSlide", 5, {7, 0, u""}},
      {u"gotoslide(12)", 6, {7, 12, u"12"}},
      {u"GoToSlide(12)", 6, {7, 12, u"12"}},
      {u"gotoslide(twelve)", 6, {7, -1, u"twelve"}},
      {u"gotoslide(", 6, {7, -1, u""}},
      {u"openwebsite(\"http://Example.ORG/A\")", 8, {8, 0, u"http://Example.ORG/A"}},
      {u"OpenWebSite('x')", 8, {8, 0, u"x"}},
      {u"openwebsite(\"", 8, {8, 0, u""}},
      {u"openwebsite(", 8, {8, 0, u""}},
      {u"writeemail(\"Me@Here\")", 9, {9, 0, u"Me@Here"}},
      {u"runapp(\"/bin/App\")", 10, {10, 0, u"/bin/App"}},
      {u"RunAppAndExit(\"/bin/App\")", 12, {11, 0, u"/bin/App"}},
      {u"runpresentation(\"Show.exe\")", 13, {12, 0, u"Show.exe"}},
      {u"stop", 14, {13, 0, u""}},
      {u"runpresentationandreturn(\"Show.exe\")", 15, {14, 0, u"Show.exe"}},
      {u"opendialog(\"Menu\")", 16, {15, 0, u"Menu"}},
      {u"CloseDialog", 17, {16, 0, u""}},
      {u"saveslide", 18, {17, 0, u""}},
      {u"changeprinter", 19, {18, 0, u""}},
      {u"", 0, DEFACTION},
      {u"jump", 0, DEFACTION},
      {u" gotoslide(3)", 0, DEFACTION},
  };
  for (const Case& c : cases) {
    // No row expects -5, so a call that left the code unset would fail.
    int32_t code = -5;
    std::u16string argument = u"stale";
    TextToAction(c.text, code, argument);
    EXPECT_EQ(code, c.textCode) << std::string(c.text.begin(), c.text.end());
    const TTesActionInfo info = String2ActionInfo(c.text);
    EXPECT_EQ(int(info.Action), int(c.info.Action)) << std::string(c.text.begin(), c.text.end());
    EXPECT_EQ(info.IntParam, c.info.IntParam) << std::string(c.text.begin(), c.text.end());
    EXPECT_EQ(info.TextParam, c.info.TextParam) << std::string(c.text.begin(), c.text.end());
  }
}

TEST(ClickActions, ActionInfoBuildsTheRecord) {
  EXPECT_EQ(ActionInfo(7, 3, u"3"), (TTesActionInfo{7, 3, u"3"}));
  EXPECT_EQ(DEFACTION, (TTesActionInfo{0, 0, u""}));
}

}  // namespace
}  // namespace sp
