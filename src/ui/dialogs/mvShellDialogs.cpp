/*
 * Keeps the shell's dialog hooks, empty until filled. DoneUnit also clears the two file dialog
 * hooks, so one call detaches the dialogs of both units.
 */
#include "ui/dialogs/mvShellDialogs.h"

#include "ui/dialogs/mvFrameDialogs.h"

namespace sp::mvShellDialogs {

THook<TShowMessageProc> SHOWMESSAGE;
THook<TAskQuestionProc> ASKQUESTION;
THook<TQueryPasswordProc> QUERYPASSWORD;
THook<TAllocMultibuttonProc> ALLOCMULTIBUTTONDIALOG;
THook<TTranslocatedProc> ISTRANSLOCATED;

void DoneUnit() {
  SHOWMESSAGE = nullptr;
  ASKQUESTION = nullptr;
  QUERYPASSWORD = nullptr;
  ALLOCMULTIBUTTONDIALOG = nullptr;
  ISTRANSLOCATED = nullptr;
  ALLOCOPENDIALOG = nullptr;
  ALLOCSAVEDIALOG = nullptr;
}

}  // namespace sp::mvShellDialogs
