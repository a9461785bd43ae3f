#include "ui/dialogs/mvScriptedDialogs.h"

#include <gtest/gtest.h>

#include "ui/dialogs/TesDialogUtils2.h"

namespace sp {
namespace {

TEST(ScriptedDialogs, ScriptLinesAnswerInOrder) {
  TScriptedDialogs dialogs;
  ASSERT_TRUE(
      dialogs.LOADSCRIPT("text  two blanks\r\ncancel\nfile /a b/c.tes\nnofile\n"
                         "tick 2 click 0 1\nyes\n"));
  std::u16string password;
  EXPECT_TRUE(mvShellDialogs::QUERYPASSWORD(u"c", u"t", password));
  EXPECT_EQ(password, u" two blanks") << "the text after the keyword is kept as typed";
  EXPECT_FALSE(mvShellDialogs::QUERYPASSWORD(u"c", u"t", password));
  EXPECT_EQ(password, u"");
  std::u16string name;
  EXPECT_TRUE(TESOPENDIALOG(name));
  EXPECT_EQ(name, u"/a b/c.tes");
  EXPECT_FALSE(TESOPENDIALOG(name));

  TRef<TMultibuttonWindow> window(mvShellDialogs::ALLOCMULTIBUTTONDIALOG());
  std::string clicks;
  window->ADDBUTTON(u"A", [&] { clicks += 'A'; });
  window->ADDBUTTON(u"B", [&] { clicks += 'B'; });
  const int32_t box = window->ADDCHECKBOX(u"C");
  // Takes the line "tick 2 click 0 1": index 2 is the check box, added after the two buttons, and
  // the clicks run A, then B.
  window->EXECUTE();
  EXPECT_EQ(clicks, "AB");
  EXPECT_TRUE(window->GETCHECKED(box));
  EXPECT_FALSE(window->GETCHECKED(0));
  EXPECT_TRUE(mvShellDialogs::ASKQUESTION(u"q", u"?"));
  EXPECT_FALSE(mvShellDialogs::ASKQUESTION(u"q", u"?")) << "an unscripted dialog is refused";
  EXPECT_TRUE(dialogs.Records.back().Unscripted);
}

TEST(ScriptedDialogs, UnreadableScriptQueuesNothing) {
  TScriptedDialogs dialogs;
  // The bad second line must drop the whole script, so the "ok" before it may not stay queued.
  EXPECT_FALSE(dialogs.LOADSCRIPT("ok\nclick x\n"));
  EXPECT_FALSE(dialogs.LOADSCRIPT("dance\n"));
  EXPECT_FALSE(mvShellDialogs::ASKQUESTION(u"q", u"?"));
}

TEST(ScriptedDialogs, StandInsNestAndRestoreTheHooks) {
  EXPECT_FALSE(mvShellDialogs::SHOWMESSAGE);
  {
    TScriptedDialogs outer;
    {
      TScriptedDialogs inner;
      TESERRORMESSAGE(nullptr, u"x");
      EXPECT_EQ(inner.Records.size(), 1u);
    }
    TESERRORMESSAGE(nullptr, u"y");
    EXPECT_EQ(outer.Records.size(), 1u);
  }
  EXPECT_FALSE(mvShellDialogs::SHOWMESSAGE);
  EXPECT_FALSE(ALLOCOPENDIALOG);
}

}  // namespace
}  // namespace sp
