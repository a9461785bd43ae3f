// The window form controllers on a real X server (Xvfb, no window manager): what the X server
// sees of the window, and real keys and clicks through the XTEST extension.
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "MainLoopPump.h"
#include "platform/gtk/macApplication.h"
#include "platform/gtk/macOpenGLForm.h"
#include "render/device/DisplayHooks.h"
#include "render/device/SysDrawDevice.h"
#include "render/egl/MACOPENGLEVENTS.h"
#include "render/egl/oglmacContext.h"
#include "render/gl/oglContext.h"

namespace sp {
namespace {

using test::RunMainLoopFor;
using test::RunMainLoopUntil;

// Records what the controller hands to the form; answers the close query with CloseAnswer.
class RecordingForm : public TMvForm {
 public:
  explicit RecordingForm(TAllocFormControllerProc alloc) : TMvForm(alloc) {}
  std::vector<std::string> Keys;
  std::vector<std::string> Clicks;
  TMvCloseAction CloseAnswer = 1;
  int CloseQueries = 0;

  void KEYPRESS(TShiftState shift, uint16_t& key, TKeyAction action) override {
    Keys.push_back(std::to_string(shift) + ":" + std::to_string(key) + ":" +
                   std::to_string(action));
    TMvForm::KEYPRESS(shift, key, action);
  }
  void MOUSE(TShiftState shift, int32_t x, int32_t y, int32_t button,
             TMouseAction action) override {
    if (action != 0)
      Clicks.push_back(std::to_string(shift) + ":" + std::to_string(x) + "," + std::to_string(y) +
                       ":" + std::to_string(button) + ":" + std::to_string(action));
    TMvForm::MOUSE(shift, x, y, button, action);
  }
  void CLOSEQUERY(TMvCloseAction& action) override {
    ++CloseQueries;
    action = CloseAnswer;
  }
};

class Counter : public TEventHandler {
 public:
  int Count = 0;
  void EVENTPROC(TRefObject*, int32_t, TRefObject*) override { ++Count; }
};

std::string Text(TSize size) { return std::to_string(size.cx) + " x " + std::to_string(size.cy); }

struct XGeometry {
  int X = 0, Y = 0, Width = 0, Height = 0;
  bool Viewable = false;
};

class FormWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(INITIALIZEGTK());
    display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
  }
  void TearDown() override {
    form.Reset();
    RunMainLoopFor(30);
  }
  void Make(TAllocFormControllerProc alloc) { form.Reset(new RecordingForm(alloc)); }
  TmacFormController* Controller() {
    return static_cast<TmacFormController*>(form->GETCONTROLLER());
  }
  GtkWindow* Gtk() { return Controller()->GETWINDOW()->GETHANDLE(); }
  Window Toplevel() { return gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(Gtk()))); }
  XGeometry Geometry() {
    XWindowAttributes attributes;
    XGeometry g;
    XSync(display, False);
    if (!XGetWindowAttributes(display, Toplevel(), &attributes)) return g;
    Window child;
    XTranslateCoordinates(display, Toplevel(), attributes.root, 0, 0, &g.X, &g.Y, &child);
    g.Width = attributes.width, g.Height = attributes.height;
    g.Viewable = attributes.map_state == IsViewable;
    return g;
  }
  void ShowAndFocus() {
    form->SETVISIBLE(true);
    ASSERT_TRUE(RunMainLoopUntil([&] { return form->GETVISIBLE() && Geometry().Viewable; }));
    // No window manager under Xvfb: the test hands the focus over itself.
    XSetInputFocus(display, Toplevel(), RevertToParent, CurrentTime);
    ASSERT_TRUE(RunMainLoopUntil([&] { return gtk_window_has_toplevel_focus(Gtk()) != FALSE; }));
  }
  void Press(KeySym symbol, bool down) {
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, symbol), down, CurrentTime);
    XFlush(display);
  }
  void Key(KeySym symbol, KeySym modifier = 0) {
    if (modifier) Press(modifier, true);
    Press(symbol, true);
    Press(symbol, false);
    if (modifier) Press(modifier, false);
  }
  void ClickAt(int x, int y) {
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XFlush(display);
    g_usleep(5000);
  }
  // The drawing area's size as GDK has it and as the X server has it, as "width x height".
  std::pair<std::string, std::string> AreaSizes() {
    GdkWindow* area = gtk_widget_get_window(Controller()->GETWINDOW()->GETCONTENTVIEW());
    Window root;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    XGetGeometry(display, gdk_x11_window_get_xid(area), &root, &x, &y, &width, &height, &border,
                 &depth);
    return {Text({gdk_window_get_width(area), gdk_window_get_height(area)}),
            Text({int32_t(width), int32_t(height)})};
  }
  // The keys that reached the form for one virtual key.
  std::vector<std::string> KeysFor(uint16_t virtualKey) {
    std::vector<std::string> out;
    for (const std::string& k : form->Keys)
      if (k.find(":" + std::to_string(virtualKey) + ":") != std::string::npos) out.push_back(k);
    return out;
  }

  Display* display = nullptr;
  TRef<RecordingForm> form;
};

TEST_F(FormWindow, BoundsCaptionAndVisibilityAsTheServerSeesThem) {
  Make(&ALLOCMACFORMCONTROLLER);
  EXPECT_EQ(form->GETBOUNDSRECT(), (TRect{50, 50, 370, 250}));
  form->SETBOUNDSRECT({100, 80, 500, 380});
  form->SETCAPTION(u"Ferienfotos \u00fc");
  EXPECT_EQ(form->GETBOUNDSRECT(), (TRect{100, 80, 500, 380}));
  ShowAndFocus();
  ASSERT_TRUE(RunMainLoopUntil([&] {
    XGeometry g = Geometry();
    return g.X == 100 && g.Y == 80 && g.Width == 400 && g.Height == 300;
  }));
  EXPECT_EQ(form->GETBOUNDSRECT(), (TRect{100, 80, 500, 380}));
  EXPECT_EQ(form->GETCLIENTRECT(), (TRect{0, 0, 400, 300}));
  EXPECT_EQ(form->GETCLIENTOFFS(), (TPoint{0, 0}));
  EXPECT_EQ(form->CLIENTTOSCREEN({5, 6}), (TPoint{105, 86}));
  EXPECT_TRUE(form->GETACTIVE());

  XTextProperty name;
  ASSERT_TRUE(XGetWMName(display, Toplevel(), &name));
  char** list = nullptr;
  int count = 0;
  ASSERT_EQ(Xutf8TextPropertyToTextList(display, &name, &list, &count), Success);
  EXPECT_EQ(std::string(list[0]), "Ferienfotos \xc3\xbc");
  XFreeStringList(list);
  XFree(name.value);

  // The form's handle is the drawing area's own X window, inside the toplevel.
  Window handle = static_cast<Window>(form->GETHANDLE());
  EXPECT_NE(handle, 0u);
  EXPECT_NE(handle, Toplevel());

  form->SETVISIBLE(false);
  ASSERT_TRUE(RunMainLoopUntil([&] { return !form->GETVISIBLE(); }));
  EXPECT_FALSE(Geometry().Viewable);
}

// The engine holds a show while its device says the window is not active: the device must hear
// the window's activity as it is, from the first activation after the window is shown.
TEST_F(FormWindow, TheFormAndItsDeviceFollowTheWindowsActivityFromItsFirstShowing) {
  Make(&ALLOCMACFORMCONTROLLER);
  TRef<TMvFormDevice> device(new TMvFormDevice(form.get()));
  EXPECT_FALSE(device->ISACTIVE());
  // With no window manager, the window shown takes the focus itself, also when the focus moved
  // (here: to nowhere) after the last input the process saw.
  gdk_x11_window_set_user_time(gtk_widget_get_window(GTK_WIDGET(Gtk())), 1);
  XSetInputFocus(display, None, RevertToNone, CurrentTime);
  form->SETVISIBLE(true);
  ASSERT_TRUE(RunMainLoopUntil([&] { return gtk_window_is_active(Gtk()) != FALSE; }));
  EXPECT_TRUE(device->ISACTIVE());
  EXPECT_TRUE(form->GETACTIVE());
  for (const bool focused : {false, true, false, true}) {
    SCOPED_TRACE(focused);
    XSetInputFocus(display, focused ? Toplevel() : None, RevertToNone, CurrentTime);
    ASSERT_TRUE(
        RunMainLoopUntil([&] { return (gtk_window_is_active(Gtk()) != FALSE) == focused; }));
    EXPECT_EQ(device->ISACTIVE(), focused);
    EXPECT_EQ(form->ISACTIVEFLAG(), focused);
  }
}

TEST_F(FormWindow, StylesReachTheWindowAndAnUnknownStyleLeavesItAlone) {
  Make(&ALLOCMACFORMCONTROLLER);
  form->SETBOUNDSRECT({10, 10, 330, 250});
  ShowAndFocus();
  const struct {
    TMvFormStyle style;
    bool decorated, resizable, modal;
  } cases[] = {{0, false, true, false}, {1, true, true, false},  {2, true, true, true},
               {3, true, true, true},   {5, true, false, false}, {7, true, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.style));
    form->SETFORMSTYLE(c.style);
    RunMainLoopFor(20);
    EXPECT_EQ(form->GETFORMSTYLE(), c.style);
    EXPECT_EQ(gtk_window_get_decorated(Gtk()) != FALSE, c.decorated);
    EXPECT_EQ(Controller()->GETWINDOW()->GETRESIZABLE(), c.resizable);
    EXPECT_EQ(gtk_window_get_modal(Gtk()) != FALSE, c.modal);
    // What the X server holds: a fixed size is a minimum equal to the maximum.
    XSizeHints hints;
    long supplied = 0;
    XSync(display, False);
    ASSERT_TRUE(XGetWMNormalHints(display, Toplevel(), &hints, &supplied));
    bool fixed = (hints.flags & PMinSize) && (hints.flags & PMaxSize) &&
                 hints.min_width == hints.max_width && hints.min_height == hints.max_height;
    EXPECT_EQ(fixed, !c.resizable);
    if (!c.resizable) {
      EXPECT_EQ(hints.min_width, 320);
    }
  }
  // A window that cannot be resized still takes the bounds the viewer sets.
  form->SETFORMSTYLE(5);
  form->SETBOUNDSRECT({20, 30, 220, 180});
  ASSERT_TRUE(RunMainLoopUntil([&] {
    XGeometry g = Geometry();
    return g.X == 20 && g.Y == 30 && g.Width == 200 && g.Height == 150;
  })) << Geometry().X
      << "," << Geometry().Y << " " << Geometry().Width << "x" << Geometry().Height;
}

TEST_F(FormWindow, AKeyReachesTheFormAsTwoCallsWithAnEmptyShiftState) {
  Make(&ALLOCMACFORMCONTROLLER);
  ShowAndFocus();
  Key(XK_a);
  Key(XK_a, XK_Shift_L);
  ASSERT_TRUE(RunMainLoopUntil([&] { return KeysFor(0x41).size() >= 6; }));
  const std::vector<std::string> once = {"0:65:1", "0:65:2", "0:65:0"};
  std::vector<std::string> expected = once;
  expected.insert(expected.end(), once.begin(), once.end());
  EXPECT_EQ(KeysFor(0x41), expected);
  // Held down, the key repeats (the server's auto-repeat, after a delay of its own): each repeat
  // is one call. The limit is one that a busy X server meets many times over.
  form->Keys.clear();
  Press(XK_b, true);
  ASSERT_TRUE(RunMainLoopUntil([&] { return KeysFor(0x42).size() >= 4; }, 10000))
      << testing::PrintToString(form->Keys);
  Press(XK_b, false);
  ASSERT_TRUE(RunMainLoopUntil([&] { return KeysFor(0x42).back() == "0:66:0"; }));
  std::vector<std::string> held = KeysFor(0x42);
  EXPECT_EQ(held[0], "0:66:1");
  for (size_t i = 1; i + 1 < held.size(); ++i) EXPECT_EQ(held[i], "0:66:2") << i;
}

TEST_F(FormWindow, ClicksFollowTheDoubleClickRuleAndNegativePointsOnlyAsCapturedPresses) {
  Make(&ALLOCMACFORMCONTROLLER);
  form->SETBOUNDSRECT({60, 40, 360, 240});
  ShowAndFocus();
  ClickAt(60 + 30, 40 + 20);
  ClickAt(60 + 30, 40 + 20);
  ASSERT_TRUE(RunMainLoopUntil([&] { return form->Clicks.size() >= 5; }));
  EXPECT_EQ(form->Clicks, (std::vector<std::string>{"0:30,20:1:1", "0:30,20:1:2", "0:30,20:1:1",
                                                    "0:30,20:1:3", "0:30,20:1:2"}));
  // X only reports a point outside the area while a grab holds it; hand such events in.
  form->Clicks.clear();
  TMouseEventInfo outside;
  outside.WindowX = -4, outside.WindowY = 12, outside.Button = 1, outside.ClickCount = 1;
  Controller()->DOMOUSEEVENT(3, outside);
  Controller()->CAPTURE();
  EXPECT_TRUE(form->GETCAPTURED());
  Controller()->DOMOUSEEVENT(3, outside);
  Controller()->DOMOUSEEVENT(2, outside);
  Controller()->DOMOUSEEVENT(1, outside);
  Controller()->RELEASECAPTURE();
  Controller()->DOMOUSEEVENT(3, outside);
  EXPECT_EQ(form->Clicks, (std::vector<std::string>{"0:-4,12:1:1"}));
}

TEST_F(FormWindow, TheCloseBoxAsksTheForm) {
  const struct {
    TMvCloseAction answer;
    bool windowKept, visible;
    TMvFormState state;
  } cases[] = {{0, true, true, 0}, {1, true, false, 0}, {2, false, false, 0}, {3, true, true, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.answer));
    Make(&ALLOCMACFORMCONTROLLER);
    form->CloseAnswer = c.answer;
    ShowAndFocus();
    gtk_window_close(Gtk());
    ASSERT_TRUE(RunMainLoopUntil([&] { return form->CloseQueries >= 1; }));
    RunMainLoopFor(50);
    EXPECT_EQ(Controller()->GETWINDOW() != nullptr, c.windowKept);
    EXPECT_EQ(form->GETVISIBLE(), c.visible);
    EXPECT_EQ(form->GETFORMSTATE(), c.state);
  }
}

TEST_F(FormWindow, CloseAsksTheFormAndCtrlQClosesTheWindow) {
  Make(&ALLOCMACOPENGLCONTROLLER);
  ShowAndFocus();
  Key(XK_q, XK_Control_L);
  // The form is asked again when the window hides while closing.
  ASSERT_TRUE(RunMainLoopUntil([&] { return form->CloseQueries >= 1 && !form->GETVISIBLE(); }));
  // Activation ends the closing; answer 2 then lets the window go.
  Controller()->ACTIVATE();
  ASSERT_TRUE(RunMainLoopUntil([&] { return form->GETVISIBLE(); }));
  form->CloseAnswer = 2;
  form->CLOSE();
  EXPECT_EQ(Controller()->GETWINDOW(), nullptr);
  EXPECT_FALSE(form->GETVISIBLE());
  // Until the next activation, a window shown again is answered by the form once more.
  form->SETVISIBLE(true);
  ASSERT_TRUE(RunMainLoopUntil([&] { return Controller()->GETWINDOW() == nullptr; }));
}

TEST_F(FormWindow, AModalRunEndsWithQuitModalOrTheCloseBox) {
  Make(&ALLOCMACFORMCONTROLLER);
  ShowAndFocus();
  {
    TRef<TMacWindow> dialog(new TMacWindow);
    g_timeout_add(
        50,
        [](void* d) {
          static_cast<TMacWindow*>(d)->QUITMODAL();
          return G_SOURCE_REMOVE;
        },
        dialog.get());
    dialog->SHOWMODAL(1, Gtk());
    EXPECT_FALSE(dialog->GETMODALRUNNING());
    EXPECT_EQ(gtk_window_get_transient_for(dialog->GETHANDLE()), Gtk());
    EXPECT_TRUE(gtk_window_get_modal(dialog->GETHANDLE()));
  }
  {
    TRef<TMacWindow> dialog(new TMacWindow);
    int closes = 0;
    dialog->OnClose = [&](TMacWindow*) { ++closes; };
    g_timeout_add(
        50,
        [](void* d) {
          gtk_window_close(static_cast<TMacWindow*>(d)->GETHANDLE());
          return G_SOURCE_REMOVE;
        },
        dialog.get());
    dialog->SHOWMODAL(1, Gtk());
    EXPECT_EQ(closes, 1);
    // The close box destroyed the window.
    EXPECT_EQ(dialog->GETHANDLE(), nullptr);
  }
}

TEST_F(FormWindow, AnExposeAsksForAFrameAgain) {
  Make(&ALLOCMACFORMCONTROLLER);
  TRef<Counter> refreshes(new Counter);
  form->GETEVENTS()->REGEVENTHANDLER(FORMEVENT_REFRESH, refreshes.get());
  form->SETBOUNDSRECT({0, 0, 300, 200});
  ShowAndFocus();
  ASSERT_TRUE(RunMainLoopUntil([&] { return refreshes->Count >= 1; }));
  RunMainLoopFor(50);
  int shown = refreshes->Count;
  // Another window over it, then gone: X asks for the uncovered part.
  GtkWidget* cover = gtk_window_new(GTK_WINDOW_POPUP);
  gtk_window_move(GTK_WINDOW(cover), 50, 50);
  gtk_window_set_default_size(GTK_WINDOW(cover), 100, 100);
  gtk_widget_show(cover);
  ASSERT_TRUE(RunMainLoopUntil([&] { return gtk_widget_get_mapped(cover) != FALSE; }));
  RunMainLoopFor(50);
  gtk_widget_destroy(cover);
  ASSERT_TRUE(RunMainLoopUntil([&] { return refreshes->Count > shown; }));
}

TEST_F(FormWindow, CursorStayOnTopAndFormState) {
  Make(&ALLOCMACFORMCONTROLLER);
  ShowAndFocus();
  GdkWindow* area = gtk_widget_get_window(Controller()->GETWINDOW()->GETCONTENTVIEW());
  form->SETCURSOR(-1);
  ASSERT_NE(gdk_window_get_cursor(area), nullptr);
  EXPECT_EQ(gdk_cursor_get_cursor_type(gdk_window_get_cursor(area)), GDK_BLANK_CURSOR);
  form->SETCURSOR(-21);
  ASSERT_NE(gdk_window_get_cursor(area), nullptr);
  EXPECT_NE(gdk_cursor_get_cursor_type(gdk_window_get_cursor(area)), GDK_BLANK_CURSOR);
  form->SETCURSOR(0);
  EXPECT_EQ(gdk_window_get_cursor(area), nullptr);
  EXPECT_EQ(form->GETCURSOR(), 0);

  form->SETSTAYONTOP(true);
  EXPECT_TRUE(form->GETSTAYONTOP());
  Controller()->SETFORMSTATE(2);
  EXPECT_EQ(form->GETFORMSTATE(), 2);
  Controller()->SETFORMSTATE(0);
  EXPECT_EQ(form->GETFORMSTATE(), 0);
}

// The window alone: the close query's answers, and one set of handlers per handle.
TEST_F(FormWindow, AWindowKeepsHidesOrClosesAsItsCloseQueryAnswers) {
  for (TWindowCloseAction answer : {0, 2, 1}) {
    SCOPED_TRACE(int(answer));
    TRef<TMacWindow> window(new TMacWindow);
    int queries = 0, closes = 0, gone = 0;
    window->OnCloseQuery = [&](TMacWindow*, TWindowCloseAction& action) {
      ++queries;
      action = answer;
    };
    window->OnClose = [&](TMacWindow*) { ++closes; };
    window->OnDisposed = [&](TMacWindow*) { ++gone; };
    window->SETHANDLE(window->GETHANDLE(), true);
    window->SHOW(false, false);
    ASSERT_TRUE(RunMainLoopUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(window->GETHANDLE())); }));
    gtk_window_close(window->GETHANDLE());
    ASSERT_TRUE(RunMainLoopUntil([&] { return queries >= 1; }));
    RunMainLoopFor(20);
    EXPECT_EQ(queries, 1);
    EXPECT_EQ(closes, answer == 1 ? 1 : 0);
    EXPECT_EQ(gone, answer == 1 ? 1 : 0);
    EXPECT_EQ(window->GETHANDLE() != nullptr, answer != 1);
    if (window->GETHANDLE()) {
      EXPECT_EQ(window->GETVISIBLE(), answer == 0);
    }
  }
}

class StubContext : public TGLContext {};

TEST_F(FormWindow, FullScreenCoversTheMonitorAndGivesWayAsRequested) {
  Make(&ALLOCMACOPENGLCONTROLLER);
  form->SETBOUNDSRECT({30, 30, 330, 230});
  ShowAndFocus();
  auto* controller = static_cast<TmacOpenGLFormController*>(form->GETCONTROLLER());
  TRect monitor = controller->GETFULLSCREENBOUNDS();
  ASSERT_GT(monitor.Width(), 0);
  auto covers = [&] {
    XGeometry g = Geometry();
    return g.X == monitor.Left && g.Y == monitor.Top && g.Width == monitor.Width() &&
           g.Height == monitor.Height();
  };

  // What the render layer does on the engine thread when the viewer asks for full screen.
  TRef<StubContext> context(new StubContext);
  TNativeWindow window = form->GETHANDLE();
  std::thread engine([&] {
    DISPLAYHOOKS().SetFullScreen(window, 0, true);
    SENDFULLSCREENCHANGENOTIFY(context.get(), window);
  });
  engine.join();
  ASSERT_TRUE(RunMainLoopUntil([&] { return controller->GETSTATE().GETFULLSCREENACTIVE(); }));
  ASSERT_TRUE(RunMainLoopUntil(covers));
  EXPECT_EQ(form->GETCLIENTRECT(), (TRect{0, 0, monitor.Width(), monitor.Height()}));

  // The print dialog's release holds until its restore; activation does not take the screen.
  SENDAPPRELEASESCREENREQUEST(true);
  ASSERT_TRUE(RunMainLoopUntil([&] { return !controller->GETSTATE().GETFULLSCREENACTIVE(); }));
  EXPECT_TRUE(Geometry().Viewable);
  EXPECT_TRUE(covers());
  controller->EVENTAPPACTIVATED();
  EXPECT_FALSE(controller->GETSTATE().GETFULLSCREENACTIVE());
  SENDAPPRESTORESCREENREQUEST();
  ASSERT_TRUE(RunMainLoopUntil([&] { return controller->GETSTATE().GETFULLSCREENACTIVE(); }));

  // A launch releases without hold; the window's focus coming back takes the screen again.
  SENDAPPRELEASESCREENREQUEST(false);
  ASSERT_TRUE(RunMainLoopUntil([&] { return !controller->GETSTATE().GETFULLSCREENACTIVE(); }));
  XSetInputFocus(display, None, RevertToNone, CurrentTime);
  ASSERT_TRUE(RunMainLoopUntil([&] { return gtk_window_has_toplevel_focus(Gtk()) == FALSE; }));
  XSetInputFocus(display, Toplevel(), RevertToParent, CurrentTime);
  ASSERT_TRUE(RunMainLoopUntil([&] { return controller->GETSTATE().GETFULLSCREENACTIVE(); }));

  // Ctrl+M gives the screen up; Ctrl+Q closes in full screen too.
  Key(XK_m, XK_Control_L);
  ASSERT_TRUE(RunMainLoopUntil([&] { return !controller->GETSTATE().GETFULLSCREENACTIVE(); }));
  controller->EVENTRESTORESCREEN();
  EXPECT_TRUE(controller->GETSTATE().GETFULLSCREENACTIVE());
  Key(XK_q, XK_Control_L);
  ASSERT_TRUE(RunMainLoopUntil([&] { return form->CloseQueries >= 1 && !form->GETVISIBLE(); }));

  // The render layer leaves full screen: the controller follows.
  std::thread leave([&] { DISPLAYHOOKS().SetFullScreen(window, 0, false); });
  leave.join();
  ASSERT_TRUE(RunMainLoopUntil([&] { return !controller->GETSTATE().GETFULLSCREENMODE(); }));
}

// The render layer makes the window's surface on the drawing area before the window shows, at
// the size the area has then: the area of a hidden window has the form's client size at once, also
// when it changes before the window shows, and GDK, which owns its size, knows the size the X
// server has. Each step's context stands for the renderer the engine makes for the device's size.
TEST_F(FormWindow, AHiddenWindowsDrawingAreaHasTheFormsSizeAsGdkAndTheServerSeeIt) {
  Make(&ALLOCMACOPENGLCONTROLLER);
  auto* controller = static_cast<TmacOpenGLFormController*>(form->GETCONTROLLER());
  const TRect monitor = controller->GETFULLSCREENBOUNDS();
  ASSERT_GT(monitor.Width(), 640);
  const auto bounds = [&](TRect rect) { return [&, rect] { form->SETBOUNDSRECT(rect); }; };
  TRef<StubContext> stub(new StubContext);
  const auto fullScreen = [&] {
    std::thread([&] {
      DISPLAYHOOKS().SetFullScreen(form->GETHANDLE(), 0, true);
      SENDFULLSCREENCHANGENOTIFY(stub.get(), form->GETHANDLE());
    }).join();
    EXPECT_TRUE(RunMainLoopUntil([&] { return controller->GETSTATE().GETFULLSCREENMODE(); }));
  };
  const struct {
    const char* Name;
    std::function<void()> Change;
    TSize Client;
  } steps[] = {
      {"the viewer's setup", bounds({20, 20, 420, 320}), {400, 300}},
      {"the engine's setup before the first frame", bounds({0, 0, 640, 360}), {640, 360}},
      {"full screen asked for before the window shows",
       fullScreen,
       {monitor.Width(), monitor.Height()}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.Name);
    step.Change();
    ASSERT_FALSE(form->GETVISIBLE());
    auto* context = new TCarbonGLContext;
    ASSERT_TRUE(context->CREATECONTEXT(form->GETHANDLE(), step.Client));
    EXPECT_EQ(Text(context->GETDEVICESIZE()), Text(step.Client)) << "the surface's size";
    Free(context);
    const auto [gdk, server] = AreaSizes();
    EXPECT_EQ(server, Text(step.Client));
    EXPECT_EQ(gdk, server);
  }
  // Shown, the window keeps the size it was drawn at.
  form->SETVISIBLE(true);
  ASSERT_TRUE(RunMainLoopUntil([&] { return Geometry().Viewable; }));
  const auto [gdk, server] = AreaSizes();
  EXPECT_EQ(server, Text({monitor.Width(), monitor.Height()}));
  EXPECT_EQ(gdk, server);
}

}  // namespace
}  // namespace sp
