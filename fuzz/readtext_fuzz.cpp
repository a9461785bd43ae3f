// Text files of any content read through the byte-order-mark detection.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "base/streams/mvStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto stream = sp::MakeRef<sp::TMemoryStream>();
  stream->WRITE(std::span<const uint8_t>(data, size), static_cast<int32_t>(size));
  stream->SETPOSITION(0);
  std::vector<uint8_t> text;
  sp::TREADTEXTRESULT result = sp::READTEXTFROMSTREAM(stream.get(), text, 0);
  // A whole text in memory is always read.
  if (result == sp::TREADTEXTRESULT::Failed) std::abort();
  if (size > 0 && result == sp::TREADTEXTRESULT::NoMark && text.empty()) std::abort();
  return 0;
}
