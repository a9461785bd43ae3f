// The standard dialogs the shell needs, over GTK: the message box (a warning with one OK button),
// a yes/no question, and the open and save panels (GtkFileChooserDialog). Each is modal, transient
// for the player's window, and returns when the viewer has answered, or as cancelled when the
// operating system asks the program to quit.
//
// Threads: main thread only.
#pragma once

#include <string>
#include <vector>

#include "base/core/SysObj2.h"

typedef struct _GtkWidget GtkWidget;

namespace sp {

// An empty title shows the message as the heading; otherwise the title heads the message.
void SHOWMESSAGE(const std::u16string& title, const std::u16string& message);
// True when the viewer answered yes.
bool SHOWQUESTION(const std::u16string& title, const std::u16string& message);

class TNavDialog : public TRefObject {
 public:
  virtual bool EXECUTE() = 0;
  // The panel while it runs (tests answer it), else nil.
  GtkWidget* GETPANEL() const { return Panel; }

 protected:
  GtkWidget* Panel = nullptr;
};

class TNavOpenDialog : public TNavDialog {
 public:
  // True when the viewer accepted; Files holds the chosen full paths then.
  bool EXECUTE() override;
  std::vector<std::u16string> Files;
};

class TNavSaveDialog : public TNavDialog {
 public:
  // Offers FileName (a bare name, or a full path whose folder the panel opens); true when the
  // viewer accepted, with FileName the confirmed full path. An existing file is replaced without
  // asking: whoever saves decides.
  bool EXECUTE() override;
  std::u16string GETFILENAME() const { return FileName; }
  std::u16string FileName;
};

}  // namespace sp
