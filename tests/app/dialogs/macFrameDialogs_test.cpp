/*
 * Checks which dialogs answer the shell's hooks: the platform's own in a normal run, scripted ones
 * when an environment variable names a script file. The last test writes such a script and runs
 * this executable again with the variable set, and the child test, picked by its name, checks the
 * answers in that second process.
 */
#include "app/dialogs/macFrameDialogs.h"

#include <gtest/gtest.h>

#include "LogLines.h"
#include "SelfProcess.h"
#include "TempFolder.h"
#include "platform/gtk/WPMOUSE.h"
#include "ui/dialogs/TesDialogUtils2.h"
#include "ui/dialogs/mvScriptedDialogs.h"
#include "ui/forms/mvFormUtils.h"

namespace sp {
namespace {

constexpr char kRole[] = "dialog-script";

TEST(ShellDialogSeam, FilledWithThePlatformsDialogs) {
  // In the child process a script is active, so the null check below would fail there.
  if (test::InChildProcess(kRole)) GTEST_SKIP();
  EXPECT_EQ(ACTIVESCRIPTEDDIALOGS(), nullptr);
  EXPECT_TRUE(mvShellDialogs::SHOWMESSAGE);
  EXPECT_TRUE(mvShellDialogs::QUERYPASSWORD);
  EXPECT_TRUE(mvShellDialogs::ALLOCMULTIBUTTONDIALOG);
  EXPECT_EQ(static_cast<TAllocOpenDialogProc>(ALLOCOPENDIALOG), MACALLOCOPENDIALOG);
  EXPECT_EQ(static_cast<TAllocSaveDialogProc>(ALLOCSAVEDIALOG), MACALLOCSAVEDIALOG);
  // The cast turns the hook into a plain function pointer, which can be compared with the
  // platform's function.
  EXPECT_EQ(static_cast<TPoint (*)()>(mvFormUtils::GETMOUSEPOS), &GETMOUSEPOS);
  std::u16string path = u"/a/b.tesshow";
  EXPECT_FALSE(ISTRANSLOCATED(path));
  EXPECT_EQ(path, u"/a/b.tesshow");
}

// The child half: the shell read the script at start-up.
TEST(ShellDialogSeam, ScriptFromTheEnvironmentAnswersChild) {
  if (!test::InChildProcess(kRole)) GTEST_SKIP() << "runs in its own process";
  TScriptedDialogs* script = ACTIVESCRIPTEDDIALOGS();
  ASSERT_NE(script, nullptr);
  // Must exist before the first dialog opens, or the count of three lines below would fall short.
  test::TLogLines log;
  std::u16string typed;
  // The script's answers are used up in order, so the calls must follow it: "text sesame" fills
  // the password, "file" names the show to open, "ok" closes the message.
  EXPECT_TRUE(mvShellDialogs::QUERYPASSWORD(u"Password required", u"Enter password:", typed));
  EXPECT_EQ(typed, u"sesame");
  std::u16string name;
  EXPECT_TRUE(TESOPENDIALOG(name));
  EXPECT_EQ(name, u"/shows/a show.tesshow");
  TESERRORMESSAGE(nullptr, u"Slideshow File not Found");
  ASSERT_EQ(script->Records.size(), 3u);
  EXPECT_EQ(script->Records[2].Text, u"Slideshow File not Found");
  ASSERT_EQ(log.Lines.size(), 3u);
  EXPECT_EQ(log.Lines[0], u"Scripted dialog: password \"Password required\"");
  EXPECT_EQ(log.Lines[2], u"Scripted dialog: message \"\": Slideshow File not Found");
  // The typed password must not appear in any logged line.
  for (const std::u16string& line : log.Lines)
    EXPECT_EQ(line.find(u"sesame"), std::u16string::npos);
}

TEST(ShellDialogSeam, ScriptFromTheEnvironmentAnswers) {
  if (test::InChildProcess(kRole)) GTEST_SKIP();
  test::TempFolder folder;
  folder.Put("script", "text sesame\nfile /shows/a show.tesshow\nok\n");
  // A failed check in the child gives a non-zero exit code, which fails this test too.
  EXPECT_EQ(test::RunSelf(kRole, "ShellDialogSeam.ScriptFromTheEnvironmentAnswersChild",
                          {{macFrameDialogs::SCRIPTVARIABLE, folder.Path() + "/script"}}),
            0);
}

}  // namespace
}  // namespace sp
