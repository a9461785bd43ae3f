/*
 * Drives the main form through its entry points (action codes, keys, mouse, wheel, the viewer's
 * callbacks) and checks what reaches a recording viewer, the launcher, the dialogs and the form
 * controller. Most tests start a three-slide show, place it at 1500 ms, discard the calls made
 * while opening, act, and compare the recorded calls exactly. The playback state, dialog records
 * and launch list belong to the fixture and outlive a form, so a table test clears what it checks
 * and resets the form between cases. A controller answer of 0 means the close gave way to another
 * show, 1 that the player ends.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MainFormFixtures.h"
#include "app/mainform/MainUnit.h"
#include "engine/input/mvTesInputMapping.h"

namespace sp {
namespace {

using test::MainFormTest;
using test::PackedShow;
using test::ProjectTextBuilder;
using test::ShowText;

// Three slides ending at 1, 2 and 3 seconds without transitions; the second is called "Second".
std::string ActionShow(const std::vector<std::pair<std::string, std::string>>& main = {}) {
  // Keys land in the section opened last, so the caller's pairs go in before Times is opened; that
  // makes them [Main] options such as opt_repeat.
  ProjectTextBuilder b;
  b.Section("Main").Key("TesVersion", "v");
  for (const auto& [key, value] : main) b.Key(key, value);
  b.Section("Times").Key("opt_slidescount", "3");
  b.Key("opt_synchpos1", "1000").Key("opt_synchpos2", "2000").Key("opt_synchpos3", "3000");
  // Names are matched with letter case: going to "Second" gives position 1001, going to "second"
  // finds nothing and gives 1.
  b.Section("Slide2").Key("slideid", "Second");
  return b.Text();
}

class MainFormActions : public MainFormTest {
 protected:
  // The form playing Main.tesshow 1.5 s in (the second slide), its calls so far taken.
  void StartAt(bool paused = false,
               const std::vector<std::pair<std::string, std::string>>& main = {}) {
    Put("Main.tesshow", PackedShow(ActionShow(main)));
    Start({"Main.tesshow"});
    // An ASSERT in a helper leaves only the helper; the calling test runs on with the failure
    // recorded.
    ASSERT_EQ(ShowVersion(), "v");
    Viewer()->Position = 1500;
    // Position and Paused are set as plain fields, not through SETPOSITION and SETPAUSE, so
    // setting the scene records nothing. TakeCalls then drops the open and play of the start.
    Viewer()->Paused = paused;
    Viewer()->TakeCalls();
  }
  // The keys, each value that begins with '@' naming that file of the test's folder.
  std::vector<std::pair<std::string, std::string>> InFolder(
      std::vector<std::pair<std::string, std::string>> main) const {
    // An empty value does no harm: index 0 of an empty string reads its terminator, which is no
    // '@'. Dir() ends in a slash, so the rest of the value can follow it directly.
    for (auto& [key, value] : main)
      if (value[0] == '@') value = Dir() + value.substr(1);
    return main;
  }
  bool Perform(TTesAction action, int32_t intParam = 0, const std::u16string& text = u"") {
    // Calls the form directly rather than through the viewer's OnAction, and hands back its
    // answer: false when the form did not carry the action out.
    return Form->PERFORMTESACTION(ActionInfo(action, intParam, text));
  }
};

// Slide n begins 1 ms after the end of the one before it, so from 1500 ms "next" gives 2000 + 1 =
// 2001. "Previous" asks for 0, while going to the first slide with code 7 asks for 1.
TEST_F(MainFormActions, EveryActionCode) {
  struct Case {
    const char* Name;
    // For code 7 the number picks the slide, and -1 means that the text names it.
    TTesActionInfo Info;
    // With Halted set, next and pause only release the stop point: neither a position nor a pause
    // request is recorded.
    bool Paused, Halted;
    bool Result;
    std::vector<std::string> Calls;
    std::vector<std::string> Launches;
    int Closes;
  };
  const Case cases[] = {
      {"exit", ActionInfo(1, 0, u""), false, false, true, {}, {}, 1},
      {"previous, playing", ActionInfo(2, 0, u""), false, false, true, {"position 0"}, {}, 0},
      {"next, playing", ActionInfo(3, 0, u""), false, false, true, {"position 2001"}, {}, 0},
      {"next, paused: stays paused", ActionInfo(3, 0, u""), true, false, true, {"position 2001"},
       {}, 0},
      {"next at a stop point releases it", ActionInfo(3, 0, u""), false, true, true, {}, {}, 0},
      {"help is the engine's", ActionInfo(4, 0, u""), false, false, false, {}, {}, 0},
      {"pause", ActionInfo(5, 0, u""), false, false, true, {"pause"}, {}, 0},
      {"resume", ActionInfo(5, 0, u""), true, false, true, {"play"}, {}, 0},
      {"pause at a stop point releases it", ActionInfo(5, 0, u""), false, true, true, {}, {}, 0},
      {"print asks for a snapshot", ActionInfo(6, 0, u""), false, false, true, {"snapshot"}, {},
       0},
      {"go to slide 3", ActionInfo(7, 3, u""), false, false, true, {"position 2001"}, {}, 0},
      {"go to the first slide", ActionInfo(7, 0, u""), false, false, true, {"position 1"}, {}, 0},
      {"go to a slide by name", ActionInfo(7, -1, u"Second"), false, false, true,
       {"position 1001"}, {}, 0},
      {"go to a name no slide has: the start", ActionInfo(7, -1, u"second"), false, false, true,
       {"position 1"}, {}, 0},
      {"web site without a scheme", ActionInfo(8, 0, u"example.org/a"), false, false, true, {},
       {"http://example.org/a"}, 0},
      {"web site with https", ActionInfo(8, 0, u"HTTPS://example.org"), false, false, true, {},
       {"HTTPS://example.org"}, 0},
      {"mail", ActionInfo(9, 0, u"who@example.org"), false, false, true, {},
       {"mailto:who@example.org"}, 0},
      {"mail with its prefix", ActionInfo(9, 0, u"MailTo:who@example.org"), false, false, true,
       {}, {"MailTo:who@example.org"}, 0},
      {"run", ActionInfo(10, 0, u"https://example.org/run"), false, false, true, {},
       {"https://example.org/run"}, 0},
      {"run and exit", ActionInfo(11, 0, u"https://example.org/run"), false, false, true, {},
       {"https://example.org/run"}, 1},
      {"stop", ActionInfo(13, 0, u""), false, false, true, {"pause", "position 0"}, {}, 0},
      {"open dialog is the engine's", ActionInfo(15, 0, u""), false, false, false, {}, {}, 0},
      {"close dialog from the engine ends the show", ActionInfo(16, 0, u""), false, false, true,
       {}, {}, 1},
      {"save slide", ActionInfo(17, 0, u""), false, false, false, {}, {}, 0},
      {"change printer", ActionInfo(18, 0, u""), false, false, false, {}, {}, 0},
      {"seek, paused", ActionInfo(19, 2500, u""), true, false, true, {"position 2500"}, {}, 0},
      {"no action", ActionInfo(0, 0, u""), false, false, false, {}, {}, 0},
      {"unknown code", ActionInfo(20, 0, u""), false, false, false, {}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    StartAt(c.Paused);
    // Set after StartAt, so the show opens without a halt and the action is what meets the stop
    // point.
    Playback.Halted = c.Halted;
    Launches.clear();
    EXPECT_EQ(Form->PERFORMTESACTION(c.Info), c.Result);
    EXPECT_EQ(Viewer()->Calls, c.Calls);
    EXPECT_EQ(Launches, c.Launches);
    EXPECT_EQ(static_cast<int>(Controller()->Answers.size()), c.Closes);
    EXPECT_FALSE(Playback.Halted);
    // Only code 16, the close that comes from the engine, leaves status 1. Codes 1 and 11 close
    // the player too but keep 0.
    EXPECT_EQ(Form->GETEXITCODE(), c.Info.Action == 16 ? 1 : 0);
    Form.Reset();
  }
}

// Code 14 runs another show to return from, code 12 runs it without return. A missing file, a file
// that is no show and a version other than the playing "v" are refused before the viewer gets any
// request.
TEST_F(MainFormActions, RunningAnotherShow) {
  StartAt();
  Put("Other.tesshow", PackedShow(ShowText("v")));
  Put("Newer.tesshow", PackedShow(ShowText("w")));
  Put("notes.txt", "not a show");
  const std::u16string dir = In("");
  struct Case {
    const char* Name;
    std::u16string CommandLine;
    bool Result;
    std::vector<std::string> Dialogs;
  };
  const Case cases[] = {
      {"missing", dir + u"Gone.tesshow", false,
       {"message: TesShow File not Found:" + Dir() + "Gone.tesshow"}},
      {"no show", dir + u"notes.txt", false,
       {"message: Not TesShow Executable File or File Corrupted:" + Dir() + "notes.txt"}},
      {"another version", dir + u"Newer.tesshow", false,
       {"message: TesShow ExeFile Version Mismatch:" + Dir() + "Newer.tesshow"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Dialogs.Records.clear();
    Dialogs.LOADSCRIPT("ok");
    // With return, a failed run leaves the show playing as it was.
    EXPECT_EQ(Perform(14, 0, c.CommandLine), c.Result);
    EXPECT_EQ(DialogTexts(), c.Dialogs);
    EXPECT_EQ(Form->GETCURRENTSHOWFILE(), In("Main.tesshow"));
    // A refused run must leave no return entry, or the next exit would go back to a show that was
    // never left.
    EXPECT_TRUE(Form->GETRETURNSTACK().empty());
    EXPECT_EQ(Viewer()->TakeCalls(), std::vector<std::string>{});
  }
  EXPECT_TRUE(Controller()->Answers.empty());

  // Quoted, with a start slide; the current slide is remembered for the return.
  EXPECT_TRUE(Perform(14, 0, u"\"" + dir + u"Other.tesshow\" -slide 3"));
  EXPECT_EQ(Form->GETCURRENTSHOWFILE(), In("Other.tesshow"));
  // The show opens at 0 and is then moved to the start of slide 3, paused meanwhile, so play comes
  // last.
  EXPECT_EQ(Viewer()->TakeCalls(),
            (std::vector<std::string>{"pause", "open v 0", "position 2001", "play"}));
  ASSERT_EQ(Form->GETRETURNSTACK().size(), 1u);
  // The entry is a command line of the same form as the one just run. Position 1500 lies between
  // the ends 1000 and 2000, hence slide 2.
  EXPECT_EQ(Form->GETRETURNSTACK()[0]->Text, u"\"" + In("Main.tesshow") + u"\" -slide 2");

  // Exiting the called show returns to the caller at the slide it left.
  EXPECT_TRUE(Perform(1));
  // The exit turned into a return, so the close is refused and the player lives on.
  EXPECT_EQ(Controller()->Answers, std::vector<int>{0});
  EXPECT_EQ(Form->GETCURRENTSHOWFILE(), In("Main.tesshow"));
  EXPECT_TRUE(Form->GETRETURNSTACK().empty());
  // Slide 2 starts afresh at 1001; the exact 1500 ms is not kept.
  EXPECT_EQ(Viewer()->TakeCalls(),
            (std::vector<std::string>{"pause", "open v 0", "position 1001", "play"}));

  // Without return, a show that fails to open ends the player; a failed check does not.
  Dialogs.LOADSCRIPT("ok");
  EXPECT_FALSE(Perform(12, 0, dir + u"Gone.tesshow"));
  EXPECT_EQ(Controller()->Answers, std::vector<int>{0});
  Put("Locked.tesshow", PackedShow(ShowText("v", {{"opt_usepass", "1"}})));
  // Cancelling the password prompt fails the open itself, after the file checks have passed, so
  // this time the player closes with 1.
  Dialogs.LOADSCRIPT("cancel");
  EXPECT_FALSE(Perform(12, 0, dir + u"Locked.tesshow"));
  EXPECT_EQ(Controller()->Answers, (std::vector<int>{0, 1}));
  EXPECT_EQ(Form->GETCURRENTSHOWFILE(), In("Main.tesshow"));
}

// opt_exefn holds the path of the show where it was made. Its folder D:\Authoring\Shows stands for
// the current show's folder, so sub\Deeper.tesshow below it is found in shows/sub.
TEST_F(MainFormActions, AuthoringPathsMapToTheCurrentShowsFolder) {
  Put("shows/Main.tesshow",
      PackedShow(ShowText("v", {{"opt_exefn", "D:\\Authoring\\Shows\\Main.app"}})));
  Put("shows/sub/Deeper.tesshow", PackedShow(ShowText("v")));
  Put("shows/Beside.tesshow", PackedShow(ShowText("v")));
  Start({"shows/Main.tesshow"});
  ASSERT_EQ(Form->GETCURRENTSHOWFOLDER(), In("shows"));
  EXPECT_TRUE(Perform(14, 0, u"D:\\Authoring\\Shows\\sub\\Deeper.tesshow"));
  EXPECT_EQ(Form->GETCURRENTSHOWFILE(), In("shows/sub/Deeper.tesshow"));
  // The called show names no authoring folder: nothing to map from.
  EXPECT_TRUE(Perform(1));
  // Main plays again, and this path lies outside its authoring folder. Only the file name is used:
  // Beside.tesshow next to the current show.
  EXPECT_TRUE(Perform(14, 0, u"D:/Elsewhere/Beside.tesshow"));
  EXPECT_EQ(Form->GETCURRENTSHOWFILE(), In("shows/Beside.tesshow"));
  EXPECT_TRUE(Dialogs.Records.empty());
}

// opt_runapponexit "2" opens a show in place of closing; "1" launches a program and lets the close
// go on. Unless opt_runapponexitiflastslide is "0", this happens only at the show's end, so an
// exit from slide 2 starts nothing.
TEST_F(MainFormActions, ClosingRunsWhatTheShowAsksForAtItsExit) {
  struct Case {
    const char* Name;
    std::vector<std::pair<std::string, std::string>> Main;
    TTesAction Exit;  // 0: the show reached its end
    std::vector<int> Answers;
    std::vector<std::string> Launches;
    std::string ShowFile;
  };
  const std::string next = "@Next.tesshow";
  const Case cases[] = {
      {"a show at the end replaces the closing one",
       {{"opt_repeat", "close"}, {"opt_runapponexit", "2"}, {"opt_runapponexitfn", next}},
       0, {0}, {}, "Next.tesshow"},
      {"a program at the end: launched, and the player quits",
       {{"opt_repeat", "close"}, {"opt_runapponexit", "1"},
        {"opt_runapponexitfn", "https://example.org/bye"}},
       0, {1}, {"https://example.org/bye"}, "Main.tesshow"},
      {"not at the end: nothing runs",
       {{"opt_runapponexit", "2"}, {"opt_runapponexitfn", next}}, 1, {1}, {}, "Main.tesshow"},
      {"not at the end, allowed at any slide",
       {{"opt_runapponexit", "2"}, {"opt_runapponexitfn", next},
        {"opt_runapponexitiflastslide", "0"}},
       1, {0}, {}, "Next.tesshow"},
      {"a missing show at exit: the player quits",
       {{"opt_runapponexit", "2"}, {"opt_runapponexitfn", "@Gone.tesshow"},
        {"opt_runapponexitiflastslide", "0"}},
       1, {1}, {}, "Main.tesshow"},
      // The refused show closes the player again from inside the first close, which returns at
      // once: one stop, one end of the loop.
      {"a show refused at exit closes once",
       {{"opt_runapponexit", "2"}, {"opt_runapponexitfn", "@Locked.tesshow"},
        {"opt_runapponexitiflastslide", "0"}},
       1, {1, 1}, {}, "Main.tesshow"},
  };
  TRef<test::TRecordingApplication> app(new test::TRecordingApplication);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // GETTERMINATED answers true while the count is above 0, so a count left from the case before
    // would look like a program already ending.
    app->Terminates = 0;
    Put("Next.tesshow", PackedShow(ShowText("v")));
    Put("Locked.tesshow", PackedShow(ShowText("v", {{"opt_usepass", "1"}})));
    StartAt(false, InFolder(c.Main));
    Launches.clear();
    // Answers the password prompt of Locked.tesshow, which is how that show comes to be refused.
    Dialogs.LOADSCRIPT("cancel");
    // The end of the show is no action: the viewer reports it through OnChangePos with true. The
    // other cases close from within slide 2.
    if (c.Exit)
      Perform(c.Exit);
    else
      Viewer()->OnChangePos(Viewer(), true);
    EXPECT_EQ(Controller()->Answers, c.Answers);
    EXPECT_EQ(Launches, c.Launches);
    EXPECT_EQ(Form->GETCURRENTSHOWFILE(), In(c.ShowFile));
    // Only a close that ends the player stops the engine and the event loop.
    EXPECT_EQ(Playback.Stops, c.Answers.back() == 1 ? std::vector<int32_t>{300}
                                                     : std::vector<int32_t>{});
    // Still 1 for the answers {1, 1}: the nested close must not end the loop a second time.
    EXPECT_EQ(app->Terminates, c.Answers.back() == 1 ? 1 : 0);
    Playback.Stops.clear();
    Form.Reset();
  }
}

// Esc is the user's way out: whatever the show would start at its exit, or return to, the
// player ends.
TEST_F(MainFormActions, EscEndsThePlayerStartingNothing) {
  struct Case {
    const char* Name;
    std::vector<std::pair<std::string, std::string>> Main;
    bool Called;  // Esc in a show run by another, to return to it
  };
  // If Esc followed the first case's setting, the player could not be left: Main names itself, so
  // each exit would open it again.
  const Case cases[] = {
      {"a show naming itself at its exit",
       {{"opt_runapponexit", "2"},
        {"opt_runapponexitfn", "@Main.tesshow"},
        {"opt_runapponexitiflastslide", "0"}},
       false},
      {"a program at its exit",
       {{"opt_runapponexit", "1"},
        {"opt_runapponexitfn", "https://example.org/bye"},
        {"opt_runapponexitiflastslide", "0"}},
       false},
      {"a show to return to", {}, true},
  };
  TRef<test::TRecordingApplication> app(new test::TRecordingApplication);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    app->Terminates = 0;
    Put("Other.tesshow", PackedShow(ShowText("v")));
    StartAt(false, InFolder(c.Main));
    if (c.Called) {
      // Code 14 leaves a return entry. An exit by code 1 would follow it back to Main and answer
      // 0; Esc must not.
      ASSERT_TRUE(Perform(14, 0, In("Other.tesshow")));
      Viewer()->TakeCalls();
    }
    Launches.clear();
    uint16_t key = 27;
    Form->KEYPRESS(0, key, 1);
    EXPECT_EQ(Controller()->Answers, std::vector<int>{1});
    EXPECT_EQ(Launches, std::vector<std::string>{});
    // No open and no position: neither a follow-up show nor the caller was started.
    EXPECT_EQ(Viewer()->TakeCalls(), std::vector<std::string>{});
    EXPECT_EQ(app->Terminates, 1);
    EXPECT_EQ(Form->GETEXITCODE(), 0);
    Playback.Stops.clear();
    Form.Reset();
  }
}

// An engine that does not answer within its time (a frame taking minutes) does not keep the
// player open: the close ends the loop all the same, and the form says the engine is left.
TEST_F(MainFormActions, ACloseEndsTheLoopEvenWhenTheEngineDoesNotStop) {
  TRef<test::TRecordingApplication> app(new test::TRecordingApplication);
  // Both ways give the same answer and one wait of 300 ms; only GETENGINEABANDONED tells them
  // apart.
  for (const bool stops : {true, false}) {
    SCOPED_TRACE(stops ? "the engine stops" : "the engine is busy");
    app->Terminates = 0;
    Playback.EngineStops = stops;
    StartAt();
    Perform(1);
    EXPECT_EQ(Controller()->Answers, std::vector<int>{1});
    EXPECT_EQ(Playback.Stops, std::vector<int32_t>{300});
    EXPECT_EQ(app->Terminates, 1);
    EXPECT_EQ(Form->GETENGINEABANDONED(), !stops);
    Playback.Stops.clear();
    Form.Reset();
  }
}

// The engine's report that the show cannot play is no show's end: its message names the show,
// the player ends with a failure's status, and nothing the show names for its exit starts.
TEST_F(MainFormActions, AFailureShowsItsMessageThenEndsWithStatus1StartingNothing) {
  TRef<test::TRecordingApplication> app(new test::TRecordingApplication);
  // The show names itself for an exit at any slide. If the failure took the normal way out, an
  // "open" would appear among the viewer's calls.
  StartAt(false, InFolder({{"opt_runapponexit", "2"},
                           {"opt_runapponexitfn", "@Main.tesshow"},
                           {"opt_runapponexitiflastslide", "0"}}));
  Dialogs.LOADSCRIPT("ok");
  Dialogs.Records.clear();
  Viewer()->OnFailure(Viewer(), u"Can`t Start Show");
  EXPECT_EQ(DialogTexts(),
            std::vector<std::string>{"message: Can`t Start Show\r\"" + Dir() + "Main.tesshow\""});
  EXPECT_EQ(Controller()->Answers, std::vector<int>{1});
  EXPECT_EQ(Viewer()->TakeCalls(), std::vector<std::string>{});
  EXPECT_EQ(app->Terminates, 1);
  EXPECT_EQ(Form->GETEXITCODE(), 1);
}

// The flag of OnChangePos tells whether the end was reached. False closes nothing in the three
// modes; true closes only under "close".
TEST_F(MainFormActions, OnlyAClosingShowEndsAtItsEnd) {
  for (const char* mode : {"repeat", "stop", "close"}) {
    SCOPED_TRACE(mode);
    StartAt(false, {{"opt_repeat", mode}});
    Viewer()->OnChangePos(Viewer(), false);
    EXPECT_TRUE(Controller()->Answers.empty());
    Viewer()->OnChangePos(Viewer(), true);
    EXPECT_EQ(Controller()->Answers.size(), std::string(mode) == "close" ? 1u : 0u);
    Form.Reset();
  }
}

// The launcher runs while the first action is still being carried out, so the OnAction sent from
// inside it is nested. Were it obeyed, "position 2001" would be recorded.
TEST_F(MainFormActions, AnActionFromTheViewerDuringAnotherIsDropped) {
  StartAt();
  RUNAPPPROC::LAUNCHER = [this](const TLaunchRequest&) {
    Viewer()->OnAction(Viewer(), ActionInfo(3, 0, u""));
    return true;
  };
  Viewer()->OnAction(Viewer(), ActionInfo(10, 0, u"https://example.org"));
  EXPECT_EQ(Viewer()->TakeCalls(), std::vector<std::string>{});
  // The same action works once the first has returned, so the block ends together with the action
  // that caused it.
  Viewer()->OnAction(Viewer(), ActionInfo(3, 0, u""));
  EXPECT_EQ(Viewer()->TakeCalls(), std::vector<std::string>{"position 2001"});
}

// The recording viewer ignores a SETPAUSE that changes nothing. The empty list of the paused case
// therefore means that the show was never set playing, not that SETPAUSE was never called.
TEST_F(MainFormActions, PrintingASnapshotPausesTheShowMeanwhile) {
  for (bool paused : {false, true}) {
    SCOPED_TRACE(paused ? "paused" : "playing");
    StartAt(paused);
    Dialogs.Records.clear();
    Dialogs.LOADSCRIPT("close");
    Viewer()->OnSnapshot(Viewer(), nullptr);
    ASSERT_EQ(Dialogs.Records.size(), 1u);
    EXPECT_EQ(Dialogs.Records[0].Kind, "buttons");
    const std::vector<std::string> calls =
        paused ? std::vector<std::string>{} : std::vector<std::string>{"pause", "play"};
    EXPECT_EQ(Viewer()->Calls, calls);
    Form.Reset();
  }
}

// KeyEvents counts how often a key was passed on to the form's handlers; 0 means it was used up
// earlier, as Esc over a dialog. A key can do both: F1 over a dialog asks for help and is still
// passed on.
TEST_F(MainFormActions, KeyRouting) {
  struct Case {
    const char* Name;
    std::vector<std::string> Args;
    std::vector<std::pair<std::string, std::string>> Main;
    bool DialogOpen, Halted;
    uint16_t Key;
    TKeyAction Action;
    std::vector<std::string> Calls;
    int KeyEvents, Closes;
    // Without control, pressing Space or Right still releases a stop point but sends no position;
    // Left, or letting go of Space, leaves it halted.
    bool HaltedAfter;
  };
  const std::vector<std::pair<std::string, std::string>> noControl = {
      {"opt_synchpermitcontrol", "0"}};
  const Case cases[] = {
      {"a mapped key", {}, {}, false, false, 39, 1, {"position 2001"}, 1, 0, false},
      {"a key release", {}, {}, false, false, 39, 0, {}, 1, 0, false},
      {"Enter in start-up mode ends the show, alone", {"-startup"}, {}, false, false, 13, 1, {}, 0,
       1, false},
      {"Enter otherwise", {}, {}, false, false, 13, 1, {}, 1, 0, false},
      {"Esc over a dialog closes the dialog", {}, {}, true, false, 27, 1, {"closedialog"}, 0, 0,
       false},
      {"other keys over a dialog stop there", {}, {}, true, false, 39, 1, {}, 0, 0, false},
      {"F1 over a dialog asks the engine for help", {}, {}, true, false, 112, 1, {"help"}, 1, 0,
       false},
      {"Space without control releases a halt", {}, noControl, false, true, 32, 1, {}, 1, 0,
       false},
      {"Right without control releases a halt", {}, noControl, false, true, 39, 1, {}, 1, 0,
       false},
      {"Left without control does not", {}, noControl, false, true, 37, 1, {}, 1, 0, true},
      {"Space released without control does not", {}, noControl, false, true, 32, 0, {}, 1, 0,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    auto args = c.Args;
    // The show must come first: a plain argument behind a switch such as -startup is not taken as
    // a show.
    args.insert(args.begin(), "Main.tesshow");
    Put("Main.tesshow", PackedShow(ActionShow(c.Main)));
    Start(args);
    Viewer()->Position = 1500;
    Viewer()->TakeCalls();
    Playback.DialogOpen = c.DialogOpen;
    Playback.Halted = c.Halted;
    TRef<test::TFormEventCounter> events(new test::TFormEventCounter(Form.get(), {FORMEVENT_KEY}));
    uint16_t key = c.Key;
    Form->KEYPRESS(0, key, c.Action);
    EXPECT_EQ(Viewer()->Calls, c.Calls);
    EXPECT_EQ(events->Counts[FORMEVENT_KEY], c.KeyEvents);
    EXPECT_EQ(static_cast<int>(Controller()->Answers.size()), c.Closes);
    EXPECT_EQ(Playback.Halted, c.HaltedAfter);
    events.Reset();
    Form.Reset();
  }
}

// The time since creation has to be an unsigned difference, which survives the wrap: 0x100 -
// 0xFFFFFE00 = 768. Comparing the clock with start + 1000 would let the first click through,
// because that sum wraps to 0x1E8, far below 0xFFFFFE00.
TEST_F(MainFormActions, MouseIsIgnoredForASecondAcrossAClockWrap) {
  Playback.Now = 0xFFFFFE00u;  // 512 ms before the clock wraps
  // The clock is set before this, as the form's first second counts from its creation.
  StartAt();
  TRef<test::TFormEventCounter> events(new test::TFormEventCounter(Form.get(), {FORMEVENT_MOUSE}));
  struct Step {
    uint32_t Now;
    bool Passes;
  };
  // The last step sets the clock back to the creation time, so the difference is 0 again. It
  // passes only if the form remembers that the second is over.
  const Step steps[] = {
      {0xFFFFFE00u, false},  // at creation
      {0x00000100u, false},  // 768 ms on, past the wrap
      {0x000001E7u, false},  // 999 ms on
      {0x000001E8u, true},   // 1000 ms on
      {0xFFFFFE00u, true},   // open for good, whatever the clock says later
  };
  // The event counter keeps a running total, so the expected number grows with each click let
  // through.
  int passed = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.Now);
    Playback.Now = s.Now;
    Form->MOUSE(0, 10, 20, 1, 1);
    if (s.Passes) ++passed;
    EXPECT_EQ(Viewer()->TakeCalls().size(), s.Passes ? 1u : 0u);
    EXPECT_EQ(events->Counts[FORMEVENT_MOUSE], passed);
  }
}

TEST_F(MainFormActions, MouseRouting) {
  // "Next slide" maps the left button to action 3, the code for next.
  StartAt(false, {{"opt_leftmouse", "Next slide"}});
  // From 5000 to 6000: without this step the clicks would fall in the first second and be ignored.
  Playback.Now += 1000;
  // A mapped click goes to the viewer with its action, so the slide sees it first.
  Form->MOUSE(0, 10, 20, 1, 2);
  EXPECT_EQ(Viewer()->TakeCalls(), std::vector<std::string>{"mouse 2 action 3"});
  Form->MOUSE(0, 10, 20, 0, 0);
  EXPECT_EQ(Viewer()->TakeCalls(), std::vector<std::string>{"mouse 0 10,20"});
  // With the cursor hidden, the form carries the action out itself.
  Form->GETMOUSEMONITOR()->SETMOUSEFREEZED(true);
  Form->MOUSE(0, 10, 20, 1, 2);
  EXPECT_EQ(Viewer()->TakeCalls(), std::vector<std::string>{"position 2001"});
  Form->MOUSE(0, 10, 20, 0, 0);
  EXPECT_EQ(Viewer()->TakeCalls(), std::vector<std::string>{});
}

// The freeze comes first: -1 while frozen, whatever lies below. Otherwise the cursor is -21 over
// an image with an action, while a button keeps 0.
TEST_F(MainFormActions, CursorFollowsTheHoverAndTheFreeze) {
  StartAt();
  Playback.HoverHasAction = true;
  Playback.HoverClass = "TTesImage";
  Form->CHECKMOUSECURSOR(nullptr);
  EXPECT_EQ(Form->GETCURSOR(), -21);
  Playback.HoverClass = "TTesButton";
  Form->CHECKMOUSECURSOR(nullptr);
  EXPECT_EQ(Form->GETCURSOR(), 0);
  TMouseMonitor* monitor = Form->GETMOUSEMONITOR();
  monitor->SETMOUSEFREEZED(true);
  EXPECT_EQ(Form->GETCURSOR(), -1);
  Form->CHECKMOUSECURSOR(nullptr);
  EXPECT_EQ(Form->GETCURSOR(), -1);
  monitor->SETMOUSEFREEZED(false);
  EXPECT_EQ(Form->GETCURSOR(), 0);
  // Over the navigation panel the cursor stays.
  Playback.HoverClass = "NavPanel";
  // Over the panel the freeze itself is refused: the monitor stays unfrozen, not just the cursor
  // visible.
  monitor->SETMOUSEFREEZED(true);
  EXPECT_FALSE(monitor->GETMOUSEFREEZED());
  EXPECT_EQ(Form->GETCURSOR(), 0);
}

// Shift 8 turns a notch into a slide step. Without it, or with 2 set as well, a notch seeks 700
// ms, forward for a negative delta: 1500 - 700 = 800, 1500 + 2 * 700 = 2900, 1500 + 700 = 2200.
TEST_F(MainFormActions, Wheel) {
  struct Case {
    uint8_t Shift;
    int32_t Delta;
    std::vector<std::string> Calls;
  };
  const Case cases[] = {
      {8, -1, {"position 2001"}},
      {8, 1, {"position 0"}},
      {0, 1, {"position 800"}},
      {0, -2, {"position 2900"}},
      {8 | 2, -1, {"position 2200"}},
  };
  for (const Case& c : cases) {
    StartAt();
    Form->WHEEL(c.Shift, 0, 0, c.Delta);
    // The cast prints the shift as a number; a uint8_t would come out as a character.
    EXPECT_EQ(Viewer()->Calls, c.Calls) << int(c.Shift) << " " << c.Delta;
    Form.Reset();
  }
  // The turn that gave 2001 above does nothing once the show locks the wheel.
  StartAt(false, {{"opt_lockwheel", "1"}});
  Form->WHEEL(8, 0, 0, -1);
  EXPECT_TRUE(Viewer()->Calls.empty());
}

}  // namespace
}  // namespace sp
