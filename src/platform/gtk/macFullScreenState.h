// The full-screen controller's state: it follows the renderer's full-screen notification, gives
// the screen up on a key or a request (held until an explicit restore when asked), and takes it
// back on activation or a restore request. What giving up and taking back do to the window is the
// target's business.
//
// Threads: main thread only.
#pragma once

namespace sp {

class TGLContext;

class IFullScreenTarget {
 public:
  virtual ~IFullScreenTarget() = default;
  // Leave full screen, keeping the window over its monitor.
  virtual void RELEASEFULLSCREEN() = 0;
  // Go full screen again; false when that failed.
  virtual bool RESTOREFULLSCREEN() = 0;
};

class TFullScreenState {
 public:
  explicit TFullScreenState(IFullScreenTarget* target) : Target(target) {}

  // The renderer's notification: the drawing context (nil when there is none) and whether it
  // draws in full screen.
  void EVENTFULLSCREEN(TGLContext* context, bool contextFullScreen);
  void EVENTRELEASESCREEN(bool untilRestore);
  void EVENTRESTORESCREEN() { DORESTORESCREEN(true); }
  // The application came to the front.
  void EVENTAPPACTIVATED();
  void DORELEASESCREEN(bool hold);
  // An activation (not explicit) does not take back a screen released until restore.
  void DORESTORESCREEN(bool explicitRestore);

  bool GETFULLSCREENMODE() const { return FullScreenMode; }
  bool GETFULLSCREENACTIVE() const { return FullScreenActive; }
  bool GETHELDRELEASE() const { return HeldRelease; }
  TGLContext* GETCONTEXT() const { return Context; }

 private:
  IFullScreenTarget* Target;
  bool FullScreenMode = false;
  bool FullScreenActive = false;
  TGLContext* Context = nullptr;
  bool HeldRelease = false;
};

}  // namespace sp
