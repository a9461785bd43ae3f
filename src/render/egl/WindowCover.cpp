#include "render/egl/WindowCover.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <atomic>
#include <bit>
#include <cstring>
#include <system_error>

#include "base/log/StartupTrace.h"

namespace sp {

namespace {

// The attach that is being checked, and whether the server refused it (a server in another IPC
// namespace cannot see our segment). Errors of other requests go to the handler that was set.
std::atomic<::Display*> CheckedDisplay{nullptr};
std::atomic<bool> AttachRefused{false};
// Read by the handler on whichever thread Xlib reports an error from.
std::atomic<XErrorHandler> PreviousHandler{nullptr};

int NoteAttachError(::Display* x, XErrorEvent* error) {
  if (x == CheckedDisplay.load()) {
    AttachRefused = true;
    return 0;
  }
  const XErrorHandler previous = PreviousHandler.load();
  return previous ? previous(x, error) : 0;
}

bool ServerSharesMemory(::Display* x, bool& pixmaps) {
  int major = 0, minor = 0;
  Bool sharedPixmaps = False;
  if (!XShmQueryVersion(x, &major, &minor, &sharedPixmaps)) return false;
  pixmaps = sharedPixmaps && XShmPixmapFormat(x) == ZPixmap;
  return true;
}

}  // namespace

TWindowCover::~TWindowCover() { FreeMemory(); }

bool TWindowCover::PREPAREDFOR(unsigned long window, TSize size) const {
  return Pixels && Parent == window && Size == size;
}

bool TWindowCover::PREPARE(_XDisplay* x, unsigned long window, TSize size) {
  REMOVE();
  if (size.cx <= 0 || size.cy <= 0) return false;
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(x, window, &attributes) ||
      (attributes.depth != 24 && attributes.depth != 32))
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
    XShmSegmentInfo info{SharedSegment, SharedId, Pixels, False};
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
  bool pixmaps = false;
  if (!ServerSharesMemory(X, pixmaps)) return false;
  SharedId = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (SharedId < 0) return false;
  void* address = shmat(SharedId, nullptr, 0);
  // Gone once both sides have let go of it, even if the process dies.
  shmctl(SharedId, IPC_RMID, nullptr);
  if (address == reinterpret_cast<void*>(-1)) {
    SharedId = -1;
    return false;
  }
  Pixels = static_cast<char*>(address);
  XShmSegmentInfo info{0, SharedId, Pixels, False};
  XSync(X, False);
  CheckedDisplay = X;
  AttachRefused = false;
  PreviousHandler = XSetErrorHandler(NoteAttachError);
  XShmAttach(X, &info);
  XSync(X, False);
  XSetErrorHandler(PreviousHandler.load());
  CheckedDisplay = nullptr;
  if (AttachRefused) {
    FreeMemory();
    return false;
  }
  SharedSegment = info.shmseg;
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
  XShmSegmentInfo info{SharedSegment, SharedId, Pixels, False};
  XImage* image = SharedSegment ? XShmCreateImage(X, visual, unsigned(Depth), ZPixmap, Pixels,
                                                  &info, width, height)
                                : XCreateImage(X, visual, unsigned(Depth), ZPixmap, 0, Pixels,
                                               width, height, 32, int(RowBytes));
  if (!image) return false;
  image->byte_order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
  GC gc = XCreateGC(X, Pixmap, 0, nullptr);
  if (SharedSegment)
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
  if (SharedSegment) {
    XShmSegmentInfo info{SharedSegment, SharedId, Pixels, False};
    XShmDetach(X, &info);
  }
  XFlush(X);
  Cover = Pixmap = SharedSegment = 0;
  FreeMemory();
  X = nullptr;
}

void TWindowCover::FreeMemory() {
  if (PageToucher.joinable()) PageToucher.join();
  if (SharedId >= 0) shmdt(Pixels);
  SharedId = -1;
  SharedPixmap = false;
  Heap.reset();
  Pixels = nullptr;
}

}  // namespace sp
