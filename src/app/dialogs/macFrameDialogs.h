// Plugs the platform's dialogs into the shell's dialog seam at start-up: the GTK message box,
// question, password and multi-button windows and open and save panels, the translocation test
// and the mouse position. When the environment names a dialog script (SP_DIALOG_SCRIPT), the
// scripted stand-in answers every dialog from it instead, and logs what each one showed.
//
// Threads: main thread only.
#pragma once

#include "ui/dialogs/mvFrameDialogs.h"

namespace sp {

// The portable dialogs over the platform's panels.
class TCabonFrameFormOpenDialog : public TFrameFormOpenDialog {
 public:
  using TFrameFormOpenDialog::TFrameFormOpenDialog;

 protected:
  bool DOEXECUTE(TRefObject* Root) override;
};

class TCarbonFrameSaveDialog : public TFrameFormSaveDialog {
 public:
  using TFrameFormSaveDialog::TFrameFormSaveDialog;

 protected:
  bool DOEXECUTE(TRefObject* Root) override;
};

TFrameFormOpenDialog* MACALLOCOPENDIALOG(TRefObject* services, TRefObject* root);
TFrameFormSaveDialog* MACALLOCSAVEDIALOG(TRefObject* services, TRefObject* root);

namespace macFrameDialogs {
// The environment variable that names a dialog script.
inline constexpr char SCRIPTVARIABLE[] = "SP_DIALOG_SCRIPT";
void InitUnit();
void DoneUnit();
}  // namespace macFrameDialogs

}  // namespace sp
