// The player as a child process on the test's X server: started with the environment of a
// display without a desktop (GDK on X11, no accessibility bus, OpenAL Soft's null back end), its
// standard output kept in a file; its top-level windows found by their _NET_WM_PID; keys typed
// through XTEST to the window that gets the focus and clicks at a point of a window; pixels read
// back from the screen; the map of a process's window seen as the X server reports it. Every
// wait has a time limit. Header-only.
#pragma once

// GoogleTest first: Xlib defines None, a name GoogleTest uses.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Sanitizers.h"

extern char** environ;

namespace sp::test {

using Clock = std::chrono::steady_clock;

// True once the condition holds; false when it still does not after the limit.
inline bool WaitUntil(const std::function<bool()>& condition, int milliseconds) {
  const auto until = Clock::now() + std::chrono::milliseconds(milliseconds * kSanitizerTimeScale);
  while (!condition()) {
    if (Clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// When the player's start-up trace (SP_STARTUP_TRACE) says it reached a stage ("frame" for its
// first frame, "clock" for the start of the show's clock), on the steady clock.
inline std::optional<Clock::time_point> StartupMark(const std::string& output,
                                                    const std::string& stage) {
  const std::string mark = "startup " + stage + " ";
  const size_t at = output.find(mark);
  if (at == std::string::npos) return std::nullopt;
  const size_t from = at + mark.size();
  const size_t end = output.find('\n', from);
  if (end == std::string::npos) return std::nullopt;
  double ms = 0;
  if (std::from_chars(output.data() + from, output.data() + end, ms).ec != std::errc())
    return std::nullopt;
  return Clock::time_point(
      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(ms)));
}

struct TRgb {
  int R = 0, G = 0, B = 0;
  bool Near(const TRgb& other, int tolerance = 24) const {
    return std::abs(R - other.R) <= tolerance && std::abs(G - other.G) <= tolerance &&
           std::abs(B - other.B) <= tolerance;
  }
  std::string Text() const {
    return "(" + std::to_string(R) + "," + std::to_string(G) + "," + std::to_string(B) + ")";
  }
};

// The player, or another program a test runs beside it (an X server, a window manager).
class TPlayerProcess {
 public:
  // Starts program with the arguments; extra entries of env are set (an empty value unsets).
  // A relative program is looked for from folder, the folder the process starts in (the test's
  // own when empty).
  TPlayerProcess(const std::string& program, const std::vector<std::string>& args,
                 const std::map<std::string, std::string>& env, const std::string& outputFile,
                 const std::string& folder = {})
      : OutputFile(outputFile) {
    std::map<std::string, std::string> all;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      const size_t eq = entry.find('=');
      if (eq != std::string::npos) all[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    all["GDK_BACKEND"] = "x11";
    all["NO_AT_BRIDGE"] = "1";
    all["ALSOFT_DRIVERS"] = "null";
    all["LIBGL_ALWAYS_SOFTWARE"] = "1";
    // The player is built without sanitizers; a sanitizer's preload of the test must not follow.
    all.erase("LD_PRELOAD");
    // A player whose engine does not stop in time ends without waiting for its threads, by
    // design; ThreadSanitizer's slowness makes that common, and its leak report is no fault.
    if (kUnderThreadSanitizer) all["TSAN_OPTIONS"] += ":report_thread_leaks=0";
    for (const auto& [key, value] : env) {
      if (value.empty())
        all.erase(key);
      else
        all[key] = value;
    }
    std::vector<std::string> envText;
    for (const auto& [key, value] : all) envText.push_back(key + "=" + value);
    std::vector<char*> envp;
    for (std::string& entry : envText) envp.push_back(entry.data());
    envp.push_back(nullptr);

    std::vector<std::string> argText{program};
    argText.insert(argText.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : argText) argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    Started = Clock::now();
    SpawnError = posix_spawn(&Pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    if (SpawnError != 0) Pid = -1;
    posix_spawn_file_actions_destroy(&actions);
  }

  ~TPlayerProcess() {
    if (Pid > 0 && !ExitStatus) {
      kill(Pid, SIGKILL);
      waitpid(Pid, nullptr, 0);
    }
  }

  pid_t GETPID() const { return Pid; }
  // Why the process did not start (posix_spawn's error, also the program's exec's); empty when
  // it started.
  std::string SPAWNERROR() const {
    return SpawnError ? "posix_spawn: " + std::string(std::strerror(SpawnError)) : std::string();
  }
  Clock::time_point GETSTARTED() const { return Started; }

  // The exit status once the process has ended within the limit: the exit code, or 128 + the
  // signal that ended it.
  std::optional<int> WAIT(int milliseconds) {
    WaitUntil([this] { return POLL(); }, milliseconds);
    return ExitStatus;
  }
  // True once the process has ended.
  bool POLL() {
    if (ExitStatus) return true;
    int status = 0;
    if (Pid <= 0 || waitpid(Pid, &status, WNOHANG) != Pid) return false;
    ExitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
  }
  void SIGNAL(int signal) const { kill(Pid, signal); }
  // True once the process has a handler of its own for the signal (its SigCgt mask). Before
  // that, which is before the program's first statement, the signal's default action applies.
  bool CATCHES(int signal) const {
    std::ifstream status("/proc/" + std::to_string(Pid) + "/status");
    std::string line;
    while (std::getline(status, line))
      if (line.rfind("SigCgt:", 0) == 0)
        return std::stoull(line.substr(7), nullptr, 16) >> (signal - 1) & 1;
    return false;
  }

  std::string OUTPUT() const {
    std::ifstream in(OutputFile, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  std::string OutputFile;
  pid_t Pid = -1;
  int SpawnError = 0;
  Clock::time_point Started;
  std::optional<int> ExitStatus;
};

// The process a window says it belongs to (its _NET_WM_PID), or -1.
inline pid_t WINDOWPID(::Display* display, Window window) {
  const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  pid_t pid = -1;
  if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                         &after, &data) == Success &&
      data && items == 1 && format == 32)
    pid = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
  if (data) XFree(data);
  return pid;
}

// The test's connection to the X server.
class TXScreen {
 public:
  // The server named (DISPLAY's when empty). A busy server may turn a connection away for a
  // moment: it is asked again for up to 2 s.
  explicit TXScreen(const std::string& name = {}) {
    const char* server = name.empty() ? nullptr : name.c_str();
    WaitUntil([&] { return (Display = XOpenDisplay(server)) != nullptr; }, 2000);
    // The player's windows go when it ends, also between a look and a key sent to them: the
    // server's complaint about a window that has gone is no reason to end the test.
    XSetErrorHandler([](::Display*, XErrorEvent*) { return 0; });
  }
  ~TXScreen() {
    if (Display) XCloseDisplay(Display);
  }
  bool OK() const { return Display != nullptr; }

  // The viewable top-level windows of a process, oldest first; under a window manager, inside
  // the frames it put them in.
  std::vector<Window> WINDOWSOF(pid_t pid) {
    std::vector<Window> found;
    for (const Window frame : Children(DefaultRootWindow(Display))) {
      if (!Viewable(frame)) continue;
      if (PidOf(frame) == pid) {
        found.push_back(frame);
        continue;
      }
      for (const Window client : Children(frame))
        if (Viewable(client) && PidOf(client) == pid) found.push_back(client);
    }
    return found;
  }

  // The process's first top-level window once it is shown; 0 when the process ended first or no
  // window came within the limit.
  Window WAITWINDOW(TPlayerProcess& process, int milliseconds) {
    Window found = 0;
    WaitUntil(
        [&] {
          const std::vector<Window> windows = WINDOWSOF(process.GETPID());
          if (!windows.empty()) found = windows.front();
          return found != 0 || process.POLL();
        },
        milliseconds);
    return found;
  }

  // The window the window manager made active (_NET_ACTIVE_WINDOW); 0 for none.
  Window ACTIVEWINDOW() {
    const Atom active = XInternAtom(Display, "_NET_ACTIVE_WINDOW", False);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    Window window = 0;
    if (XGetWindowProperty(Display, DefaultRootWindow(Display), active, 0, 1, False, XA_WINDOW,
                           &type, &format, &items, &after, &data) == Success &&
        data && items == 1)
      window = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
    if (data) XFree(data);
    return window;
  }

  // Asks the window manager to activate the window, as a task bar does when it is clicked.
  void ACTIVATE(Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(Display, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;  // from a pager: the user asked for it
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(Display, DefaultRootWindow(Display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync(Display, False);
  }

  // The window's size and where it lies on the screen.
  bool GEOMETRY(Window window, int& x, int& y, int& width, int& height) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(Display, window, &attributes)) return false;
    Window child = 0;
    XTranslateCoordinates(Display, window, DefaultRootWindow(Display), 0, 0, &x, &y, &child);
    width = attributes.width;
    height = attributes.height;
    return true;
  }

  // The screen's pixel at a point of the window, given as fractions of its size.
  TRgb PIXEL(Window window, double fx, double fy) {
    int x = 0, y = 0, width = 0, height = 0;
    if (!GEOMETRY(window, x, y, width, height)) return {-1, -1, -1};
    XImage* image = XGetImage(Display, DefaultRootWindow(Display), x + int(fx * (width - 1)),
                              y + int(fy * (height - 1)), 1, 1, AllPlanes, ZPixmap);
    if (!image) return {-1, -1, -1};
    const unsigned long p = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return {int(p >> 16 & 255), int(p >> 8 & 255), int(p & 255)};
  }

  // The server's time now: the stamp of a change it makes to a window of the test's own.
  Time SERVERTIME() {
    const Window window =
        XCreateSimpleWindow(Display, DefaultRootWindow(Display), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(Display, window, PropertyChangeMask);
    const Atom stamp = XInternAtom(Display, "SP_TEST_STAMP", False);
    XChangeProperty(Display, window, stamp, XA_STRING, 8, PropModeReplace, nullptr, 0);
    XEvent event{};
    XWindowEvent(Display, window, PropertyChangeMask, &event);
    XDestroyWindow(Display, window);
    XSync(Display, False);
    return event.xproperty.time;
  }

  // No window has the keyboard focus (not even the one under the pointer).
  void FOCUSNOWHERE() {
    XSetInputFocus(Display, None, RevertToNone, CurrentTime);
    XSync(Display, False);
  }

  // Gives the window the focus and types the key (an X key symbol) into it.
  void KEY(Window window, KeySym symbol) {
    XSetInputFocus(Display, window, RevertToParent, CurrentTime);
    TYPE(symbol);
  }
  // Types the key into the window that has the focus.
  void TYPE(KeySym symbol) {
    const KeyCode code = XKeysymToKeycode(Display, symbol);
    XTestFakeKeyEvent(Display, code, True, CurrentTime);
    XTestFakeKeyEvent(Display, code, False, CurrentTime);
    XSync(Display, False);
  }

  // Moves the pointer to a point of the window, given as fractions of its size, and clicks the
  // left button there.
  bool CLICK(Window window, double fx, double fy) {
    int x = 0, y = 0, width = 0, height = 0;
    if (!GEOMETRY(window, x, y, width, height)) return false;
    XTestFakeMotionEvent(Display, -1, x + int(fx * (width - 1)), y + int(fy * (height - 1)),
                         CurrentTime);
    XTestFakeButtonEvent(Display, 1, True, CurrentTime);
    XTestFakeButtonEvent(Display, 1, False, CurrentTime);
    XSync(Display, False);
    return true;
  }

 private:
  std::vector<Window> Children(Window window) {
    std::vector<Window> out;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(Display, window, &root, &parent, &children, &count) && children)
      out.assign(children, children + count);
    if (children) XFree(children);
    return out;
  }
  bool Viewable(Window window) {
    XWindowAttributes attributes;
    return XGetWindowAttributes(Display, window, &attributes) && attributes.map_state == IsViewable;
  }
  pid_t PidOf(Window window) { return WINDOWPID(Display, window); }

  ::Display* Display = nullptr;
};

// The top-level windows mapped on the screen, as the X server tells them: a connection of its own
// that listens to the root window's children from its making on.
class TMapWatch {
 public:
  // The server named (DISPLAY's when empty).
  explicit TMapWatch(const std::string& name = {})
      : Display(XOpenDisplay(name.empty() ? nullptr : name.c_str())) {
    if (!Display) return;
    XSelectInput(Display, DefaultRootWindow(Display), SubstructureNotifyMask);
    XSync(Display, False);
  }
  ~TMapWatch() {
    if (Display) XCloseDisplay(Display);
  }
  bool OK() const { return Display != nullptr; }

  // The first window of the process that was mapped, once the map event came; 0 before.
  Window MAPPEDOF(pid_t pid) {
    while (Display && XPending(Display) > 0) {
      XEvent event;
      XNextEvent(Display, &event);
      if (event.type == MapNotify && !Mapped && WINDOWPID(Display, event.xmap.window) == pid) {
        Mapped = event.xmap.window;
        MappedAt = Clock::now();
      }
    }
    return Mapped;
  }
  // When MAPPEDOF first saw the map.
  Clock::time_point MAPPEDAT() const { return MappedAt; }

 private:
  ::Display* Display;
  Window Mapped = 0;
  Clock::time_point MappedAt;
};

}  // namespace sp::test
