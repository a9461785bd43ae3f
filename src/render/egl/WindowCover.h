// A frame shown over an X window that is not mapped yet. The X server paints a window's background
// the moment it maps it, before any client can draw: the frame becomes the background pixmap of a
// child window of ours over the window, which the toolkit does not know (it sets its own windows'
// backgrounds again as it shows them). The frame's pixels go through shared memory (MIT-SHM) where
// the server offers it: straight into a pixmap that is that memory, or else copied by the server
// from it; over the connection only without MIT-SHM. The memory and the pixmap are made ahead
// (PREPARE), so that covering costs little more than reading the frame into PIXELS.
//
// Threads: one thread at a time; the object guards nothing itself. PREPARE, SHOW and REMOVE send
// requests on the X connection it was given, which other threads share: their callers hold the
// lock that serialises that connection's Xlib calls. PREPAREDFOR, SHOWN and PIXELS send none and
// need no lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>

#include "base/core/Types.h"
#include "render/egl/SharedMemorySegment.h"

struct _XDisplay;

namespace sp {

class TWindowCover {
 public:
  TWindowCover() = default;
  TWindowCover(const TWindowCover&) = delete;
  TWindowCover& operator=(const TWindowCover&) = delete;
  // Gives back the memory; the X resources go with the connection or REMOVE.
  ~TWindowCover();

  // Makes the memory and the pixmap for a frame of size over window (made again for another
  // size). False when the window's visual does not take 32-bit pixels or X refuses.
  bool PREPARE(_XDisplay* x, unsigned long window, TSize size);
  bool PREPAREDFOR(unsigned long window, TSize size) const;
  // Where the frame goes once prepared: top row first, four bytes a pixel in the server's layout
  // (blue, green, red, alpha on a little-endian machine), ROWBYTES a row. Waits until the memory's
  // pages are taken.
  char* PIXELS();
  size_t ROWBYTES() const { return RowBytes; }
  // Puts the pixels into the pixmap and maps the cover window over the window; returns once the
  // server has done so, before any other connection may map the window.
  bool SHOW();
  bool SHOWN() const { return Cover != 0; }
  // Takes the cover away and frees everything it held on the server.
  void REMOVE();

 private:
  bool AttachSharedMemory(size_t bytes);
  // Has the memory's pages taken on a thread of its own, which PIXELS, SHOW and FreeMemory wait
  // for.
  void TakePagesAhead(size_t bytes);
  // Has the server read the shared pixmap once, ahead of the map that paints it.
  void TouchOnServer();
  // Copies the pixels into a pixmap that is not the shared memory itself.
  bool PutPixels();
  void FreeMemory();

  _XDisplay* X = nullptr;
  unsigned long Parent = 0;
  TSize Size;
  int Depth = 0;
  void* Visual = nullptr;
  size_t RowBytes = 0;
  char* Pixels = nullptr;
  // The shared memory, and whether the pixmap is that memory itself. Without it the pixels live
  // on the heap.
  TSharedSegment Shared;
  bool SharedPixmap = false;
  std::unique_ptr<char[]> Heap;
  std::thread PageToucher;
  unsigned long Pixmap = 0;
  unsigned long Cover = 0;
};

}  // namespace sp
