// The one seam through which the shell's dialog routines reach the platform's dialogs: the message
// box, the yes/no question, the password window and the multi-button window (the open and save
// panels come through the hooks of mvFrameDialogs), and the translocation test. The shell fills
// the hooks at start-up with the platform's windows, or with the scripted stand-in
// (mvScriptedDialogs) that tests use. An empty hook behaves as a dialog the viewer refused.
//
// Threads: main thread only; hooks are set during start-up and by tests between their cases.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "base/core/Hooks.h"
#include "base/core/SysObj2.h"

namespace sp {

// A modal window with a column of buttons and check boxes, ended by the viewer; the buttons
// run their handlers while it stays open.
class TMultibuttonWindow : public TRefObject {
 public:
  using TClick = std::function<void()>;
  virtual void SETCAPTION(const std::u16string& caption) = 0;
  // Controls are numbered from 0 in the order added, buttons and check boxes together.
  virtual int32_t ADDBUTTON(const std::u16string& caption, TClick onClick) = 0;
  virtual int32_t ADDCHECKBOX(const std::u16string& caption) = 0;
  // False for an index that is not a check box.
  virtual bool GETCHECKED(int32_t index) = 0;
  // Returns when the viewer has closed the window.
  virtual void EXECUTE() = 0;
};

namespace mvShellDialogs {

using TShowMessageProc =
    std::function<void(const std::u16string& title, const std::u16string& text)>;
// True for yes.
using TAskQuestionProc =
    std::function<bool(const std::u16string& title, const std::u16string& text)>;
// True when the viewer confirmed; password is the typed text then, empty otherwise.
using TQueryPasswordProc = std::function<bool(
    const std::u16string& caption, const std::u16string& text, std::u16string& password)>;
using TAllocMultibuttonProc = std::function<TMultibuttonWindow*()>;
// True when the player runs from a translocated copy; path is then the untranslocated bundle.
using TTranslocatedProc = std::function<bool(std::u16string& path)>;

extern THook<TShowMessageProc> SHOWMESSAGE;
extern THook<TAskQuestionProc> ASKQUESTION;
extern THook<TQueryPasswordProc> QUERYPASSWORD;
extern THook<TAllocMultibuttonProc> ALLOCMULTIBUTTONDIALOG;
extern THook<TTranslocatedProc> ISTRANSLOCATED;

// Empties every hook of this unit and of mvFrameDialogs.
void DoneUnit();

}  // namespace mvShellDialogs
}  // namespace sp
