// The road of a packed file on arbitrary bytes: a window on the container, optionally through
// the key stream, inflated as raw deflate. What the inflate stream hands out without an error must
// be exactly what zlib's own inflate makes of the same bytes, read in any pieces and again after
// a seek to 0.
#include <zlib.h>

#include <cstdlib>
#include <vector>

#include "FuzzSetup.h"
#include "base/streams/mvStreamUtils.h"
#include "base/streams/wpZlibUnpack.h"

using namespace sp;

#define CHECK(cond) \
  if (!(cond)) std::abort()

namespace {

using Bytes = std::vector<uint8_t>;
constexpr size_t kOutputLimit = 1 << 20;

// zlib's own answer: the bytes it makes and whether the deflate data ended properly.
struct Reference {
  Bytes Output;
  bool Complete = false;
  bool Damaged = false;
};

Reference InflateWithZlib(const Bytes& packed) {
  Reference ref;
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) std::abort();
  z.next_in = const_cast<uint8_t*>(packed.data());
  z.avail_in = static_cast<uInt>(packed.size());
  uint8_t out[16384];
  for (;;) {
    z.next_out = out;
    z.avail_out = sizeof out;
    int r = inflate(&z, Z_NO_FLUSH);
    ref.Output.insert(ref.Output.end(), out, out + (sizeof out - z.avail_out));
    if (r == Z_STREAM_END) ref.Complete = true;
    if (r == Z_DATA_ERROR || r == Z_MEM_ERROR) ref.Damaged = true;
    if (r != Z_OK || ref.Output.size() > kOutputLimit) break;
  }
  inflateEnd(&z);
  return ref;
}

// Reads the inflate stream in pieces chosen by the input; false when it raised.
bool ReadAll(TStream& stream, const uint8_t* pieces, size_t pieceCount, Bytes& out, std::string& error) {
  Bytes buffer(70000);
  try {
    for (size_t i = 0; out.size() <= kOutputLimit; ++i) {
      int32_t piece = pieceCount ? 1 + pieces[i % pieceCount] * 271 : 65536;
      int32_t got = stream.READ(buffer, piece);
      if (got < 1) break;
      out.insert(out.end(), buffer.begin(), buffer.begin() + got);
    }
  } catch (const EZDecompressionError& e) {
    error = e.what();
    return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::InitializeOnce();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Header: flags, window start and size, key length, the key, three read-piece choices.
  if (size < 8) return 0;
  const uint8_t flags = data[0];
  const int64_t start = data[1] - 4;  // may be negative
  const int64_t windowSize = (data[2] << 8 | data[3]) - 8;
  const size_t keyLength = data[4] % 8;
  if (size < 8 + keyLength) return 0;
  const std::string key(reinterpret_cast<const char*>(data + 5), keyLength);
  const uint8_t* pieces = data + 5 + keyLength;
  const Bytes container(data + 8 + keyLength, data + size);

  auto source = MakeRef<TMemoryStream>();
  source->WRITE(container, static_cast<int32_t>(container.size()));
  TRef<TPartialStream> window;
  try {
    window.Reset(new TPartialStream(source.get(), start, windowSize, false));
  } catch (const EStreamError&) {
    CHECK(start < 0 || windowSize < 0 || start + windowSize > static_cast<int64_t>(container.size()));
    return 0;
  }
  int progress = 0;
  window->SETPROGRESSCALLBACK([&](TPartialStream*) { ++progress; }, flags & 0x20 ? 300 : 32768);

  // What the window holds, decoded by hand as the key stream must.
  const bool keyed = (flags & 1) && !key.empty();
  Bytes stored(container.begin() + start, container.begin() + start + windowSize);
  if (keyed)
    for (size_t p = 0; p < stored.size(); ++p) stored[p] ^= static_cast<uint8_t>(key[p % key.size()]);

  TRef<TCryptStream> crypt;
  TStream* packed = window.get();
  if (keyed) {
    crypt.Reset(new TCryptStream(window.get(), false, key));
    packed = crypt.get();
  }
  auto inflater = MakeRef<TInflateStream>(packed, -1);
  Bytes first, again;
  std::string error, errorAgain;
  bool whole = ReadAll(*inflater, pieces, 3, first, error);
  inflater->SETPOSITION(0);
  bool wholeAgain = ReadAll(*inflater, nullptr, 0, again, errorAgain);
  CHECK(whole == wholeAgain && error == errorAgain);
  if (first.size() > kOutputLimit || again.size() > kOutputLimit) return 0;
  // A failing read drops its piece, so only whole reads must agree byte for byte.
  CHECK(!whole || first == again);

  Reference ref = InflateWithZlib(stored);
  if (ref.Output.size() > kOutputLimit) return 0;
  if (whole) {
    // Nothing damaged or cut short passes for whole data.
    CHECK(first == ref.Output);
    CHECK(ref.Complete || stored.empty());
  } else {
    CHECK(!ref.Complete);
    CHECK(error != "buffer error" || !ref.Damaged);
    CHECK(first.size() <= ref.Output.size());
    CHECK(std::equal(first.begin(), first.end(), ref.Output.begin()));
  }
  return 0;
}
