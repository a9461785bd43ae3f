/*
 * Holds the hooks that make the file dialogs, and wraps the platform's open panel so that
 * acceptance without a file counts as refusal.
 */
#include "ui/dialogs/mvFrameDialogs.h"

namespace sp {

constinit THook<TAllocOpenDialogProc> ALLOCOPENDIALOG = nullptr;
constinit THook<TAllocSaveDialogProc> ALLOCSAVEDIALOG = nullptr;

TFrameFormOpenDialog::TFrameFormOpenDialog(TRefObject* services, TRefObject* root)
    : Services(services), Root(root), Files(new TStringList) {}

void TFrameFormOpenDialog::DISPOSE() {
  Free(Files);
  Files = nullptr;
  TRefObject::DISPOSE();
}

bool TFrameFormOpenDialog::EXECUTE() {
  // Files keeps the last run's names, so a repeated dialog would otherwise report an old choice.
  Files->CLEAR();
  const bool accepted = DOEXECUTE(Root) && Files->GETCOUNT() > 0;
  FileName = accepted ? Files->GETSTRING(0) : std::u16string();
  return accepted;
}

TFrameFormSaveDialog::TFrameFormSaveDialog(TRefObject* services, TRefObject* root)
    : Services(services), Root(root) {}

}  // namespace sp
