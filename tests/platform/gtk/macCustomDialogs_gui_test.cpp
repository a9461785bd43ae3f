// The player's own dialog windows, the message box and the file panels on a real X server (Xvfb,
// no window manager), driven with real keys and clicks through XTEST while they run modally.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>

#include "MainLoopPump.h"
#include "ModalWindowDriver.h"
#include "TempFolder.h"
#include "base/text/mvUTF8.h"
#include "platform/gtk/macApplication.h"
#include "platform/gtk/macControls.h"
#include "platform/gtk/macCustomDialogs.h"
#include "platform/gtk/macDialogs.h"

namespace sp {
namespace {

using test::ClickAt;
using test::FindShown;
using test::Key;
using test::RunMainLoopUntil;
using test::Type;
using test::WhenShown;

// g_strcmp0 accepts null, so a window without a title simply does not match.
bool IsTitled(GtkWindow* window, const char* title) {
  return g_strcmp0(gtk_window_get_title(window), title) == 0;
}

// Turns GTK's position and size into edges: x 400, y 60, width 70, height 20 becomes {400, 60,
// 470, 80}. GTK assigns allocations during layout, so the tests call this from a driver's action,
// once the window is shown.
TRect AllocationOf(TMacControl* control) {
  GtkAllocation a{};
  gtk_widget_get_allocation(control->GETHANDLE(), &a);
  return {a.x, a.y, a.x + a.width, a.y + a.height};
}

class GtkTest : public testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so no widget is created when GTK
  // could not start. The aliases below share this fixture and give the suites their names.
  void SetUp() override { ASSERT_TRUE(INITIALIZEGTK()); }
};
using Controls = GtkTest;
using PasswordWindow = GtkTest;
using MultibuttonWindow = GtkTest;
using StandardDialogs = GtkTest;

// --- Controls -----------------------------------------------------------------------------------

TEST_F(Controls, DefaultAndCancelButtonsOfAWindow) {
  TRef<TMultibuttonDialog> dialog(new TMultibuttonDialog);
  TButton* first = dialog->ADDBUTTON(u"One");
  TButton* second = dialog->ADDBUTTON(u"Two");
  first->SETISDEFAULT(true);
  // A window has one default button at a time, so setting the second must clear the first. GTK's
  // own default widget is compared as well, because the flag and the widget that Return activates
  // have to agree.
  second->SETISDEFAULT(true);
  EXPECT_FALSE(first->GETISDEFAULT()) << "the earlier default loses its flag";
  EXPECT_TRUE(second->GETISDEFAULT());
  EXPECT_EQ(gtk_window_get_default_widget(dialog->GETHANDLE()), second->GETHANDLE());

  first->SETISCANCEL(true);
  // Clearing the flag on a button that does not hold it must not reset the window's cancel button,
  // which is still the first.
  second->SETISCANCEL(false);  // not the cancel button: leaves it alone
  EXPECT_TRUE(first->GETISCANCEL());
  EXPECT_EQ(GETWINDOWCANCELBUTTON(GTK_WIDGET(dialog->GETHANDLE())), first);
}

TEST_F(Controls, DisabledButtonDoesNotClickAndEditBoundsReadBack) {
  TRef<TButton> button(new TButton);
  int clicks = 0;
  button->OnClick = [&](TMacControl*) { ++clicks; };
  gtk_button_clicked(GTK_BUTTON(button->GETHANDLE()));
  button->SETENABLED(false);
  gtk_button_clicked(GTK_BUTTON(button->GETHANDLE()));
  // The count stays at 1 from the click made while enabled. Once disabled, neither GTK's clicked
  // signal nor a direct DOCLICK may reach OnClick.
  button->DOCLICK();
  EXPECT_EQ(clicks, 1);

  TRef<TEdit> edit(new TEdit);
  // The edit has no window and was never laid out, so the bounds must come from what was set and
  // not from a GTK allocation.
  edit->SETBOUNDS({10, 20, 110, 42});
  EXPECT_EQ(edit->GETBOUNDS(), (TRect{10, 20, 110, 42}));
  // GTK holds text as UTF-8, so the non-ASCII letters show that the caption survives the
  // conversion both ways.
  edit->SETCAPTION(u"Grüße");
  EXPECT_EQ(edit->GETCAPTION(), u"Grüße");

  TRef<TCheckBox> box(new TCheckBox);
  box->SETCHECKED(true);
  EXPECT_TRUE(box->GETCHECKED());
}

// --- The password window --------------------------------------------------------------------

TEST_F(PasswordWindow, GeometryAndReturnConfirmsTheTypedText) {
  TRef<TPasswordDialogWindow> dialog(ALLOCPASSWORDDIALOG(u"Password required", u"Enter password:"));
  int32_t labelWidth = 0, labelHeight = 0, baseline = 0;
  // The label's width depends on the font, so the edit's left edge is worked out from it: 30 +
  // width + 10. The right edge stays at 470, in line with the OK button, so a longer prompt
  // narrows the edit.
  dialog->Label->GETBESTSIZE(labelWidth, labelHeight, baseline);
  EXPECT_EQ(dialog->Label->GETBOUNDS().Left, 30);
  EXPECT_EQ(dialog->Edit->GETBOUNDS(), (TRect{30 + labelWidth + 10, 20, 470, 42}));
  EXPECT_EQ(dialog->OkButton->GETBOUNDS(), (TRect{400, 60, 470, 80}));
  EXPECT_EQ(dialog->CancelButton->GETBOUNDS(), (TRect{310, 60, 380, 80}));
  EXPECT_TRUE(dialog->OkButton->GETISDEFAULT());
  EXPECT_TRUE(dialog->CancelButton->GETISCANCEL());
  // An entry with visibility off does not show the typed characters in clear.
  EXPECT_FALSE(gtk_entry_get_visibility(GTK_ENTRY(dialog->Edit->GETHANDLE())));

  // Filled by the action while the window is open and checked after SHOWMODAL returns, so they
  // have to outlive the lambda.
  TRect okAllocation, client;
  TPoint position;
  // The driver must exist before SHOWMODAL, since that call does not return until the dialog ends.
  WhenShown typist(
      "password", [](GtkWindow* w) { return IsTitled(w, "Password required"); },
      [&](GtkWindow* window) {
        okAllocation = AllocationOf(dialog->OkButton.get());
        client = AllocationOf(dialog->GETCONTENT());
        gtk_window_get_position(window, &position.X, &position.Y);
        Type("open sesame");
        // Return presses the default button, here OK, which confirms the typed text.
        Key(XK_Return);
      });
  dialog->SHOWMODAL();
  // Shows that the driver found the window and ran its action, without which the values captured
  // above would mean nothing.
  EXPECT_TRUE(typist.Acted);
  EXPECT_TRUE(dialog->GETCONFIRMED());
  EXPECT_EQ(dialog->GETPASSWORD(), u"open sesame");
  EXPECT_EQ(okAllocation, (TRect{400, 60, 470, 80})) << "the theme keeps the given geometry";
  EXPECT_EQ(client, (TRect{0, 0, 500, 102}));
  int32_t x = 0, y = 0;
  // The expected place is the centre for the client size of 500 by 102; with no window manager, no
  // frame shifts the window.
  GETDESKTOPCENTERPOS(500, 102, x, y);
  EXPECT_EQ(position, (TPoint{x, y}));
}

TEST_F(PasswordWindow, EscapeRefusesAndLeavesThePasswordEmpty) {
  // Starts with old text so that the final check proves a refusal clears the caller's string:
  // neither "stale" nor the typed "secret" may remain.
  std::u16string password = u"stale";
  WhenShown typist(
      "password-esc", [](GtkWindow* w) { return IsTitled(w, "Kennwort"); },
      [](GtkWindow*) {
        Type("secret");
        Key(XK_Escape);
      });
  EXPECT_FALSE(QUERYPASSWORD(u"Kennwort", u"Bitte:", password));
  EXPECT_TRUE(typist.Acted);
  EXPECT_EQ(password, u"");
}

// --- The multi-button window ---------------------------------------------------------------------

TEST_F(MultibuttonWindow, ColumnLayoutButtonsRunWhileOpenEscEnds) {
  TRef<TMultibuttonDialog> dialog(new TMultibuttonDialog);
  dialog->SETCAPTION(u"Print");
  int clicks = 0;
  bool openDuringClick = false;
  TButton* print = dialog->ADDBUTTON(u"Print");
  print->OnClick = [&](TMacControl*) {
    ++clicks;
    // Read inside the click handler, because after EXECUTE the dialog is no longer running. It
    // shows that a button click leaves this window open.
    openDuringClick = dialog->GETMODALRUNNING();
  };
  dialog->ADDBUTTON(u"Save");
  TCheckBox* box = dialog->ADDCHECKBOX(u"Only Main Image");
  dialog->LAYOUT();

  // The column takes the widest control's best width, and the controls all get that width, so the
  // expected value is gathered over the whole list first.
  int32_t maxWidth = 0;
  for (const auto& control : dialog->GETCONTROLS()) {
    int32_t w = 0, h = 0, b = 0;
    control->GETBESTSIZE(w, h, b);
    maxWidth = std::max(maxWidth, w);
  }
  const auto& controls = dialog->GETCONTROLS();
  for (size_t i = 0; i < controls.size(); ++i) {
    // Rows start 40 apart and are 20 high, so the three controls begin at 20, 60 and 100.
    const int32_t top = 20 + 40 * static_cast<int32_t>(i);
    EXPECT_EQ(controls[i]->GETBOUNDS(), (TRect{20, top, 20 + maxWidth, top + 20})) << i;
  }

  TRect client, printAllocation;
  WhenShown clicker(
      "print-window", [](GtkWindow* w) { return IsTitled(w, "Print"); },
      [&](GtkWindow* window) {
        client = AllocationOf(dialog->GETCONTENT());
        printAllocation = AllocationOf(print);
        int x = 0, y = 0;
        // XTEST clicks use screen coordinates while allocations are relative to the window, so the
        // window's origin is added. The offset of 10 down is the middle of a 20 pixel row.
        gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(window)), &x, &y);
        ClickAt(x + printAllocation.Left + 5, y + printAllocation.Top + 10);
        ClickAt(x + AllocationOf(box).Left + 8, y + AllocationOf(box).Top + 10);
        // The clicks come back as X events through the dialog's loop. Escape waits 300 ms in a
        // one-shot timer so that they can be handled before the window closes; sleeping here would
        // block that loop.
        g_timeout_add(
            300,
            [](gpointer) -> gboolean {
              Key(XK_Escape);
              return G_SOURCE_REMOVE;
            },
            nullptr);
      });
  // EXECUTE returns true even though Escape ends this window, unlike the password window, where
  // Escape refuses.
  EXPECT_TRUE(dialog->EXECUTE());
  EXPECT_TRUE(clicker.Acted);
  EXPECT_FALSE(clicker.TimedOut);
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(openDuringClick);
  EXPECT_TRUE(box->GETCHECKED());
  // The width is the column plus 20 at either side. The height is 20 + 3 * 40 + 20 = 160.
  EXPECT_EQ(client, (TRect{0, 0, maxWidth + 40, 160}));
  EXPECT_EQ(printAllocation, (TRect{20, 20, 20 + maxWidth, 40}));
}

// --- Message box and panels -------------------------------------------------------------------

TEST_F(StandardDialogs, MessageBoxIsAWarningDismissedByReturn) {
  std::string text, secondary;
  GtkMessageType type = GTK_MESSAGE_OTHER;
  WhenShown reader(
      "message", [](GtkWindow* w) { return GTK_IS_MESSAGE_DIALOG(w); },
      [&](GtkWindow* window) {
        gchar *primary = nullptr, *second = nullptr;
        // g_object_get hands out new copies of the strings, which may be null. They are turned
        // into std::string with a null check and then freed.
        g_object_get(window, "text", &primary, "secondary-text", &second, "message-type", &type,
                     nullptr);
        text = primary ? primary : "";
        secondary = second ? second : "";
        g_free(primary);
        g_free(second);
        Key(XK_Return);
      });
  // The message has to arrive as the primary text, with the secondary text left empty.
  SHOWMESSAGE(u"", u"Slide-show File Damaged");
  EXPECT_TRUE(reader.Acted);
  EXPECT_FALSE(reader.TimedOut);
  EXPECT_EQ(text, "Slide-show File Damaged");
  EXPECT_EQ(secondary, "");
  EXPECT_EQ(type, GTK_MESSAGE_WARNING);
}

// The operating system's quit (SIGTERM) must not wait for someone to answer a standard dialog.
TEST_F(StandardDialogs, AQuitEndsThemAsCancelled) {
  // MACAPP is used by the quit handler and by the drivers' actions, so the application is created
  // first and freed at the end, after the last dialog has closed.
  CREATEMVAPPLICATION();
  int quits = 0;
  MACAPP->SETQUITHANDLER([&](TmacApplication*) { ++quits; });
  // Returned by pointer so that the drivers live in their own blocks: the one for the message box
  // is gone before the file panel opens.
  auto quitWhenShown = [](const char* name, std::function<bool(GtkWindow*)> match) {
    return std::make_unique<WhenShown>(name, std::move(match),
                                       [](GtkWindow*) { MACAPP->DOQUIT(); });
  };
  {
    auto quit = quitWhenShown("quit-message", [](GtkWindow* w) { return GTK_IS_MESSAGE_DIALOG(w); });
    // Nobody answers, so the quit itself must end the question, and the result is the same false
    // as a cancel.
    EXPECT_FALSE(SHOWQUESTION(u"Quit", u"Answered by nobody"));
    EXPECT_TRUE(quit->Acted);
    EXPECT_FALSE(quit->TimedOut);
  }
  // The handler runs once the dialog's loop has unwound.
  EXPECT_TRUE(test::RunMainLoopUntil([&] { return quits == 1; }));
  {
    // A second quit on the same application must end a file panel too and run the handler again,
    // taking the count from 1 to 2.
    auto quit =
        quitWhenShown("quit-open-panel", [](GtkWindow* w) { return GTK_IS_FILE_CHOOSER_DIALOG(w); });
    TRef<TNavOpenDialog> dialog(new TNavOpenDialog);
    EXPECT_FALSE(dialog->EXECUTE());
    EXPECT_TRUE(quit->Acted);
    EXPECT_FALSE(quit->TimedOut);
  }
  EXPECT_TRUE(test::RunMainLoopUntil([&] { return quits == 2; }));
  // The match accepts any window, so this fails if either dialog is left on screen.
  EXPECT_EQ(FindShown([](GtkWindow*) { return true; }), nullptr);
  Free(MACAPP);
}

TEST_F(StandardDialogs, OpenPanelReturnsTheFileChosenInIt) {
  test::TempFolder folder;
  // The file has to exist on disk for the panel to be able to select it.
  folder.Put("show.tesshow", "x");
  const std::string file = folder.Path() + "/show.tesshow";
  WhenShown chooser(
      "open-panel", [](GtkWindow* w) { return GTK_IS_FILE_CHOOSER_DIALOG(w); },
      [&](GtkWindow* window) {
        GtkFileChooser* panel = GTK_FILE_CHOOSER(window);
        gtk_file_chooser_set_filename(panel, file.c_str());
        // The folder loads in the background; answer once the file is selected.
        RunMainLoopUntil([&] {
          // The name is null until something is selected, and comparing a std::string with null is
          // undefined, hence the test before the comparison. g_free accepts null, so it can run on
          // every pass.
          gchar* chosen = gtk_file_chooser_get_filename(panel);
          const bool ok = chosen && file == chosen;
          g_free(chosen);
          return ok;
        });
        gtk_dialog_response(GTK_DIALOG(window), GTK_RESPONSE_ACCEPT);
      });
  TRef<TNavOpenDialog> dialog(new TNavOpenDialog);
  ASSERT_TRUE(dialog->EXECUTE());
  // Fatal on purpose, because the next line indexes the first entry.
  ASSERT_EQ(dialog->Files.size(), 1u);
  EXPECT_EQ(dialog->Files[0], UTF8TOWIDESTRING(file));
}

TEST_F(StandardDialogs, SavePanelOffersTheNameAndReturnConfirmsIt) {
  test::TempFolder folder;
  folder.Put("Slide 1.bmp", "old");  // replaced without asking
  WhenShown saver(
      "save-panel", [](GtkWindow* w) { return GTK_IS_FILE_CHOOSER_DIALOG(w); },
      [](GtkWindow*) {
        // The action returns at once and a one-shot timer presses Return 300 ms later, so the
        // panel's own loop keeps running and can get ready to take the key.
        g_timeout_add(
            300,
            [](gpointer) -> gboolean {
              Key(XK_Return);
              return G_SOURCE_REMOVE;
            },
            nullptr);
      });
  TRef<TNavSaveDialog> dialog(new TNavSaveDialog);
  // A full path supplies both the folder to start in and the name to offer; confirming it
  // untouched must give back the same path.
  dialog->FileName = UTF8TOWIDESTRING(folder.Path() + "/Slide 1.bmp");
  EXPECT_TRUE(dialog->EXECUTE());
  EXPECT_TRUE(saver.Acted);
  EXPECT_EQ(dialog->GETFILENAME(), UTF8TOWIDESTRING(folder.Path() + "/Slide 1.bmp"));

  WhenShown canceller(
      "save-cancel", [](GtkWindow* w) { return GTK_IS_FILE_CHOOSER_DIALOG(w); },
      [](GtkWindow*) { Key(XK_Escape); });
  TRef<TNavSaveDialog> cancelled(new TNavSaveDialog);
  cancelled->FileName = u"x.bmp";
  EXPECT_FALSE(cancelled->EXECUTE());
  // Cancelling leaves the name as the caller set it, with no folder added.
  EXPECT_EQ(cancelled->GETFILENAME(), u"x.bmp");
}

}  // namespace
}  // namespace sp
