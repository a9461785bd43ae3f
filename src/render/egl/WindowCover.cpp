#include "render/egl/WindowCover.h"

#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <bit>
#include <cstring>
#include <system_error>

#include "base/log/StartupTrace.h"
#include "render/egl/SharedMemorySegment.h"

namespace sp {

TWindowCover::~TWindowCover() { FreeMemory(); }

bool TWindowCover::PREPAREDFOR(unsigned long window, TSize size) const {
  return Pixels && Parent == window && Size == size;
}

bool TWindowCover::PREPARE(_XDisplay* x, unsigned long window, TSize size) {
  REMOVE();
  if (size.cx <= 0 || size.cy <= 0) return false;
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(x, window, &attributes) ||
      !THIRTYTWOBITSAPIXEL(XGetXCBConnection(x), uint8_t(attributes.depth)))
    return false;
  X = x;
  Parent = window;
  Size = size;
  Depth = attributes.depth;
  Visual = attributes.visual;
  RowBytes = size_t(size.cx) * 4;
  const size_t bytes = RowBytes * size_t(size.cy);
  if (!AttachSharedMemory(bytes)) {
    Heap.reset(new char[bytes]);
    Pixels = Heap.get();
  }
  TakePagesAhead(bytes);
  const unsigned width = unsigned(size.cx), height = unsigned(size.cy);
  if (SharedPixmap) {
    XShmSegmentInfo info{Shared.SEGMENT(), Shared.ID(), Pixels, False};
    Pixmap = XShmCreatePixmap(x, window, Pixels, &info, width, height, unsigned(Depth));
    TouchOnServer();
  } else {
    Pixmap = XCreatePixmap(x, window, width, height, unsigned(Depth));
  }
  return true;
}

void TWindowCover::TakePagesAhead(size_t bytes) {
  // The pages are taken now, while the frame is still being drawn, not as it is read in: each
  // page's first touch costs the kernel a fault (10 us a page on a virtual machine, 20 ms for a
  // 1080p frame), which a thread of its own pays beside the drawing thread's first frame.
  char* pixels = Pixels;
  if (PageToucher.joinable()) PageToucher.join();
  try {
    PageToucher = std::thread([pixels, bytes] { std::memset(pixels, 0, bytes); });
  } catch (const std::system_error&) {
    std::memset(pixels, 0, bytes);
  }
}

char* TWindowCover::PIXELS() {
  if (PageToucher.joinable()) PageToucher.join();
  return Pixels;
}

void TWindowCover::TouchOnServer() {
  // The server reaches the segment through a mapping of its own, whose pages fault in one by one
  // the first time it reads them: read now, while the frame is still to be drawn, they are in
  // when the map paints the cover. Read into a scratch pixmap, never written: the frame may be
  // going into the memory meanwhile, and nothing waits for the server.
  const ::Pixmap scratch =
      XCreatePixmap(X, Parent, unsigned(Size.cx), unsigned(Size.cy), unsigned(Depth));
  GC gc = XCreateGC(X, Pixmap, 0, nullptr);
  XCopyArea(X, Pixmap, scratch, gc, 0, 0, unsigned(Size.cx), unsigned(Size.cy), 0, 0);
  XFreeGC(X, gc);
  XFreePixmap(X, scratch);
  XFlush(X);
}

bool TWindowCover::AttachSharedMemory(size_t bytes) {
  // On the display's own xcb connection: a checked request answers here, where Xlib would call
  // the process's error handler.
  xcb_connection_t* x = XGetXCBConnection(X);
  bool pixmaps = false;
  if (!SERVERSHARESMEMORY(x, &pixmaps) || !Shared.ATTACH(x, bytes, false)) return false;
  Pixels = Shared.PIXELS();
  SharedPixmap = pixmaps;
  return true;
}

bool TWindowCover::SHOW() {
  if (!Pixels || Cover) return Cover != 0;
  if (PageToucher.joinable()) PageToucher.join();
  if (!SharedPixmap && !PutPixels()) return false;
  XSetWindowAttributes cover{};
  cover.background_pixmap = Pixmap;
  Cover = XCreateWindow(X, Parent, 0, 0, unsigned(Size.cx), unsigned(Size.cy), 0, CopyFromParent,
                        InputOutput, CopyFromParent, CWBackPixmap, &cover);
  XMapWindow(X, Cover);
  // Done before the toolkit's own connection asks the server to map the window; the server has
  // read the shared memory by then.
  XSync(X, False);
  STARTUPSTAGE("covered");
  return true;
}

bool TWindowCover::PutPixels() {
  const unsigned width = unsigned(Size.cx), height = unsigned(Size.cy);
  ::Visual* visual = static_cast<::Visual*>(Visual);
  XShmSegmentInfo info{Shared.SEGMENT(), Shared.ID(), Pixels, False};
  XImage* image = Shared.ATTACHED() ? XShmCreateImage(X, visual, unsigned(Depth), ZPixmap, Pixels,
                                                      &info, width, height)
                                    : XCreateImage(X, visual, unsigned(Depth), ZPixmap, 0, Pixels,
                                                   width, height, 32, int(RowBytes));
  if (!image) return false;
  image->byte_order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
  GC gc = XCreateGC(X, Pixmap, 0, nullptr);
  if (Shared.ATTACHED())
    XShmPutImage(X, Pixmap, gc, image, 0, 0, 0, 0, width, height, False);
  else
    XPutImage(X, Pixmap, gc, image, 0, 0, 0, 0, width, height);
  XFreeGC(X, gc);
  // The pixels are ours.
  image->data = nullptr;
  image->obdata = nullptr;
  XDestroyImage(image);
  return true;
}

void TWindowCover::REMOVE() {
  if (!X) return;
  // Without a background the window below is not painted where the cover was: it goes on showing
  // the frame until the first one is drawn into it, without a flash of its background between.
  if (Cover) {
    XSetWindowBackgroundPixmap(X, Parent, None);
    XDestroyWindow(X, Cover);
  }
  if (Pixmap) XFreePixmap(X, Pixmap);
  Cover = Pixmap = 0;
  FreeMemory();
  XFlush(X);
  X = nullptr;
}

void TWindowCover::FreeMemory() {
  if (PageToucher.joinable()) PageToucher.join();
  Shared.RELEASE();
  SharedPixmap = false;
  Heap.reset();
  Pixels = nullptr;
}

}  // namespace sp
