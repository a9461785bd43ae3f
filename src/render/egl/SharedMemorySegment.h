// Memory shared with the X server (MIT-SHM), for the frames the render layer puts on it. The
// server attaches the segment through a checked request: its refusal (a server in another IPC
// namespace cannot see our segments) is an answer to the caller, never a call of the process's
// X error handler, which belongs to the toolkit on the main thread.
//
// Threads: a segment is used by one thread at a time; the connection is xcb's, which guards itself
// (an Xlib display's own, XGetXCBConnection, serves as well).
#pragma once

#include <cstddef>
#include <cstdint>

struct xcb_connection_t;

namespace sp {

// The server offers shared memory; pixmaps: and can make a pixmap that is such memory itself.
bool SERVERSHARESMEMORY(xcb_connection_t* x, bool* pixmaps = nullptr);
// The server keeps pixels of this depth as 32-bit words, as a frame's BGRA bytes are.
bool THIRTYTWOBITSAPIXEL(xcb_connection_t* x, uint8_t depth);

class TSharedSegment {
 public:
  TSharedSegment() = default;
  TSharedSegment(const TSharedSegment&) = delete;
  TSharedSegment& operator=(const TSharedSegment&) = delete;
  ~TSharedSegment() { RELEASE(); }

  // Makes a segment of bytes and has the server attach it (one round trip), read-only when the
  // server only reads it; the one held before goes first. False, holding nothing, when either
  // side cannot.
  bool ATTACH(xcb_connection_t* x, size_t bytes, bool readOnly);
  // Detaches the segment on the server (a request the caller flushes) and here; the memory goes
  // once both sides let go of it.
  void RELEASE();
  bool ATTACHED() const { return Pixels != nullptr; }
  char* PIXELS() const { return Pixels; }
  // The segment's name on the server, and its id here.
  uint32_t SEGMENT() const { return Segment; }
  int ID() const { return Id; }

 private:
  xcb_connection_t* X = nullptr;
  int Id = -1;
  uint32_t Segment = 0;
  char* Pixels = nullptr;
};

}  // namespace sp
