// The scripted stand-in for every platform dialog of the seam: it records what each dialog showed
// and answers from a queue of answers instead of asking anyone, so that tests (and whole-program
// runs that choose it through the environment) never wait on a window.
//
// Threads: main thread only, like the dialogs it stands in for.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "ui/dialogs/mvFrameDialogs.h"
#include "ui/dialogs/mvShellDialogs.h"

namespace sp {

// What one dialog showed.
struct TDialogRecord {
  // "message", "question", "password", "buttons", "open" or "save".
  std::string Kind;
  std::u16string Title;
  // The message or question, the password label, the name a save panel offered.
  std::u16string Text;
  // The multi-button window's controls in the order added.
  std::vector<std::u16string> Buttons;
  std::vector<std::u16string> CheckBoxes;
  // The answer given was the default refusal: the script had none left.
  bool Unscripted = false;
};

// How the viewer answers one dialog.
struct TDialogAnswer {
  // Ok, yes, a confirmed panel; false is cancel, no, or a panel dismissed.
  bool Accept = true;
  // Typed into the password field.
  std::u16string Text;
  // Chosen in a panel (an accepted panel without files reports success with no file).
  std::vector<std::u16string> Files;
  // Multi-button window: the controls ticked first, then the controls clicked in order; the
  // window is closed after them.
  std::vector<int32_t> Ticks;
  std::vector<int32_t> Clicks;
};

class TScriptedDialogs {
 public:
  // Fills every hook of the seam with this stand-in; the hooks it replaced come back when it goes.
  TScriptedDialogs();
  ~TScriptedDialogs();
  TScriptedDialogs(const TScriptedDialogs&) = delete;
  TScriptedDialogs& operator=(const TScriptedDialogs&) = delete;

  void ANSWER(TDialogAnswer answer) { Answers.push_back(std::move(answer)); }
  // One answer a line: "ok", "yes", "cancel", "no", "close", "text WORDS", "file PATH", "nofile",
  // and for the multi-button window "tick N..." and "click N..." (both may stand on one line).
  // False, with nothing queued, when a line cannot be read.
  bool LOADSCRIPT(std::string_view script);

  std::vector<TDialogRecord> Records;
  // What ISTRANSLOCATED answers: the untranslocated bundle path, when set.
  bool Translocated = false;
  std::u16string UntranslocatedPath;

  // The answer for the dialog just recorded; the refusal when none is queued.
  TDialogAnswer NEXTANSWER();
  void RECORD(TDialogRecord record);

 private:
  std::deque<TDialogAnswer> Answers;
  bool NextUnscripted = false;
  mvShellDialogs::TShowMessageProc OldMessage;
  mvShellDialogs::TAskQuestionProc OldQuestion;
  mvShellDialogs::TQueryPasswordProc OldPassword;
  mvShellDialogs::TAllocMultibuttonProc OldMultibutton;
  mvShellDialogs::TTranslocatedProc OldTranslocated;
  TAllocOpenDialogProc OldOpen = nullptr;
  TAllocSaveDialogProc OldSave = nullptr;
  TScriptedDialogs* OldActive = nullptr;
};

// The stand-in whose hooks are installed (the last one made), or nil.
TScriptedDialogs* ACTIVESCRIPTEDDIALOGS();

}  // namespace sp
