// The two small modal windows the shell needs that GTK has no ready-made form of: the password
// prompt and the window with a column of buttons and check boxes (the print dialog). Each is a
// GtkWindow with the dialog type hint whose content is a root control (GtkFixed), so the controls
// stand at the positions given here; both are centred on the main display, transient for the
// player's window and modal in a nested main loop.
//
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/core/SysObj2.h"
#include "base/core/Types.h"
#include "platform/gtk/macControls.h"

typedef struct _GtkWindow GtkWindow;
typedef struct _GMainLoop GMainLoop;

namespace sp {

// A modal dialog window with a fixed-position content; Esc presses the cancel button when there
// is one, and otherwise ends the window like its close box.
class TCustomDialogWindow : public TRefObject {
 public:
  TCustomDialogWindow();
  GtkWindow* GETHANDLE() const { return Window; }
  macControls::TRootControl* GETCONTENT() const { return Content.get(); }
  void SETCAPTION(const std::u16string& caption);
  std::u16string GETCAPTION() const;
  // The client area's size, centred on the main display.
  void SETCLIENTSIZECENTERED(int32_t width, int32_t height);
  // Shows the window and returns when ENDMODAL ended it (or its close box, or Esc).
  void RUNMODAL();
  void ENDMODAL();
  bool GETMODALRUNNING() const { return Loop != nullptr; }

 protected:
  void DISPOSE() override;
  // Esc without a cancel button, and the close box.
  virtual void CLOSEBYUSER() { ENDMODAL(); }

 private:
  static int OnDelete(void* widget, void* event, void* self);
  static int OnKeyPress(void* widget, void* event, void* self);

  GtkWindow* Window = nullptr;
  TRef<macControls::TRootControl> Content;
  GMainLoop* Loop = nullptr;
};

class TPasswordDialogWindow : public TCustomDialogWindow {
 public:
  // Clears the stored password and the confirmation, then runs modally.
  void SHOWMODAL();
  void OKCLICK() { FINISHDIALOG(true); }
  void CANCELCLICK() { FINISHDIALOG(false); }
  // With ok, keeps the field's text; hides the window and ends the loop.
  void FINISHDIALOG(bool ok);
  const std::u16string& GETPASSWORD() const { return Password; }
  bool GETCONFIRMED() const { return Confirmed; }

  TRef<TLabel> Label;
  TRef<TPasswordEdit> Edit;
  TRef<TButton> OkButton;
  TRef<TButton> CancelButton;

 protected:
  void DISPOSE() override;
  void CLOSEBYUSER() override { FINISHDIALOG(false); }

 private:
  std::u16string Password;
  bool Confirmed = false;
};

class TMultibuttonDialog : public TCustomDialogWindow {
 public:
  // The caller sets the control's click handler.
  TButton* ADDBUTTON(const std::u16string& caption);
  TCheckBox* ADDCHECKBOX(const std::u16string& caption);
  // Lays the controls out in a column and runs modally until the viewer closes the window (close
  // box or Esc); buttons run their handlers while it stays open. Always true.
  bool EXECUTE();
  // Lays the controls out without showing the window.
  void LAYOUT();
  const std::vector<TRef<TMacControl>>& GETCONTROLS() const { return Controls; }

  // Client area 500 x 102 and the column's measures.
  static constexpr int32_t MARGIN = 20;
  static constexpr int32_t ROWHEIGHT = 20;
  static constexpr int32_t ROWSTEP = 40;

 protected:
  void DISPOSE() override;

 private:
  void CONTROLADDED(TMacControl* control);
  std::vector<TRef<TMacControl>> Controls;
};

// Builds the password window: client area 500 x 102, the label at x 30, the field from 10 pixels
// after the label to x 470 (y 20 to 42) with the focus, "Ok" (default) and "Cancel" (Esc).
TPasswordDialogWindow* ALLOCPASSWORDDIALOG(const std::u16string& caption,
                                           const std::u16string& text);
// Runs the password window; password is the typed text when confirmed, empty otherwise.
bool QUERYPASSWORD(const std::u16string& caption, const std::u16string& text,
                   std::u16string& password);

// The main display's bounds; false without a display.
bool GETDESKTOPRECT(TRect& rect);
void GETDESKTOPCENTERPOS(int32_t width, int32_t height, int32_t& x, int32_t& y);
TRect CHANGEWIDTH(const TRect& rect, int32_t width);
// The window that dialogs stand above: the player's focused (or else first visible) window.
GtkWindow* DIALOGPARENTWINDOW();

}  // namespace sp
