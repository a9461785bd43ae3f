// The engine's own sight of a stall. Two of its readings of the show clock further apart than a
// stall mean that the engine stood (the process was stopped, or the machine swapping; a suspend
// leaves no gap, since the monotonic readings do not advance while the machine sleeps), and the
// clock read after them may have run ahead in a burst (a sound output catching up with
// the time it missed) that the music player has not judged yet. The pictures then stay where
// they stood until a pass of the player that read its clocks after the gap has judged it and the
// clock is ready: held where it stood after a stall, or gone on with the sound when only the
// engine was late. A clock that runs on by itself (the system's, without a sound output) has no
// verdict to wait for: the engine judges the gap alone, by the processor time the process used in
// it, and the show goes on from where it stood.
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
  // clock is ready (it runs, or is held where it stood after a stall and runs again by itself).
  // True while this reading must not move the pictures.
  bool HOLDS(double now, double judgedAt, bool ready);
  // A reading of a running clock that runs on by itself, at `now`, the process having used `ran`
  // ms of processor time by then: true when the process stood since the last reading (of STOOD
  // or IDLE), more real time than a stall having passed in which it did not run. The clock read
  // now ran on over the stop. Time the process ran is no stall: a frame that took long to draw.
  bool STOOD(double now, double ran);
  // How long the process stood in the gap the last STOOD found, ms.
  double STOODMS() const { return StoodMs; }
  // A pass that reads no running clock (the show is held): nothing it could read ran ahead.
  void IDLE(double now, double ran);

 private:
  double GapMs;
  double LimitMs;
  // The last pass's reading and the processor time then, and the reading after the open gap;
  // < 0: none.
  double LastReadAt = -1;
  double LastRan = 0;
  double StoodMs = 0;
  double GapAt = -1;
};

}  // namespace sp
