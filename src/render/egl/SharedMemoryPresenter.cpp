#include "render/egl/SharedMemoryPresenter.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <optional>

#include "render/egl/TopRowFirstReader.h"
#include "render/gl/OGLUTILS.h"

namespace sp {

namespace {

// The server keeps pixels of this depth as 32-bit words, as the back buffer's BGRA bytes are.
bool ThirtyTwoBitsAPixel(xcb_connection_t* x, uint8_t depth) {
  for (auto formats = xcb_setup_pixmap_formats_iterator(xcb_get_setup(x)); formats.rem;
       xcb_format_next(&formats))
    if (formats.data->depth == depth) return formats.data->bits_per_pixel == 32;
  return false;
}

// Notes the window's size from an answer to its geometry, and frees the answer.
void TakeGeometry(xcb_get_geometry_reply_t* reply, TSize& known) {
  if (reply) known = {reply->width, reply->height};
  std::free(reply);
}

}  // namespace

struct TSharedMemoryPresenter::TConnection {
  ~TConnection() {
    if (Gc) xcb_free_gc(X, Gc);
    xcb_disconnect(X);
  }
  xcb_connection_t* X = nullptr;
  xcb_window_t Window = 0;
  xcb_gcontext_t Gc = 0;
  uint8_t Depth = 0;
  xcb_shm_seg_t Segment = 0;
  // The window's geometry asked behind the last frame's put, while its answer is awaited: the
  // answer tells that the server took that frame from the segment.
  std::optional<xcb_get_geometry_cookie_t> Behind;
};

std::unique_ptr<TSharedMemoryPresenter> TSharedMemoryPresenter::OPEN(unsigned long window) {
  auto connection = std::make_unique<TConnection>();
  connection->X = xcb_connect(nullptr, nullptr);
  xcb_connection_t* x = connection->X;
  if (xcb_connection_has_error(x)) return nullptr;
  const xcb_query_extension_reply_t* shm = xcb_get_extension_data(x, &xcb_shm_id);
  if (!shm || !shm->present) return nullptr;
  connection->Window = xcb_window_t(window);
  xcb_get_geometry_reply_t* geometry =
      xcb_get_geometry_reply(x, xcb_get_geometry(x, connection->Window), nullptr);
  if (!geometry) return nullptr;
  connection->Depth = geometry->depth;
  if (!ThirtyTwoBitsAPixel(x, connection->Depth)) {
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

TSharedMemoryPresenter::~TSharedMemoryPresenter() {
  WaitForServer();
  FreeSegment();
}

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

void TSharedMemoryPresenter::FreeSegment() {
  if (X->Segment) xcb_shm_detach(X->X, X->Segment);
  X->Segment = 0;
  if (Pixels) shmdt(Pixels);
  Pixels = nullptr;
  SegmentSize = {};
}

bool TSharedMemoryPresenter::Resize(TSize size) {
  FreeSegment();
  const size_t bytes = size_t(size.cx) * size_t(size.cy) * 4;
  const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (id < 0) return false;
  void* pixels = shmat(id, nullptr, 0);
  const xcb_shm_seg_t segment = xcb_generate_id(X->X);
  xcb_generic_error_t* error =
      pixels == reinterpret_cast<void*>(-1)
          ? nullptr
          : xcb_request_check(X->X, xcb_shm_attach_checked(X->X, segment, uint32_t(id), 1));
  const bool attached = pixels != reinterpret_cast<void*>(-1) && !error;
  std::free(error);
  // Marked for removal at once: it goes when the last side detaches, also if this process dies.
  shmctl(id, IPC_RMID, nullptr);
  if (!attached) {
    if (pixels != reinterpret_cast<void*>(-1)) shmdt(pixels);
    return false;
  }
  Pixels = static_cast<uint8_t*>(pixels);
  X->Segment = segment;
  SegmentSize = size;
  return true;
}

bool TSharedMemoryPresenter::PRESENT(TSize size) {
  if (size.cx <= 0 || size.cy <= 0 || size.cx > 0xFFFF || size.cy > 0xFFFF) return false;
  WaitForServer();
  if (size != SegmentSize && !Resize(size)) return false;
  READBACKBUFFERTOPROWFIRST(size, Pixels);
  if (LOGGLERROR("TSharedMemoryPresenter: glReadPixels")) return false;
  const auto width = uint16_t(size.cx), height = uint16_t(size.cy);
  xcb_shm_put_image(X->X, X->Window, X->Gc, width, height, 0, 0, width, height, 0, 0, X->Depth,
                    XCB_IMAGE_FORMAT_Z_PIXMAP, 0, X->Segment, 0);
  X->Behind = xcb_get_geometry(X->X, X->Window);
  xcb_flush(X->X);
  return !xcb_connection_has_error(X->X);
}

}  // namespace sp
