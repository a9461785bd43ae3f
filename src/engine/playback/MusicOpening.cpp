#include "engine/playback/MusicOpening.h"

#include <utility>

#include "media/music/mvTesMusicPlayer2.h"

namespace sp {

TMusicOpening::TMusicOpening(TTesSource* source) : Source(source) {}

void TMusicOpening::THREADPROC() {
  try {
    Player.Reset(new TTesMusicPlayer(Source, false));
    Started = Player->START();
  } catch (...) {
    Failure = std::current_exception();
  }
}

TRef<TTesMusicPlayer> TMusicOpening::TAKE(bool& started) {
  if (Failure) std::rethrow_exception(std::exchange(Failure, nullptr));
  started = Started;
  return std::move(Player);
}

void TMusicOpening::DISPOSE() {
  // The thread still making the player is waited for; a player nobody took goes with it.
  WAITTHREADEXIT();
  TThread::DISPOSE();
  Player.Reset();
}

}  // namespace sp
