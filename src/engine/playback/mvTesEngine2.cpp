#include "engine/playback/mvTesEngine2.h"

#include "base/threads/mvApplication.h"

namespace sp {

// A placeholder until the frame loop lands: it keeps the public face linkable.
TTesEngine::TTesEngine(TDrawDevice* /*device*/, bool /*ownsDevice*/, bool paused,
                       bool /*overlayFlag*/, TPostEventList* clientEvents)
    : TCustomTesEngine(clientEvents != nullptr ? clientEvents : APP) {
  Paused = paused;
}

void TTesEngine::OPEN(TFileAccessor* /*accessor*/, TIniFile* /*ini*/, bool /*flag1*/,
                      bool /*flag2*/, double /*positionMs*/) {}

void TTesEngine::STOP() { TCustomTesEngine::STOP(); }

std::string TTesEngine::GETHOVERCLASSNAME() const {
  std::lock_guard lock(HoverLock);
  return HoverClassName;
}

void TTesEngine::DISPOSE() {
  STOP();
  TCustomTesEngine::DISPOSE();
}

void TTesEngine::MAINLOOP() { GETEVENTLIST()->PROCESSEVENTS(); }

}  // namespace sp
