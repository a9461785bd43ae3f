// Puts a window's frames on the X server through a shared memory segment (MIT-SHM), where the
// software renderer would send each one through the connection's socket. Mesa's software
// renderer presents a frame as one put-image request of the whole window (8 MB at 1080p): the
// client writes it in some forty socket-sized pieces, each waiting for the server to read the one
// before, and the server receives it into an input buffer that it gives back after the request
// and grows again for the next; whether that costs it a page fault for every 4 KB of every frame
// depends on its allocator's history, so some runs drew at a third of the pace of others. Here the
// back buffer is read into a segment the server maps too, and one small request tells the server
// to copy it into the window: neither side pays for the socket or the server's buffer.
//
// The presenter has an X connection of its own (a failure there is an answer, never a call of the
// process's X error handler) and is made where the server offers shared memory; whether it can
// see this process's segments is known only once the first frame's segment is attached, and a
// presenter whose segment is refused leaves its frames to the swap.
//
// Threads: made and used on the window's drawing thread, with the window's context current there
// for PRESENT; freed by whichever thread deletes the window's context, once none draws.
#pragma once

#include <cstdint>
#include <memory>

#include "base/core/Types.h"

namespace sp {

class TSharedMemoryPresenter {
 public:
  // The presenter of an X window, or nil when the server offers this process no shared memory
  // (a remote display, no MIT-SHM) or the window is not one it can put pixels into.
  static std::unique_ptr<TSharedMemoryPresenter> OPEN(unsigned long window);
  ~TSharedMemoryPresenter();
  TSharedMemoryPresenter(const TSharedMemoryPresenter&) = delete;
  TSharedMemoryPresenter& operator=(const TSharedMemoryPresenter&) = delete;

  // Reads the current context's back buffer, size pixels from its lower left corner, into the
  // segment and has the server put it into the window's top left corner. False when it could not
  // (the caller then swaps as usual). Before the segment is written again, the server has taken
  // the frame before: the wait is for its reply to the window's geometry, asked behind that
  // frame's put.
  bool PRESENT(TSize size);
  // The window's size as the server has it now: one round trip, where EGL's query of the
  // surface's width and height takes two.
  TSize WINDOWSIZE();

 private:
  struct TConnection;
  explicit TSharedMemoryPresenter(std::unique_ptr<TConnection> connection);
  // A segment of the size's pixels, attached on both sides; the old one goes first.
  bool Resize(TSize size);
  void WaitForServer();

  std::unique_ptr<TConnection> X;
  TSize SegmentSize;
  TSize KnownWindowSize;
};

}  // namespace sp
