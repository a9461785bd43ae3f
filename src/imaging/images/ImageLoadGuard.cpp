#include "imaging/images/ImageLoadGuard.h"

#include "base/log/wpLog.h"
#include "base/text/mvUTF8.h"

namespace sp {

void REPORTLOADFAILURE(TStream* stream, int64_t start, std::string_view reader,
                       const std::u16string& name, std::string_view what) noexcept {
  try {
    if (start >= 0) stream->SETPOSITION(start);
  } catch (...) {
  }
  try {
    auto log = LOG();
    if (!log) return;  // no log unit up: nowhere to write
    std::u16string line = UTF8TOWIDESTRING(reader);
    line.append(u": ");
    if (!name.empty()) line.append(name).append(u" ");
    line.append(u"not loaded (");
    // what() may carry any bytes: decoded leniently, never reported.
    line.append(Utf8Decoder::Decode(reinterpret_cast<const uint8_t*>(what.data()), what.size(),
                                    Utf8Decoder::TMode::Tolerant));
    line.append(u")");
    log->STR(line);
  } catch (...) {
  }
}

}  // namespace sp
