// The portable file dialogs: an open dialog that answers the files chosen, and a save dialog
// that answers one file name. The platform makes their objects through ALLOCOPENDIALOG and
// ALLOCSAVEDIALOG and runs its own panels in DOEXECUTE.
//
// Threads: main thread only (the panels run modally in the main loop).
#pragma once

#include <string>

#include "base/core/Hooks.h"
#include "base/core/SysObj2.h"
#include "base/text/mvStrings.h"

namespace sp {

class TFrameFormOpenDialog : public TRefObject {
 public:
  // Services and Root are kept, not owned; the player passes nil for both.
  TFrameFormOpenDialog(TRefObject* Services, TRefObject* Root);

  // True only when the platform accepted and chose at least one file; the chosen name is then
  // the first file, and empty otherwise.
  bool EXECUTE();

  TRefObject* Services = nullptr;
  TRefObject* Root = nullptr;
  // Owned; the platform fills it in DOEXECUTE.
  TStringList* Files = nullptr;
  std::u16string FileName;

 protected:
  void DISPOSE() override;
  virtual bool DOEXECUTE(TRefObject* Root) = 0;
};

class TFrameFormSaveDialog : public TRefObject {
 public:
  TFrameFormSaveDialog(TRefObject* Services, TRefObject* Root);

  // Runs the panel offering FileName; on acceptance FileName is the confirmed full path, and on
  // refusal it stays as it was.
  bool EXECUTE() { return DOEXECUTE(Root); }

  TRefObject* Services = nullptr;
  TRefObject* Root = nullptr;
  std::u16string FileName;

 protected:
  virtual bool DOEXECUTE(TRefObject* Root) = 0;
};

using TAllocOpenDialogProc = TFrameFormOpenDialog* (*)(TRefObject* Services, TRefObject* Root);
using TAllocSaveDialogProc = TFrameFormSaveDialog* (*)(TRefObject* Services, TRefObject* Root);

// Empty until the platform fills them at start-up.
extern THook<TAllocOpenDialogProc> ALLOCOPENDIALOG;
extern THook<TAllocSaveDialogProc> ALLOCSAVEDIALOG;

}  // namespace sp
