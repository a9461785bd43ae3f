// The engine's own sight of a stall. Two of its readings of the show clock further apart than a
// stall mean that the engine stood (the process was stopped, the machine suspended or swapping),
// and the clock read after them may have run ahead in a burst (a sound output catching up with
// the time it missed) that the music player has not judged yet. The pictures then stay where
// they stood until a pass of the player that read its clocks after the gap has judged it and the
// clock is ready: held where it stood after a stall, or gone on with the sound when only the
// engine was late.
//
// Threads: engine thread only.
#pragma once

namespace sp {

class TClockGap {
 public:
  // gapMs: readings further apart than this may hide a stall (the music player's own bound);
  // limitMs: a player that gives no verdict holds the pictures no longer than this.
  TClockGap(double gapMs, double limitMs) : GapMs(gapMs), LimitMs(limitMs) {}

  // A reading of the running clock at `now` (ms, on the music player's system clock). judgedAt:
  // when the player's latest judged pass read its clocks (< 0: none yet); ready: the player's
  // clock is ready (not held after a stall). True while this reading must not move the pictures.
  bool HOLDS(double now, double judgedAt, bool ready);
  // A pass that reads no running clock (the show is held): nothing it could read ran ahead.
  void IDLE(double now);

 private:
  double GapMs;
  double LimitMs;
  // The last pass's reading, and the reading after the open gap; < 0: none.
  double LastReadAt = -1;
  double GapAt = -1;
};

}  // namespace sp
