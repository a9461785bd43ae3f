// The engine: plays one opened show in real time on a thread of its own. It turns the music
// player's clock into frames, composes the prepared slides with their transition and the overlay,
// stops at stop points, repeats loop slides, fires program-launch points, and reports positions
// and actions to the main thread through the event protocol.
//
// Threads: the main thread calls the constructor, OPEN (before START), START, ISDIALOGMODE, the
// state readers below, STOP and Free, and posts requests to the engine's queue. Everything else
// runs on the engine thread. The loader thread calls ONPRELOAD only.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "engine/protocol/mvTesEngineTypes.h"

namespace sp {

class TDrawDevice;

class TTesEngine : public TCustomTesEngine {
 public:
  // Reports go to clientEvents (the application object's list when nil). The thread is not
  // started.
  TTesEngine(TDrawDevice* device, bool ownsDevice, bool paused, bool overlayFlag,
             TPostEventList* clientEvents = nullptr);

  // Opens a show: the engine makes its own source of the accessor and the project text and takes
  // both over. On the main thread before START, or on the engine thread for a queued request.
  void OPEN(TFileAccessor* accessor, TIniFile* ini, bool flag1, bool flag2, double positionMs);
  // Idempotent: the second call does nothing.
  void STOP() override;

  // Main thread: a dialog is open over the show.
  bool ISDIALOGMODE() const { return DialogOpen.load(); }
  // Main thread reads and clears it to resume after a stop point.
  bool GETHALTED() const { return Halted.load(); }
  void SETHALTED(bool value) { Halted.store(value); }
  bool GETHOVERHASACTION() const { return HoverHasAction.load(); }
  std::string GETHOVERCLASSNAME() const;
  // Stop, loop and program-launch points are honoured only while set.
  void SETREPSTOPENABLED(bool value) { RepStopEnabled.store(value); }
  bool GETREPSTOPENABLED() const { return RepStopEnabled.load(); }

 protected:
  void DISPOSE() override;
  void MAINLOOP() override;

 private:
  std::atomic<bool> DialogOpen{false};
  std::atomic<bool> Halted{false};
  std::atomic<bool> HoverHasAction{false};
  std::atomic<bool> RepStopEnabled{false};
  // Guards HoverClassName.
  mutable std::mutex HoverLock;
  std::string HoverClassName;
};

}  // namespace sp
