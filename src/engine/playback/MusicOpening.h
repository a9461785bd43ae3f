// A show's music player made on a thread of its own: opening the sound output takes tens of ms,
// which the engine spends meanwhile on the first frame.
//
// Threads: the engine's thread makes the opening, asks whether it has ENDED and TAKEs the player
// (or frees the opening, which waits for its thread). The opening's thread makes and starts the
// player and touches nothing else.
#pragma once

#include <exception>

#include "base/core/SysObj2.h"
#include "base/threads/wpThreads2.h"

namespace sp {

class TTesMusicPlayer;
class TTesSource;

class TMusicOpening : public TThread {
 public:
  // The source must outlive the opening's thread.
  explicit TMusicOpening(TTesSource* source);

  // The player has been made (or its making failed); never blocks.
  bool ENDED() { return WAITTHREADEXIT(0); }
  // Once ENDED: the player, and whether its threads started. A failure while it was made is
  // raised here, on the caller's thread, as if the caller had made it.
  TRef<TTesMusicPlayer> TAKE(bool& started);

 protected:
  void THREADPROC() override;
  void DISPOSE() override;

 private:
  TTesSource* Source;
  TRef<TTesMusicPlayer> Player;
  bool Started = false;
  std::exception_ptr Failure;
};

}  // namespace sp
