// The standard controls of the player's own dialog windows, over GTK widgets: push buttons, check
// boxes, labels, edit and password fields, and the root control (a GtkFixed) that holds them at
// the positions the dialogs give. Clicks come back as callbacks; a disabled control does not click.
//
// Threads: main thread only (GTK).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "base/core/SysObj2.h"
#include "base/core/Types.h"

typedef struct _GtkWidget GtkWidget;

namespace sp {

namespace macControls {
class TRootControl;
}  // namespace macControls

class TMacControl : public TRefObject {
 public:
  using TControlNotify = std::function<void(TMacControl* Sender)>;

  // The widget wrapped by this object, or nil.
  GtkWidget* GETHANDLE() const { return Handle; }
  // The wrapper of a widget made here, or nil.
  static TMacControl* FROMHANDLE(GtkWidget* widget);

  // Puts the control into a root control (the window's content).
  virtual void SETPARENT(macControls::TRootControl* parent);
  // In the parent's coordinates; right and bottom exclusive.
  virtual void SETBOUNDS(const TRect& rect);
  virtual TRect GETBOUNDS() const { return Bounds; }
  bool GETENABLED() const;
  void SETENABLED(bool enabled);
  bool GETVISIBLE() const;
  void SETVISIBLE(bool visible);
  virtual std::u16string GETCAPTION() const { return {}; }
  virtual void SETCAPTION(const std::u16string& caption) { (void)caption; }
  // Gives the control the keyboard focus of its window.
  void SETFOCUS();
  // The natural size; true when the control could measure itself.
  virtual bool GETBESTSIZE(int32_t& width, int32_t& height, int32_t& baseline);
  // Runs OnClick when the control is enabled.
  virtual void DOCLICK();

  TControlNotify OnClick;
  TControlNotify OnValueChange;

 protected:
  // Takes its own reference on the widget, so the control outlives its window and the reverse.
  void SETHANDLE(GtkWidget* widget);
  void DISPOSE() override;

  GtkWidget* Handle = nullptr;
  TRect Bounds;
  bool Disposing = false;
};

namespace macControls {
// The content of a dialog window. In the unit's namespace: the frame controls have a root
// control of the same name, and both live in one program.
class TRootControl : public TMacControl {
 public:
  TRootControl();
};
}  // namespace macControls

class TButton : public TMacControl {
 public:
  TButton();
  std::u16string GETCAPTION() const override;
  void SETCAPTION(const std::u16string& caption) override;
  bool GETISDEFAULT() const { return IsDefault; }
  // The window's default button answers Return; making a button the default clears the flag of
  // the window's earlier default. Call it once the button is in its window.
  void SETISDEFAULT(bool value);
  // The window's cancel button answers Esc. Clearing it leaves another cancel button alone.
  void SETISCANCEL(bool value);
  bool GETISCANCEL() const;

 private:
  bool IsDefault = false;
};

class TCheckBox : public TMacControl {
 public:
  TCheckBox();
  std::u16string GETCAPTION() const override;
  void SETCAPTION(const std::u16string& caption) override;
  bool GETCHECKED() const;
  void SETCHECKED(bool checked);
};

class TLabel : public TMacControl {
 public:
  TLabel();
  std::u16string GETCAPTION() const override;
  void SETCAPTION(const std::u16string& caption) override;
};

class TEdit : public TMacControl {
 public:
  TEdit();
  std::u16string GETCAPTION() const override;
  void SETCAPTION(const std::u16string& caption) override;
  // The field sits 3 pixels inside the rectangle given, and reads it back as given.
  void SETBOUNDS(const TRect& rect) override;
  TRect GETBOUNDS() const override;
  bool GETBESTSIZE(int32_t& width, int32_t& height, int32_t& baseline) override;
  // A GtkEntry is always a single line.
  bool GETISSINGLELINE() const { return true; }

  TControlNotify OnChange;

  static constexpr int32_t INSET = 3;
};

class TPasswordEdit : public TEdit {
 public:
  TPasswordEdit();
};

// The window's cancel button (the wrapper stored by SETISCANCEL), or nil.
TButton* GETWINDOWCANCELBUTTON(GtkWidget* window);

}  // namespace sp
