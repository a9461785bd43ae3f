// An X server of the test's own (Xvfb), bare or with a window manager on it (openbox, which keeps
// the desktop's standard hints: the active window, the client list, full screen), so that the
// player meets a desktop as users run it: windows framed, placed and activated by the manager.
// The test talks to it through TXScreen (named by DISPLAYNAME) and starts the player with DISPLAY
// set to it. Both processes end with the object. Every wait has a time limit. Header-only.
#pragma once

// GoogleTest first: Xlib defines None, a name GoogleTest uses.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>

#include "PlayerHarness.h"

namespace sp::test {

enum class TDesktopKind { Bare, WithWindowManager };

// The screen's size unless a test asks for another: a window of 1280 x 720 fits on it with a window
// manager's frame around it.
constexpr int kDesktopWidth = 1920;
constexpr int kDesktopHeight = 1080;

class TVirtualDesktop {
 public:
  // Starts the server (24 bits a pixel, a screen of width x height pixels) and, when asked, the
  // window manager; their output goes to the files xvfb.log and wm.log in logFolder.
  TVirtualDesktop(TDesktopKind kind, const std::string& logFolder, int width = kDesktopWidth,
                  int height = kDesktopHeight) {
    if (!StartServer(logFolder + "/xvfb.log", width, height)) return;
    if (kind == TDesktopKind::WithWindowManager && !StartWindowManager(logFolder + "/wm.log"))
      return;
    Ready = true;
  }
  ~TVirtualDesktop() {
    // The manager first: it must not see its server go away under it. Asked to end, the server
    // takes its lock file and socket with it.
    for (std::optional<TPlayerProcess>* process : {&WindowManager, &Server}) {
      if (!*process) continue;
      (*process)->SIGNAL(SIGTERM);
      (*process)->WAIT(3000);
      process->reset();
    }
  }
  TVirtualDesktop(const TVirtualDesktop&) = delete;
  TVirtualDesktop& operator=(const TVirtualDesktop&) = delete;

  bool OK() const { return Ready; }
  // ":N", for XOpenDisplay and the player's DISPLAY.
  const std::string& DISPLAYNAME() const { return Name; }

 private:
  // The server picks a free display number and writes it on a line of its own to its standard
  // output (-displayfd 1) once it takes clients.
  bool StartServer(const std::string& logFile, int width, int height) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    Server.emplace(OnPath("Xvfb"),
                   std::vector<std::string>{"-displayfd", "1", "-screen", "0", size + "x24",
                                            "-nolisten", "tcp"},
                   std::map<std::string, std::string>{}, logFile);
    std::string number;
    WaitUntil(
        [&] {
          std::istringstream lines(Server->OUTPUT());
          for (std::string line; std::getline(lines, line) && lines.good();)
            if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos)
              number = line;
          return !number.empty() || Server->POLL();
        },
        10000);
    if (number.empty()) return false;
    Name = ":" + number;
    return true;
  }

  // Ready once the manager announces itself on the root window (_NET_SUPPORTING_WM_CHECK).
  bool StartWindowManager(const std::string& logFile) {
    WindowManager.emplace(OnPath("openbox"), std::vector<std::string>{"--sm-disable"},
                          std::map<std::string, std::string>{{"DISPLAY", Name}}, logFile);
    ::Display* display = XOpenDisplay(Name.c_str());
    if (!display) return false;
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    const bool up = WaitUntil(
        [&] {
          Atom type = 0;
          int format = 0;
          unsigned long items = 0, after = 0;
          unsigned char* data = nullptr;
          const bool found =
              XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW,
                                 &type, &format, &items, &after, &data) == Success &&
              items == 1;
          if (data) XFree(data);
          return found || WindowManager->POLL();
        },
        10000);
    XCloseDisplay(display);
    return up && !WindowManager->POLL();
  }

  // The program's path from PATH; the name itself when it is not found there.
  static std::string OnPath(const std::string& name) {
    std::istringstream folders(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
      const std::string path = folder + "/" + name;
      if (access(path.c_str(), X_OK) == 0) return path;
    }
    return name;
  }

  std::optional<TPlayerProcess> Server;
  std::optional<TPlayerProcess> WindowManager;
  std::string Name;
  bool Ready = false;
};

}  // namespace sp::test
