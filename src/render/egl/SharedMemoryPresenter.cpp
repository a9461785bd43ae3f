/*
 * Opening checks the server and the window once. Each frame then waits until the previous one was
 * taken, fits the segment to the frame's size, reads the back buffer into it and queues a put with
 * a geometry request behind it. That pending request is the state the methods share: presenting,
 * asking the size and destruction all collect it first, and its answer also refreshes the known
 * window size.
 */
#include "render/egl/SharedMemoryPresenter.h"

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <optional>

#include "render/egl/SharedMemorySegment.h"
#include "render/egl/TopRowFirstReader.h"
#include "render/gl/OGLUTILS.h"

namespace sp {

namespace {

// Notes the window's size from an answer to its geometry, and frees the answer.
void TakeGeometry(xcb_get_geometry_reply_t* reply, TSize& known) {
  if (reply) known = {reply->width, reply->height};
  std::free(reply);
}

}  // namespace

// Owns the connection, so the early returns in OPEN clean up through it. The segment is released
// by hand first because its detach request needs the open connection; the member's own destructor
// then finds nothing held.
struct TSharedMemoryPresenter::TConnection {
  ~TConnection() {
    Segment.RELEASE();
    if (Gc) xcb_free_gc(X, Gc);
    xcb_disconnect(X);
  }
  xcb_connection_t* X = nullptr;
  xcb_window_t Window = 0;
  xcb_gcontext_t Gc = 0;
  uint8_t Depth = 0;
  TSharedSegment Segment;
  // The window's geometry asked behind the last frame's put, while its answer is awaited: the
  // answer tells that the server took that frame from the segment.
  std::optional<xcb_get_geometry_cookie_t> Behind;
};

std::unique_ptr<TSharedMemoryPresenter> TSharedMemoryPresenter::OPEN(unsigned long window) {
  auto connection = std::make_unique<TConnection>();
  // A failed xcb_connect still returns an object, which has to be tested for an error and
  // disconnected all the same.
  connection->X = xcb_connect(nullptr, nullptr);
  xcb_connection_t* x = connection->X;
  if (xcb_connection_has_error(x)) return nullptr;
  if (!SERVERSHARESMEMORY(x)) return nullptr;
  connection->Window = xcb_window_t(window);
  xcb_get_geometry_reply_t* geometry =
      xcb_get_geometry_reply(x, xcb_get_geometry(x, connection->Window), nullptr);
  if (!geometry) return nullptr;
  connection->Depth = geometry->depth;
  // Segments are sized at four bytes a pixel, so other layouts are refused.
  if (!THIRTYTWOBITSAPIXEL(x, connection->Depth)) {
    std::free(geometry);
    return nullptr;
  }
  connection->Gc = xcb_generate_id(x);
  const uint32_t noExposures = 0;
  xcb_create_gc(x, connection->Gc, connection->Window, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
  std::unique_ptr<TSharedMemoryPresenter> presenter(
      new TSharedMemoryPresenter(std::move(connection)));
  TakeGeometry(geometry, presenter->KnownWindowSize);
  return presenter;
}

TSharedMemoryPresenter::TSharedMemoryPresenter(std::unique_ptr<TConnection> connection)
    : X(std::move(connection)) {}

TSharedMemoryPresenter::~TSharedMemoryPresenter() { WaitForServer(); }

// A missing reply leaves the known size as it was; the cookie is dropped either way, since a reply
// can be collected only once.
void TSharedMemoryPresenter::WaitForServer() {
  if (!X->Behind) return;
  TakeGeometry(xcb_get_geometry_reply(X->X, *X->Behind, nullptr), KnownWindowSize);
  X->Behind.reset();
}

TSize TSharedMemoryPresenter::WINDOWSIZE() {
  // Asked anew: the answer behind the last frame may be older than a resize.
  WaitForServer();
  X->Behind = xcb_get_geometry(X->X, X->Window);
  WaitForServer();
  return KnownWindowSize;
}

bool TSharedMemoryPresenter::Resize(TSize size) {
  // Cleared first, so that after a refused attach the next PRESENT tries again instead of writing
  // through a null PIXELS.
  SegmentSize = {};
  if (!X->Segment.ATTACH(X->X, size_t(size.cx) * size_t(size.cy) * 4, true)) return false;
  SegmentSize = size;
  return true;
}

bool TSharedMemoryPresenter::PRESENT(TSize size) {
  // The put request carries 16-bit sizes, so 65535 is the longest side.
  if (size.cx <= 0 || size.cy <= 0 || size.cx > 0xFFFF || size.cy > 0xFFFF) return false;
  WaitForServer();
  if (size != SegmentSize && !Resize(size)) return false;
  READBACKBUFFERTOPROWFIRST(size, X->Segment.PIXELS());
  if (LOGGLERROR("TSharedMemoryPresenter: glReadPixels")) return false;
  const auto width = uint16_t(size.cx), height = uint16_t(size.cy);
  xcb_shm_put_image(X->X, X->Window, X->Gc, width, height, 0, 0, width, height, 0, 0, X->Depth,
                    XCB_IMAGE_FORMAT_Z_PIXMAP, 0, X->Segment.SEGMENT(), 0);
  X->Behind = xcb_get_geometry(X->X, X->Window);
  // Without the flush the put could sit in the client's buffer until the next wait.
  xcb_flush(X->X);
  return !xcb_connection_has_error(X->X);
}

}  // namespace sp
