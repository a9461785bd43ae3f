// A show container from arbitrary bytes: written to a file, opened as a packed show, and every
// file its directory lists read through the accessor, as a stream and as a picture. A damaged
// container must give one of the reader's error texts; a stored file of method 0 must read as
// exactly the bytes of its window.
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzSetup.h"
#include "ShowFileFuzz.h"
#include "base/text/mvUTF8.h"
#include "presentation/container/ShowFileSources.h"
#include "presentation/show/mvTesLoader2.h"

using namespace sp;

#define CHECK(cond) \
  if (!(cond)) std::abort()

namespace {

// Reads the stream to its end (bounded), the bytes read.
std::string ReadAll(TStream* stream) {
  std::string out;
  std::vector<uint8_t> buffer(65536);
  for (int32_t got; out.size() < (64u << 20) && (got = stream->READ(buffer, 65536)) > 0;)
    out.append(buffer.begin(), buffer.begin() + got);
  return out;
}

void ReadEveryStoredFile(TTesShowLocator* show, const uint8_t* data, size_t size) {
  auto* source = dynamic_cast<TPackedFileSource*>(show->Accessor->GetSource());
  CHECK(source != nullptr);
  TTesUnpack* unpack = source->GetUnpack();
  const TIniFile* directory = unpack->GetDirectory()->Ini;
  for (TIniList* list : directory->Sections->Items) {
    const std::u16string name = list->Id.TOSTRING(0, INT32_MAX);
    int64_t position = 0, length = 0;
    TPackMethod method = 0;
    const bool stored = unpack->GETFILEINFO(name, position, length, method);
    if (stored) CHECK(position >= 0 && length >= 0 && position + length <= int64_t(size));
    TRef<TStream> stream(show->Accessor->GETSTREAM(name));
    if (stream) {
      const std::string bytes = ReadAll(stream.get());
      if (stored && method != PM_DEFLATE && method != PM_KEYSTREAM) {
        CHECK(bytes.size() == size_t(length));
        CHECK(bytes.compare(0, bytes.size(), reinterpret_cast<const char*>(data + position),
                            bytes.size()) == 0);
      }
    }
    TRef<TImage> image(show->Accessor->GETIMAGE(name));
    CHECK(image);
    image->GETORIGINALBITMAP();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::InitializePresentationOnce();
  fuzz::MakeScratchShowFolder("show_container_fuzz");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TRef<TTesShowLocator> show(fuzz::OpenInputAsShow(data, size));
  if (show) ReadEveryStoredFile(show.get(), data, size);
  return 0;
}
