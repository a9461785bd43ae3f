/*
 * Serves positioned reads and single-byte lookups over a stream whose size is taken once, at
 * construction. ByteAt refills its window through ReadAt, and both move the stream's own pointer.
 */
#include "media/info/StreamWindow.h"

#include <algorithm>
#include <cstring>

#include "media/streams/MusicTypes.h"

namespace sp {

namespace {
constexpr int32_t kWindowSize = 65536;
}

TStreamWindow::TStreamWindow(TStream* stream)
    : Stream(stream), StreamSize(std::max<int64_t>(0, MusicTypes::STREAMWRAPPER->GETSIZE(stream))) {}

int32_t TStreamWindow::ReadAt(int64_t pos, void* buffer, int32_t n) {
  if (pos < 0 || n <= 0 || pos >= StreamSize) return 0;
  if (MusicTypes::STREAMWRAPPER->SETPOINTER(Stream, pos, 0) != pos) return 0;
  return static_cast<int32_t>(MusicTypes::STREAMWRAPPER->READ(Stream, buffer, n));
}

int TStreamWindow::ByteAt(int64_t pos) {
  if (pos < 0 || pos >= StreamSize) return -1;
  if (WindowStart < 0 || pos < WindowStart ||
      pos >= WindowStart + static_cast<int64_t>(Window.size())) {
    Window.resize(kWindowSize);
    int32_t got = ReadAt(pos, Window.data(), kWindowSize);
    // A short read shrinks the window to the bytes that came, so the range test above cannot admit
    // an index past them.
    Window.resize(static_cast<size_t>(got));
    WindowStart = pos;
    if (got == 0) return -1;
  }
  return Window[static_cast<size_t>(pos - WindowStart)];
}

}  // namespace sp
