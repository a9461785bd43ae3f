/*
 * Starts the main form with various command lines and files on disk, and checks which show opens,
 * at what position and with which options, and what the player says and does when none opens. The
 * form opens its show while it is constructed, so a test places its files and dialog answers
 * first, calls Start, and then reads the viewer's calls, the dialogs and the global current show.
 * The last test covers the command-line helpers on their own, without a form.
 */
#include "app/mainform/MainUnit.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "MainFormFixtures.h"

namespace sp {
namespace {

using test::MainFormTest;
using test::PackedShow;
using test::ShowText;

// Where a show lies in the test's folder, and the version its project carries.
struct TShowFile {
  std::string Path;
  // Doubles as a label: the files of a case carry different versions, so the version that opened
  // tells which file was chosen.
  std::string Version;
  bool Loose = false;
};

struct TSearchCase {
  const char* Name;
  std::vector<TShowFile> Files;
  std::vector<std::string> Args;
  // Also decides where the search looks: "Demo.app" is treated as a show folder, "bin/player" as a
  // plain executable.
  std::string ProgramFile;
  std::string Script;
  // "<none>" when no show opens.
  std::string Version;
  // Kind and text of each dialog in order; an empty list also proves that the show was found
  // without asking.
  std::vector<std::string> Dialogs;
};

class ShowSearch : public MainFormTest {
 protected:
  void PutShow(const TShowFile& file) {
    const std::string text = ShowText(file.Version);
    Put(file.Path, file.Loose ? text : PackedShow(text));
  }
};

// Without an argument, a show folder is searched inside first, then beside it; a plain executable
// only beside itself. Next comes the open dialog, and cancelling that brings the message. A
// -filename that cannot be read skips the dialog and is reported at once.
TEST_F(ShowSearch, FindsTheShowOfTheProgramOrOfTheCommandLine) {
  // "@/" stands for the case's folder.
  const std::string dir = "@/";
  const TShowFile inFolder{"Demo.app/Contents/Resources/slideshow.dat", "folder"};
  const TShowFile beside{"Demo.tesshow", "beside"};
  const TShowFile besidePlayer{"bin/player.tesshow", "player"};
  const TShowFile loose{"shows/show.tes", "loose", true};
  const TShowFile picked{"elsewhere/picked.tesshow", "picked"};
  const std::vector<TSearchCase> cases = {
      {"show folder: slideshow.dat before the .tesshow beside it",
       {inFolder, beside}, {}, "Demo.app", "", "folder", {}},
      {"show folder without slideshow.dat: the .tesshow beside it",
       {beside}, {}, "Demo.app", "", "beside", {}},
      {"neither: the open dialog, and the file picked there",
       {picked}, {}, "Demo.app", "file " + dir + picked.Path, "picked",
       {"open: "}},
      {"neither, the dialog cancelled: the message names both files",
       {}, {}, "Demo.app", "cancel\nok", "<none>",
       {"open: ", "message: Slideshow File not Found\r\"" + dir + "Demo.app\" or \"" + dir +
                      "Demo.tesshow\""}},
      {"outside a show folder: the .tesshow beside the executable",
       {besidePlayer, beside}, {}, "bin/player", "", "player", {}},
      {"outside a show folder, nothing: the dialog, then the message",
       {}, {}, "bin/player", "cancel\nok", "<none>",
       {"open: ", "message: Slideshow File not Found\r\"" + dir + "bin/player\" or \"" + dir +
                      "bin/player.tesshow\""}},
      {"plain argument: a .tes project, any letter case",
       {{"shows/SHOW.TES", "loose", true}, besidePlayer}, {"shows/SHOW.TES"}, "bin/player", "",
       "loose", {}},
      {"plain argument: a .tesshow container", {beside, besidePlayer}, {"Demo.tesshow"},
       "bin/player", "", "beside", {}},
      {"plain argument: a name whose .tesshow exists", {beside}, {"Demo"}, "bin/player", "",
       "beside", {}},
      {"plain argument: a show folder", {inFolder}, {"Demo.app/"}, "bin/player", "", "folder",
       {}},
      {"plain argument after a switch is not a show", {besidePlayer}, {"-log", "Demo.tesshow"},
       "bin/player", "", "player", {}},
      {"filename: a relative loose project", {loose}, {"-filename", "shows/show.tes"},
       "bin/player", "", "loose", {}},
      {"exename: a relative packed show", {beside}, {"-exename", "Demo.tesshow"}, "bin/player",
       "", "beside", {}},
      {"filename: a project that cannot be read", {}, {"-filename", "shows/show.tes"},
       "bin/player", "ok", "<none>",
       {"message: Can`t Load .tes File\r\"" + dir + "shows/show.tes\""}},
  };
  auto place = [this](std::string text) {
    // Each search begins at the start of the text again, so the folder's path must not contain the
    // marker itself.
    for (size_t at; (at = text.find("@/")) != std::string::npos;) text.replace(at, 2, Dir());
    return text;
  };
  int number = 0;
  for (const TSearchCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case gets its own folder, as files left by an earlier one could satisfy the search.
    // Start and place read Sub through Dir(), so it is set before them.
    Sub = "case" + std::to_string(++number) + "/";
    Put("bin/player", "");
    for (const TShowFile& file : c.Files) PutShow(file);
    Dialogs.Records.clear();
    ASSERT_TRUE(Dialogs.LOADSCRIPT(place(c.Script)));
    Start(c.Args, c.ProgramFile);
    EXPECT_EQ(ShowVersion(), c.Version);
    std::vector<std::string> expected;
    for (const std::string& text : c.Dialogs) expected.push_back(place(text));
    EXPECT_EQ(DialogTexts(), expected);
    // A failed start closes the form, which ends the program.
    EXPECT_EQ(Controller()->Answers.size(), c.Version == "<none>" ? 1u : 0u);
    Form.Reset();
    Free(mvTesLoader2::CURRENTSHOW.exchange(nullptr));
  }
}

TEST_F(ShowSearch, OnlyTheFilenameSwitchMakesTheCommandLineFile) {
  PutShow({"shows/show.tes", "loose", true});
  PutShow({"Demo.tesshow", "beside"});
  Start({"-filename", "shows/show.tes"});
  EXPECT_EQ(Form->GETCOMMANDLINEFILE(), In("shows/show.tes"));
  // This project names no program in opt_exefn, so the project file itself counts as the current
  // show.
  EXPECT_EQ(Form->GETCURRENTSHOWFILE(), In("shows/show.tes"));
  EXPECT_EQ(Form->GETCURRENTSHOWFOLDER(), In("shows"));
  Form.Reset();
  Start({"-exename", "Demo.tesshow"});
  EXPECT_EQ(Form->GETCOMMANDLINEFILE(), u"");
  EXPECT_EQ(Form->GETFIRSTSHOWVERSION(), u"beside");
}

// Both words count from 1: -slide 3 gives 2000 + 1 = 2001, and -time 5000 gives 4999, which is not
// limited to the show's 3000 ms. A -slide that is no positive number sends no position, an
// unreadable -time sends 0. With both given, -slide wins.
TEST_F(MainFormTest, StartPositionComesFromTheSlideOrTimeWord) {
  // Slides end at 1000, 2000 and 3000 ms without transitions: slide n begins 1 ms into itself.
  struct Case {
    std::vector<std::string> Args;
    std::vector<std::string> Calls;
  };
  const Case cases[] = {
      {{}, {"open v 0", "play"}},
      {{"-slide", "3"}, {"open v 0", "position 2001", "play"}},
      {{"-slide", "0"}, {"open v 0", "play"}},
      {{"-slide", "-4"}, {"open v 0", "play"}},
      {{"-slide", "third"}, {"open v 0", "play"}},
      {{"-time", "5000"}, {"open v 0", "position 4999", "play"}},
      {{"-time", "1"}, {"open v 0", "position 0", "play"}},
      {{"-time", "soon"}, {"open v 0", "position 0", "play"}},
      {{"-time", "1500", "-slide", "2"}, {"open v 0", "position 1001", "play"}},
      // A switch without its word gives way to the other.
      {{"-slide", "-time", "700"}, {"open v 0", "position 699", "play"}},
  };
  Folder.Put("Demo.tesshow", PackedShow(ShowText("v")));
  for (const Case& c : cases) {
    std::vector<std::string> args = {"-exename", "Demo.tesshow"};
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    SCOPED_TRACE(args.back());
    Start(args);
    // The viewer is created paused, so play is recorded once and last, after the position is set.
    EXPECT_EQ(Viewer()->Calls, c.Calls);
    Form.Reset();
  }
}

// A slide beyond the last: a show that ends starts on its last slide, a repeating one on that
// slide of a later pass while the pass fits the time line, else of the first pass.
TEST_F(MainFormTest, ASlideBeyondTheLastStartsOnTheLastOrOnItsPass) {
  struct Case {
    const char* EndMode;
    const char* Slide;
    std::string Position;
  };
  // Slide 8 is slide 2 of the third pass: 2 * 3000 + 1001 = 7001. Slide 2000000000 is a slide 2 as
  // well, but its pass would begin near 2 * 10^12 ms, more than a 32-bit position holds, so the
  // first pass is used: 1001.
  const Case cases[] = {
      {"close", "999999", "position 2001"},
      {"stop", "4", "position 2001"},
      {"repeat", "8", "position 7001"},
      {"repeat", "2000000000", "position 1001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.EndMode) + " " + c.Slide);
    Folder.Put("Demo.tesshow", PackedShow(ShowText("v", {{"opt_repeat", c.EndMode}})));
    Start({"-exename", "Demo.tesshow", "-slide", c.Slide});
    EXPECT_EQ(Viewer()->Calls, (std::vector<std::string>{"open v 0", c.Position, "play"}));
    Form.Reset();
    Free(mvTesLoader2::CURRENTSHOW.exchange(nullptr));
  }
}

// What is no show, and a show without slides, say what is wrong with them rather than that they
// are not found, or open a black window; the form closes, which ends the program.
TEST_F(MainFormTest, WhatIsNoShowOrHasNoSlidesSaysWhatIsWrongAndThePlayerCloses) {
  TRef<test::TRecordingApplication> app(new test::TRecordingApplication);
  test::ProjectTextBuilder noTimes;
  noTimes.Section("Main").Key("TesVersion", "v");
  Folder.Put("Folder/x", "");
  Folder.Put("Empty.tesshow", "");
  // Opening a pipe for reading normally waits for a writer, so a player that did not tell it from
  // a file would hang here. Reading /dev/zero to its end would not finish either.
  ASSERT_EQ(mkfifo((Folder.Path() + "/Pipe").c_str(), 0600), 0);
  const std::string damaged = "Slide-show File Damaged\r\"";
  struct Case {
    const char* Name;
    // The show's bytes; empty for what lies there already.
    std::string Content;
    std::string File;
    std::string Message;
  };
  // What is no container is named twice, as given and with .tesshow; Empty.tesshow has that ending
  // already, so the two are equal. A container whose project has no slides is called damaged
  // instead.
  const std::vector<Case> cases = {
      {"a folder", "", Dir() + "Folder",
       "Can`t Load Show\r\"" + Dir() + "Folder\" or \"" + Dir() + "Folder.tesshow\""},
      {"a pipe", "", Dir() + "Pipe",
       "Can`t Load Show\r\"" + Dir() + "Pipe\" or \"" + Dir() + "Pipe.tesshow\""},
      {"a device", "", "/dev/zero", "Can`t Load Show\r\"/dev/zero\" or \"/dev/zero.tesshow\""},
      {"an empty file", "", Dir() + "Empty.tesshow",
       "Can`t Load Show\r\"" + Dir() + "Empty.tesshow\" or \"" + Dir() + "Empty.tesshow\""},
      {"no slides", PackedShow(ShowText("v", {}, {})), Dir() + "S.tesshow",
       damaged + Dir() + "S.tesshow\""},
      {"no [Times]", PackedShow(noTimes.Text()), Dir() + "S.tesshow",
       damaged + Dir() + "S.tesshow\""},
      {"an empty project text", PackedShow(""), Dir() + "S.tesshow",
       damaged + Dir() + "S.tesshow\""},
      {"only a byte-order mark", PackedShow("\xEF\xBB\xBF"), Dir() + "S.tesshow",
       damaged + Dir() + "S.tesshow\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // PackedShow("") is a container around an empty project, not empty bytes, so that case does
    // write its file.
    if (!c.Content.empty()) Folder.Put("S.tesshow", c.Content);
    Dialogs.Records.clear();
    Dialogs.LOADSCRIPT("ok");
    Start({"-exename", c.File});
    // Exactly one dialog: when -exename leads to no show, the open dialog is not offered.
    EXPECT_EQ(DialogTexts(), std::vector<std::string>{"message: " + c.Message});
    EXPECT_EQ(Show(), nullptr);
    EXPECT_EQ(Controller()->Answers.size(), 1u);
    Form.Reset();
  }
  // A count that is negative or no number is no slide either.
  for (const char* count : {"-3", "many"}) {
    SCOPED_TRACE(count);
    test::ProjectTextBuilder b;
    b.Section("Main").Key("TesVersion", "v");
    // Slide 1 has its end point, so the count alone makes the show one without slides.
    b.Section("Times").Key("opt_slidescount", count).Key("opt_synchpos1", "1000");
    Folder.Put("S.tesshow", PackedShow(b.Text()));
    Dialogs.Records.clear();
    Dialogs.LOADSCRIPT("ok");
    Start({"-exename", Dir() + "S.tesshow"});
    EXPECT_EQ(DialogTexts(),
              std::vector<std::string>{"message: " + damaged + Dir() + "S.tesshow\""});
    Form.Reset();
  }
}

// The password is compared with letter case: "Sesame" is refused, "sesame" opens the show.
TEST_F(MainFormTest, ARefusedPasswordKeepsThePreviousShowAndItsPauseState) {
  Folder.Put("First.tesshow", PackedShow(ShowText("first")));
  Folder.Put("Locked.tesshow",
             PackedShow(ShowText("locked", {{"opt_usepass", "1"}, {"opt_pass", "sesame"}})));
  Start({"First.tesshow"});
  ASSERT_EQ(ShowVersion(), "first");
  TTesShowLocator* first = Show();

  for (bool paused : {false, true}) {
    SCOPED_TRACE(paused ? "paused" : "playing");
    Viewer()->SETPAUSE(paused);
    Viewer()->TakeCalls();
    Dialogs.LOADSCRIPT("text Sesame");
    EXPECT_FALSE(Form->OPENSHOW(In("Locked.tesshow"), true, 0, true, false));
    // Compares the pointer: the first show must be the same object, not one loaded again.
    EXPECT_EQ(Show(), first);
    EXPECT_EQ(Viewer()->GETPAUSED(), paused);
    // A playing show pauses for the open and plays on.
    const std::vector<std::string> calls =
        paused ? std::vector<std::string>{} : std::vector<std::string>{"pause", "play"};
    EXPECT_EQ(Viewer()->TakeCalls(), calls);
    EXPECT_EQ(Form->GETCURRENTSHOWFILE(), In("First.tesshow"));
  }
  Dialogs.LOADSCRIPT("text sesame");
  EXPECT_TRUE(Form->OPENSHOW(In("Locked.tesshow"), true, 0, true, false));
  EXPECT_EQ(ShowVersion(), "locked");
  // One prompt per attempt, two refused and one accepted: a refusal brings no message of its own.
  EXPECT_EQ(Dialogs.Records.size(), 3u);
}

// A show whose engine cannot start (no memory for its thread) is named in a message and let go;
// the form closes, which ends the program without a show.
TEST_F(MainFormTest, AShowThatCannotStartIsReportedAndThePlayerCloses) {
  TRef<test::TRecordingApplication> app(new test::TRecordingApplication);
  Folder.Put("Demo.tesshow", PackedShow(ShowText("v")));
  // Must come before Start: the viewer takes this value when it is made and is asked to open while
  // the form is constructed.
  Playback.ViewerOpens = false;
  Dialogs.LOADSCRIPT("ok");
  Start({"Demo.tesshow"});
  EXPECT_EQ(DialogTexts(),
            std::vector<std::string>{"message: Can`t Start Show\r\"" + Dir() + "Demo.tesshow\""});
  EXPECT_EQ(Show(), nullptr);
  EXPECT_EQ(Controller()->Answers.size(), 1u);
  EXPECT_EQ(app->Terminates, 1);
  EXPECT_EQ(Viewer()->GETPAUSED(), true);
}

// The options go with the show: the second one sets none and must bring the defaults back, not
// keep the wheel lock, caption and hidden cursor of the first.
TEST_F(MainFormTest, OpeningAppliesTheShowsOptions) {
  Folder.Put("Demo.tesshow", PackedShow(ShowText(
                                 "v", {{"opt_lockwheel", "1"}, {"opt_scr_caption", "Holiday"},
                                       {"opt_hidecursor", "2"}, {"opt_hc2_hideinterval", "3"}})));
  Start({"Demo.tesshow", "-startup"});
  EXPECT_FALSE(Form->GETWHEELENABLED());
  EXPECT_EQ(Form->GETCAPTION(), u"Holiday");
  EXPECT_TRUE(Form->GETMOUSEMONITOR()->GETMOUSEFREEZED());
  // The option is in seconds and the monitor in milliseconds: 3 becomes 3000.
  EXPECT_EQ(Form->GETMOUSEMONITOR()->GETMOUSEFREEZEINTERVAL(), 3000);
  EXPECT_EQ(Form->GETCURSOR(), -1);
  EXPECT_TRUE(Form->GETSTAYONTOP());
  EXPECT_EQ(Form->GETBORDERICONS(), 1u);
  EXPECT_TRUE(Form->GETTASKBARVISIBLE());
  EXPECT_TRUE(Viewer()->RepStop);
  ASSERT_NE(Form->GETINPUTMAPPING(), nullptr);

  Folder.Put("Plain.tesshow", PackedShow(ShowText("v")));
  // The name is completed to Plain.tesshow. ASSERT stops the test here, since the checks below
  // would otherwise read the first show's settings.
  ASSERT_TRUE(Form->OPENSHOW(In("Plain"), true, 0, false, false));
  EXPECT_EQ(Form->GETCURRENTSHOWFILE(), In("Plain.tesshow"));
  EXPECT_TRUE(Form->GETWHEELENABLED());
  EXPECT_EQ(Form->GETCAPTION(), u"TesViewer v5.6");
  EXPECT_FALSE(Form->GETMOUSEMONITOR()->GETMOUSEFREEZED());
  EXPECT_EQ(Form->GETCURSOR(), 0);
}

// A project that names its program in opt_exefn runs under that path, taken as written, though the
// file opened is the project. The pair of program and project is kept in a global.
TEST_F(MainFormTest, ALooseProjectStandsInForItsProgram) {
  Folder.Put("work/show.tes", ShowText("v", {{"opt_exefn", "C:\\Shows\\Holiday.app"}}));
  Start({"-filename", "work/show.tes"});
  ASSERT_EQ(ShowVersion(), "v");
  EXPECT_EQ(Form->GETCURRENTSHOWFILE(), u"C:\\Shows\\Holiday.app");
  EXPECT_EQ(mvTesLoader2::REPLACEEXEBYPREVIEWFILE.ExeFile, u"C:\\Shows\\Holiday.app");
  EXPECT_EQ(mvTesLoader2::REPLACEEXEBYPREVIEWFILE.ProjectFile, In("work/show.tes"));
  // Asked for as a packed show, the program opens the project, without looking for a bundle.
  EXPECT_EQ(RESTOREBUNDLE(u"c:\\shows\\holiday.app"), u"c:\\shows\\holiday.app");
}

TEST(MainUnitCommandLine, WordsOfASwitch) {
  TRef<TCommandsStorage> store(new TCommandsStorage);
  TWordList words;
  // Words are filed under the switch before them, those ahead of the first switch under an empty
  // name. Here the empty name has the path, slide has 4 and x, and time has nothing.
  PARSECOMMANDLINE(u"\"/a b/show.app\" -Slide 4 x -TIME", words, *store);
  std::u16string value;
  EXPECT_TRUE(GETCOMMANDVALUEEX(store.get(), u"", 0, value));
  EXPECT_EQ(value, u"/a b/show.app");
  // Switch names ignore letter case and words count from 0, so index 1 is the x behind the 4.
  EXPECT_TRUE(GETCOMMANDVALUEEX(store.get(), u"SLIDE", 1, value));
  EXPECT_EQ(value, u"x");
  EXPECT_FALSE(GETCOMMANDVALUEEX(store.get(), u"slide", 2, value));
  EXPECT_FALSE(GETCOMMANDVALUEEX(store.get(), u"time", 0, value));
  EXPECT_FALSE(GETCOMMANDVALUEEX(store.get(), u"cover", 0, value));
  // Preset to the opposite, so the check below proves that the call writes it. The slide word
  // counts from 1 and the index from 0: 4 becomes 3.
  bool isTime = true;
  EXPECT_EQ(GETCOMMANDSLIDEINDEX(store.get(), isTime), 3);
  EXPECT_FALSE(isTime);
  EXPECT_EQ(RESTORERIGHTPATH(u"C:\\a\\b/c"), u"C:/a/b/c");
}

}  // namespace
}  // namespace sp
