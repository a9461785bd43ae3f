/*
 * Gathers marks while a frame is drawn and turns them into one line when it is presented, which
 * also clears them for the next frame. The marks are thread-local, so a frame must be drawn and
 * presented on the same thread. A phase keeps its start in its own object instead.
 */
#include "base/log/FrameTrace.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "base/time/MonotonicClock.h"

namespace sp {

namespace {

bool TraceWanted() {
  static const bool wanted = std::getenv("SP_FRAME_TRACE") != nullptr;
  return wanted;
}

TFramePresentedProbe PresentedProbe = nullptr;
thread_local double FrameStart = 0;
thread_local double LastPresented = 0;
thread_local bool ShowsTransition = false;

}  // namespace

void FRAMESTARTED() {
  // Zero means no start is recorded, so repeated calls keep the first time.
  if (TraceWanted() && FrameStart == 0) FrameStart = MONOTONICMS();
}

void FRAMESHOWSTRANSITION() {
  if (TraceWanted()) ShowsTransition = true;
}

void FRAMENOTSHOWN() {
  // LastPresented stays, so the next gap still counts from the last frame shown.
  FrameStart = 0;
  ShowsTransition = false;
}

void SETFRAMEPRESENTEDPROBE(TFramePresentedProbe probe) { PresentedProbe = probe; }

TTracedPhase::TTracedPhase(const char* name) : Name(name) {
  if (TraceWanted()) Start = MONOTONICMS();
}

TTracedPhase::~TTracedPhase() {
  // Start is still 0 when the trace was off at construction.
  if (Start == 0) return;
  char line[112];
  const int n =
      std::snprintf(line, sizeof line, "phase %s %.3f %.3f\n", Name, Start, MONOTONICMS() - Start);
  if (n <= 0) return;
  [[maybe_unused]] const ssize_t written = ::write(2, line, size_t(n));
}

void FRAMEPRESENTED(double ms) {
  if (PresentedProbe) PresentedProbe();
  if (!TraceWanted()) return;
  char line[112];
  const int n =
      std::snprintf(line, sizeof line, "frame %.3f %.3f %.3f%s\n", ms,
                    LastPresented > 0 ? ms - LastPresented : 0.0,
                    FrameStart > 0 ? ms - FrameStart : 0.0, ShowsTransition ? " transition" : "");
  LastPresented = ms;
  FrameStart = 0;
  ShowsTransition = false;
  if (n <= 0) return;
  // One write, so that the line is whole even beside other threads' output.
  [[maybe_unused]] const ssize_t written = ::write(2, line, size_t(n));
}

}  // namespace sp
