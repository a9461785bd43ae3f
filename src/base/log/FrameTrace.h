// Times of the frames shown, for finding the frames that come late: with the environment variable
// SP_FRAME_TRACE set, every presented frame writes one line "frame MS GAP DRAW" to standard error:
// MS the moment it was shown on the monotonic clock, GAP the milliseconds since the frame before
// (a still picture is not drawn again, so long gaps are normal), DRAW the milliseconds from the
// frame's first drawing to its showing; a frame that draws a transition ends its line with the word
// "transition". Without the variable nothing is written.
// Other threads' work that may hold a frame up is written on the same clock as one line a phase,
// "phase NAME MS DURATION" (MS its start), so that late frames can be lined up with it.
//
// Threads: the thread that draws and presents the frames; phases on any thread.
#pragma once

namespace sp {

// Called as drawing starts; the first call since the last presented frame starts the next frame.
void FRAMESTARTED();
// Called once a frame has been handed to the window, with the moment it was (MONOTONICMS).
void FRAMEPRESENTED(double presentedAt);
// Called while drawing a frame that shows a transition, so that the frame's line says so.
void FRAMESHOWSTRANSITION();
// Called after drawing that is not shown (work done ahead during a still): the next frame's
// drawing time starts with its own first drawing.
void FRAMENOTSHOWN();

// Writes its scope as a phase of the given name (a literal) when the trace is on.
class TTracedPhase {
 public:
  explicit TTracedPhase(const char* name);
  ~TTracedPhase();
  TTracedPhase(const TTracedPhase&) = delete;
  TTracedPhase& operator=(const TTracedPhase&) = delete;

 private:
  const char* Name;
  double Start = 0;
};

// Called by FRAMEPRESENTED on the presenting thread, when set: a benchmark's probe of the moment
// each frame is shown. Set it only while no frame is drawn.
using TFramePresentedProbe = void (*)();
void SETFRAMEPRESENTEDPROBE(TFramePresentedProbe probe);

}  // namespace sp
