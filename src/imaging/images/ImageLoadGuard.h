// The one error rule of every reader of show data at the loaders' edge: whatever a damaged picture
// makes a reader throw (a library exception, a failed allocation, a standard-library error or
// anything else), the caller gets nil, the stream is put back where it was, and the log gets a
// line. Any thread may call it; it keeps no state of its own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/streams/mvStream.h"

namespace sp {

// Puts the stream back at start (unless negative) and writes "<reader>: <name> not loaded
// (<what>)" to the current log.
// Never throws: a stream that cannot seek, or a log line that cannot be made, is left as it is.
void REPORTLOADFAILURE(TStream* stream, int64_t start, std::string_view reader,
                       const std::u16string& name, std::string_view what) noexcept;

// read() under the rule above; its result (a pointer) passes through unchanged.
template <class TRead>
auto GUARDEDLOAD(TStream* stream, std::string_view reader, const std::u16string& name,
                 TRead&& read) noexcept -> decltype(read()) {
  int64_t start = -1;
  try {
    start = stream->GETPOSITION();
    return read();
  } catch (const std::exception& e) {
    REPORTLOADFAILURE(stream, start, reader, name, e.what());
  } catch (...) {
    REPORTLOADFAILURE(stream, start, reader, name, "unknown exception");
  }
  return nullptr;
}

}  // namespace sp
