#include "media/music/PaceJudge.h"

namespace sp {

TPaceJudge::TPaceJudge(double windowMs, double tolerance)
    : WindowMs(windowMs), Tolerance(tolerance) {}

void TPaceJudge::Read(double now, double clock) {
  LastMoved = HasLast && clock != LastClock;
  if (LastMoved) {
    Edges.push_back({LastNow, now, clock});
    // Only the latest edge a whole window back opens a window any more.
    while (Edges.size() > 1 && Edges[1].Now <= now - WindowMs) Edges.pop_front();
  }
  HasLast = true;
  LastNow = now;
  LastClock = clock;
}

const TPaceJudge::TEdge* TPaceJudge::EdgeBefore(double span) const {
  if (Edges.empty()) return nullptr;
  const double latest = Edges.back().Now;
  for (auto e = Edges.rbegin(); e != Edges.rend(); ++e)
    if (e->Now <= latest - span) return &*e;
  return nullptr;
}

// From `from` to the latest edge the clock moved by `moved` while real time ran at least
// `shortest` and at most `longest`: compared by products, as `shortest` may be 0 after a
// reading that came late.
bool TPaceJudge::WithinFrom(const TEdge& from) const {
  const TEdge& latest = Edges.back();
  const double moved = latest.Clock - from.Clock;
  const double longest = latest.Now - from.Before;
  const double shortest = latest.Before - from.Now;
  return moved > (1 - Tolerance) * longest && moved < (1 + Tolerance) * shortest;
}

bool TPaceJudge::HalfWithin(const TEdge& from) const {
  const TEdge& latest = Edges.back();
  const double moved = latest.Clock - from.Clock;
  const double margin = Tolerance * WindowMs;
  return moved > latest.Now - from.Before - margin && moved < latest.Before - from.Now + margin;
}

bool TPaceJudge::KeepsPace() const {
  if (!LastMoved) return false;
  const TEdge* whole = EdgeBefore(WindowMs);
  const TEdge* half = EdgeBefore(WindowMs / 2);
  return whole && half && WithinFrom(*whole) && HalfWithin(*half);
}

bool TPaceJudge::MissesPace() const {
  if (!LastMoved) return false;
  const TEdge* whole = EdgeBefore(WindowMs);
  if (!whole) return false;
  const TEdge& latest = Edges.back();
  const double moved = latest.Clock - whole->Clock;
  return moved < (1 - Tolerance) * (latest.Before - whole->Now) ||
         moved > (1 + Tolerance) * (latest.Now - whole->Before);
}

void TPaceJudge::Clear() {
  HasLast = false;
  LastMoved = false;
  Edges.clear();
}

}  // namespace sp
