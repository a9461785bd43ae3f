// Whether a clock keeps real time's pace, judged from readings of it taken together with the
// system's monotonic clock. A sound output's clock moves in its mixer's steps (some 20 to 200
// ms): between two readings it stands or jumps, so a window of readings holds a step's rounding
// that a short window cannot tell from a wrong pace. The pace is therefore measured between the
// moments the clock moved (its steps' edges), over whole steps; each edge lies after the reading
// before the one that saw it, and the verdict holds for every moment it could have happened at.
// Neither the step size nor the rate of the readings decides: a coarse reading only makes the
// verdict wait for a closer one.
//
// Threads: one thread at a time (the music player's); no lock.
#pragma once

#include <deque>

namespace sp {

class TPaceJudge {
 public:
  // windowMs: the span judged, at least, from an edge to the latest; tolerance: the share of real
  // time the clock may be off by over it.
  TPaceJudge(double windowMs, double tolerance);

  // now: the monotonic clock; clock: the clock judged, read with it; both ms. The first reading
  // after Clear shows no edge: when the clock got there is not known.
  void Read(double now, double clock);
  // The latest reading saw the clock move, and the clock was within the tolerance of real time's
  // pace over the last window, wherever its edges happened, and over its latter half it was off
  // by no more than the window may be: a leap that made up for a slow clock over the window still
  // leaves one of the halves off.
  bool KeepsPace() const;
  // The latest reading saw the clock move, and the clock was off real time's pace by more than
  // the tolerance over the last window, wherever its edges happened.
  bool MissesPace() const;
  // Forgets every reading: the next is the first.
  void Clear();

 private:
  // A reading at which the clock showed a new value; it moved after Before.
  struct TEdge {
    double Before;
    double Now;
    double Clock;
  };
  // The clock's pace from edge `from` to the latest is within the tolerance, for certain.
  bool WithinFrom(const TEdge& from) const;
  // From `from` to the latest edge the clock was off real time by less than the window's
  // tolerance in ms, for certain.
  bool HalfWithin(const TEdge& from) const;
  // The latest edge at least `span` ms before the latest reading's, or nil.
  const TEdge* EdgeBefore(double span) const;

  const double WindowMs;
  const double Tolerance;
  // The last reading, and whether there is one and whether it saw the clock move.
  double LastNow = 0;
  double LastClock = 0;
  bool HasLast = false;
  bool LastMoved = false;
  // The edges since the one that opens the last window, oldest first.
  std::deque<TEdge> Edges;
};

}  // namespace sp
