/*
 * Tests what an X server can do with shared memory, and manages one System V segment mapped by
 * this process and the server. Attaching is all or nothing: the members are filled only once both
 * sides have mapped it, and a non-null Pixels marks a held segment.
 */
#include "render/egl/SharedMemorySegment.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <cstdlib>

namespace sp {

bool SERVERSHARESMEMORY(xcb_connection_t* x, bool* pixmaps) {
  // This reply belongs to xcb's cache and must not be freed, unlike the version reply below.
  const xcb_query_extension_reply_t* shm = xcb_get_extension_data(x, &xcb_shm_id);
  if (!shm || !shm->present) return false;
  if (!pixmaps) return true;
  xcb_shm_query_version_reply_t* version =
      xcb_shm_query_version_reply(x, xcb_shm_query_version(x), nullptr);
  if (!version) return false;
  *pixmaps = version->shared_pixmaps && version->pixmap_format == XCB_IMAGE_FORMAT_Z_PIXMAP;
  std::free(version);
  return true;
}

// Depth 24 passes when the server pads it to 32 bits and fails when it packs it in 24; an unlisted
// depth fails too.
bool THIRTYTWOBITSAPIXEL(xcb_connection_t* x, uint8_t depth) {
  for (auto formats = xcb_setup_pixmap_formats_iterator(xcb_get_setup(x)); formats.rem;
       xcb_format_next(&formats))
    if (formats.data->depth == depth) return formats.data->bits_per_pixel == 32;
  return false;
}

bool TSharedSegment::ATTACH(xcb_connection_t* x, size_t bytes, bool readOnly) {
  RELEASE();
  const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (id < 0) return false;
  void* pixels = shmat(id, nullptr, 0);
  const bool mapped = pixels != reinterpret_cast<void*>(-1);
  const xcb_shm_seg_t segment = xcb_generate_id(x);
  // Waits for the server's answer, so its attach is settled before the segment is marked for
  // removal below.
  xcb_generic_error_t* error =
      mapped ? xcb_request_check(x, xcb_shm_attach_checked(x, segment, uint32_t(id), readOnly))
             : nullptr;
  const bool attached = mapped && !error;
  std::free(error);
  // Marked for removal at once: it goes when the last side detaches, also if this process dies.
  shmctl(id, IPC_RMID, nullptr);
  if (!attached) {
    if (mapped) shmdt(pixels);
    return false;
  }
  X = x;
  Id = id;
  Segment = segment;
  Pixels = static_cast<char*>(pixels);
  return true;
}

void TSharedSegment::RELEASE() {
  if (!Pixels) return;
  xcb_shm_detach(X, Segment);
  shmdt(Pixels);
  X = nullptr;
  Id = -1;
  Segment = 0;
  Pixels = nullptr;
}

}  // namespace sp
