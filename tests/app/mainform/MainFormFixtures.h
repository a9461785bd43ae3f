// The main form without a display or an engine: a viewer that records every request and keeps
// the pause and position it was given, a playback stand-in whose engine state and clock the test
// sets, a form controller whose CLOSE asks the form as the platform's does, and a scope that sets
// the command line, the program file, the launcher and the screen-saver hooks for one test and
// restores them. Header-only.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ContainerWriter.h"
#include "ProjectTextBuilder.h"
#include "TempFolder.h"
#include "app/mainform/MainUnit.h"
#include "base/core/wpCommandLine.h"
#include "base/files/WPFILEUTILS.h"
#include "base/text/mvUTF8.h"
#include "base/threads/mvApplication.h"
#include "engine/playback/ShowViewerFixtures.h"
#include "engine/playback/mvTesShowViewer.h"
#include "platform/launch/RUNAPPPROC.h"
#include "platform/screensaver/MVSCREENSAVERUTILS.h"
#include "presentation/show/mvTesLoader2.h"
#include "ui/dialogs/mvScriptedDialogs.h"
#include "ui/forms/mvFormUtils.h"

namespace sp::test {

inline std::string Narrow(const std::u16string& text) {
  return std::string(text.begin(), text.end());
}

class TRecordingViewer : public TTesShowViewer {
 public:
  using TTesShowViewer::TTesShowViewer;

  void SETENABLEDREPSTOP(bool value) override { RepStop = value; }
  bool OPEN(TFileAccessor*, TIniFile* ini, int32_t positionMs) override {
    Calls.push_back("open " + Narrow(ini->READSTRING(u"Main", u"TesVersion", u"")) + " " +
                    std::to_string(positionMs));
    Position = positionMs;
    return Opens;
  }
  // What OPEN answers: false as when the engine's thread cannot start.
  bool Opens = true;
  void SETPAUSE(bool value) override {
    if (value == Paused) return;
    Paused = value;
    Calls.push_back(value ? "pause" : "play");
  }
  void SETPOSITION(int32_t ms) override {
    Calls.push_back("position " + std::to_string(ms));
    if (ms >= 0) Position = ms;
  }
  void SETPOSITION(int32_t ms, bool paused) override {
    SETPOSITION(ms);
    SETPAUSE(paused);
  }
  void PROCESSMOUSE(uint32_t, int32_t x, int32_t y, int32_t, TMouseAction action) override {
    Calls.push_back("mouse " + std::to_string(action) + " " + std::to_string(x) + "," +
                    std::to_string(y));
  }
  void PROCESSMOUSEEX(uint32_t, int32_t, int32_t, int32_t, TMouseAction action,
                      const TTesActionInfo& info) override {
    Calls.push_back("mouse " + std::to_string(action) + " action " + std::to_string(info.Action));
  }
  void ASYNCGETSNAPSHOT() override { Calls.push_back("snapshot"); }
  void POSTHELP() override { Calls.push_back("help"); }
  void POSTCLOSEDIALOG() override { Calls.push_back("closedialog"); }
  bool GETPAUSED() const override { return Paused; }
  int32_t GETPOSITION() const override { return Position; }

  std::vector<std::string> TakeCalls() { return std::exchange(Calls, {}); }

  std::vector<std::string> Calls;
  bool Paused = true;
  int32_t Position = 0;
  bool RepStop = false;
};

class TFakePlayback : public TMainFormPlayback {
 public:
  TTesShowViewer* NEWVIEWER(TMvForm* form) override {
    auto* viewer = new TRecordingViewer(form);
    viewer->Opens = ViewerOpens;
    return viewer;
  }
  bool ENGINERUNNING(TTesShowViewer*) override { return Running; }
  bool ISDIALOGMODE(TTesShowViewer*) override { return DialogOpen; }
  bool GETHALTED(TTesShowViewer*) override { return Halted; }
  void RELEASEHALT(TTesShowViewer*) override {
    Halted = false;
    ++HaltReleases;
  }
  bool GETHOVERHASACTION(TTesShowViewer*) override { return HoverHasAction; }
  std::string GETHOVERCLASSNAME(TTesShowViewer*) override { return HoverClass; }
  bool STOPENGINE(TTesShowViewer*, int32_t waitMs) override {
    Stops.push_back(waitMs);
    return EngineStops;
  }
  uint32_t CLOCK() override { return Now; }

  // What the viewers made answer to OPEN.
  bool ViewerOpens = true;
  bool Running = true;
  bool DialogOpen = false;
  bool Halted = false;
  int HaltReleases = 0;
  bool HoverHasAction = false;
  std::string HoverClass;
  std::vector<int32_t> Stops;
  // What STOPENGINE answers: false as for an engine busy with a long frame.
  bool EngineStops = true;
  uint32_t Now = 5000;
};

// CLOSE asks the form, as the platform's controller does, and keeps the answers.
class TClosingFormController : public TFakeFormController {
 public:
  using TFakeFormController::TFakeFormController;
  void CLOSE() override {
    TMvCloseAction action = 1;
    Form->CLOSEQUERY(action);
    Answers.push_back(action);
  }
  std::vector<int> Answers;
};

inline void AllocClosingFormController(TMvForm* form) { new TClosingFormController(form); }

// The project text of a packed or loose show: version, [Main] keys, and slides that end at the
// given points without transitions.
inline std::string ShowText(const std::string& version,
                            const std::vector<std::pair<std::string, std::string>>& main = {},
                            const std::vector<int>& synchpos = {1000, 2000, 3000}) {
  ProjectTextBuilder b;
  b.Section("Main").Key("TesVersion", version);
  for (const auto& [key, value] : main) b.Key(key, value);
  b.Section("Times").Key("opt_slidescount", std::to_string(synchpos.size()));
  for (size_t i = 0; i < synchpos.size(); ++i)
    b.Key("opt_synchpos" + std::to_string(i + 1), std::to_string(synchpos[i]));
  return b.Text();
}

inline std::string PackedShow(const std::string& projectText) {
  return ContainerWriter().Add("Project.tes", projectText).Build();
}

class MainFormTest : public ::testing::Test {
 protected:
  MainFormTest() {
    RUNAPPPROC::LAUNCHER = [this](const TLaunchRequest& request) {
      Launches.push_back(request.Target);
      return true;
    };
    BLOCKSCREENSAVER = [] { return true; };
    ISALREADYSTARTED = [] { return false; };
  }
  ~MainFormTest() override {
    if (Form) Form.Reset();
    Free(mvTesLoader2::CURRENTSHOW.exchange(nullptr));
    mvTesLoader2::REPLACEEXEBYPREVIEWFILE = {};
    INITCOMMANDS(wpCommandLine::ProgramArguments());
    PROGRAMSTARTPATH = SavedStartPath;
    TESPROGRAMFILE = SavedProgramFile;
    RUNAPPPROC::LAUNCHER = SavedLauncher;
    BLOCKSCREENSAVER = SavedBlock;
    ISALREADYSTARTED = SavedStarted;
  }

  // The test's folder (with Sub) and a path in it.
  std::string Dir() const { return Folder.Path() + "/" + Sub; }
  std::u16string In(const std::string& relative) const { return UTF8TOWIDESTRING(Dir() + relative); }
  void Put(const std::string& relative, const std::string& content) const {
    Folder.Put(Sub + relative, content);
  }
  // The player's command line (after its path), started in the test's folder, with the program
  // file given relative to the folder.
  void Start(std::vector<std::string> args, const std::string& programFile = "bin/player") {
    args.insert(args.begin(), Dir() + programFile);
    INITCOMMANDS(args);
    PROGRAMSTARTPATH = In("");
    PROGRAMSTARTPATH.pop_back();
    TESPROGRAMFILE = In(programFile);
    Form.Reset(new TMainForm(AllocClosingFormController, &Playback));
  }
  TRecordingViewer* Viewer() const { return static_cast<TRecordingViewer*>(Form->GETVIEWER()); }
  TClosingFormController* Controller() const {
    return static_cast<TClosingFormController*>(Form->GETCONTROLLER());
  }
  TTesShowLocator* Show() const { return mvTesLoader2::CURRENTSHOW.load(); }
  std::string ShowVersion() const { return Show() ? Narrow(Show()->Version) : "<none>"; }
  std::vector<std::string> DialogTexts() const {
    std::vector<std::string> texts;
    for (const TDialogRecord& r : Dialogs.Records) texts.push_back(r.Kind + ": " + Narrow(r.Text));
    return texts;
  }

  TempFolder Folder;
  // A folder below Folder for one case of a table ("" or ending in '/').
  std::string Sub;
  TScriptedDialogs Dialogs;
  TFakePlayback Playback;
  TRef<TMainForm> Form;
  std::vector<std::string> Launches;

 private:
  std::u16string SavedStartPath = PROGRAMSTARTPATH;
  std::u16string SavedProgramFile = TESPROGRAMFILE;
  TLauncherProc SavedLauncher = RUNAPPPROC::LAUNCHER;
  TScreenSaverProc SavedBlock = BLOCKSCREENSAVER;
  TScreenSaverProc SavedStarted = ISALREADYSTARTED;
};

}  // namespace sp::test

namespace sp::test {

// Counts the form events it is bound to.
class TFormEventCounter : public TEventHandler {
 public:
  TFormEventCounter(TMvForm* form, std::initializer_list<int32_t> ids) {
    for (int32_t id : ids) form->GETEVENTS()->REGEVENTHANDLER(id, this);
  }
  void EVENTPROC(TRefObject*, int32_t eventId, TRefObject*) override { ++Counts[eventId]; }
  std::map<int32_t, int> Counts;
};

}  // namespace sp::test

namespace sp::test {

// The application object of a test: it counts the requests to end the event loop.
class TRecordingApplication : public TApplication {
 public:
  void POST(uint32_t, TRefObject* data) override { Free(data); }
  void SEND(uint32_t, TRefObject*) override {}
  void FINALIZE() override {}
  bool GETTERMINATED() override { return Terminates > 0; }
  std::u16string GETTITLE() override { return {}; }
  void SETTITLE(const std::u16string&) override {}
  void INITIALIZE() override {}
  void RUN() override {}
  void TERMINATE() override { ++Terminates; }
  void LOCKEXIT(TRefObject*) override {}
  void UNLOCKEXIT(TRefObject*) override {}
  int Terminates = 0;
};

}  // namespace sp::test
