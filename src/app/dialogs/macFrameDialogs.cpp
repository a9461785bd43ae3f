/*
 * Fills the shell's dialog hooks with the platform's windows, so that portable code reaches GTK
 * through function pointers. The open and save dialogs make a new panel for each run and take its
 * result over only when the user accepts. A script named by the environment is loaded once the
 * hooks are set, and is held until shut-down releases it ahead of the hooks.
 */
#include "app/dialogs/macFrameDialogs.h"

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include "base/log/wpLog.h"
#include "base/text/mvUTF8.h"
#include "platform/gatekeeper/MACGATEKEEPER.h"
#include "platform/gtk/WPMOUSE.h"
#include "platform/gtk/macCustomDialogs.h"
#include "platform/gtk/macDialogs.h"
#include "ui/dialogs/mvScriptedDialogs.h"
#include "ui/dialogs/mvShellDialogs.h"
#include "ui/forms/mvFormUtils.h"

namespace sp {
namespace {

// The multi-button window of the seam over the GTK window.
class TGtkMultibuttonWindow : public TMultibuttonWindow {
 public:
  void SETCAPTION(const std::u16string& caption) override { Dialog->SETCAPTION(caption); }
  int32_t ADDBUTTON(const std::u16string& caption, TClick onClick) override {
    Dialog->ADDBUTTON(caption)->OnClick = [onClick](TMacControl*) {
      // The handler holds its own copy of the callback, and a button added without one does
      // nothing here when clicked.
      if (onClick) onClick();
    };
    return LastIndex();
  }
  int32_t ADDCHECKBOX(const std::u16string& caption) override {
    Dialog->ADDCHECKBOX(caption);
    return LastIndex();
  }
  // False for an index out of range and for one that belongs to a button, because the cast then
  // finds no check box.
  bool GETCHECKED(int32_t index) override {
    const auto& controls = Dialog->GETCONTROLS();
    if (index < 0 || static_cast<size_t>(index) >= controls.size()) return false;
    auto* box = dynamic_cast<TCheckBox*>(controls[index].get());
    return box && box->GETCHECKED();
  }
  void EXECUTE() override { Dialog->EXECUTE(); }

 protected:
  void DISPOSE() override {
    Dialog.Reset();
    TMultibuttonWindow::DISPOSE();
  }

 private:
  // Buttons and check boxes share one list, so an index counts both kinds: with three controls
  // held, the newest is 2. GETCHECKED looks up the same list.
  int32_t LastIndex() const { return static_cast<int32_t>(Dialog->GETCONTROLS().size()) - 1; }
  TRef<TMultibuttonDialog> Dialog{new TMultibuttonDialog};
};

std::unique_ptr<TScriptedDialogs> Scripted;

bool InstallScriptFromEnvironment() {
  const char* file = std::getenv(macFrameDialogs::SCRIPTVARIABLE);
  if (!file || !*file) return false;
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  auto scripted = std::make_unique<TScriptedDialogs>();
  // A file that cannot be read or parsed is only logged. The scripted dialogs are installed all
  // the same, so a bad script does not bring the platform's windows back.
  if (!in || !scripted->LOADSCRIPT(text.str())) {
    LOG()->STR(u"Dialog script unreadable, every dialog is refused: " + UTF8TOWIDESTRING(file));
  }
  Scripted = std::move(scripted);
  return true;
}

}  // namespace

bool TCabonFrameFormOpenDialog::DOEXECUTE(TRefObject* /*Root*/) {
  TRef<TNavOpenDialog> panel(new TNavOpenDialog);
  const bool accepted = panel->EXECUTE();
  if (accepted) {
    for (const std::u16string& file : panel->Files) Files->ADD(file);
  }
  return accepted;
}

bool TCarbonFrameSaveDialog::DOEXECUTE(TRefObject* /*Root*/) {
  TRef<TNavSaveDialog> panel(new TNavSaveDialog);
  panel->FileName = FileName;
  const bool accepted = panel->EXECUTE();
  // The suggested name stays as it was when the panel is cancelled.
  if (accepted) FileName = panel->GETFILENAME();
  return accepted;
}

TFrameFormOpenDialog* MACALLOCOPENDIALOG(TRefObject* services, TRefObject* root) {
  return new TCabonFrameFormOpenDialog(services, root);
}

TFrameFormSaveDialog* MACALLOCSAVEDIALOG(TRefObject* services, TRefObject* root) {
  return new TCarbonFrameSaveDialog(services, root);
}

namespace macFrameDialogs {

void InitUnit() {
  mvFormUtils::GETMOUSEPOS = GETMOUSEPOS;
  mvShellDialogs::ISTRANSLOCATED = MACGATEKEEPER::ISTRANSLOCATED;
  mvShellDialogs::SHOWMESSAGE = SHOWMESSAGE;
  mvShellDialogs::ASKQUESTION = SHOWQUESTION;
  mvShellDialogs::QUERYPASSWORD = QUERYPASSWORD;
  mvShellDialogs::ALLOCMULTIBUTTONDIALOG = []() -> TMultibuttonWindow* {
    return new TGtkMultibuttonWindow;
  };
  ALLOCOPENDIALOG = MACALLOCOPENDIALOG;
  ALLOCSAVEDIALOG = MACALLOCSAVEDIALOG;
  // Last, so that none of the assignments above can replace what the script sets up.
  InstallScriptFromEnvironment();
}

void DoneUnit() {
  Scripted.reset();
  mvShellDialogs::DoneUnit();
  mvFormUtils::DoneUnit();
}

}  // namespace macFrameDialogs
}  // namespace sp
