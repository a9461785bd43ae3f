// Any bytes loaded as a JPEG picture and decoded at its smallest direct level: a damaged file
// gives nil, a partial picture or the decoder's error, never a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "FuzzSetup.h"
#include "base/core/AssertHook.h"
#include "imaging/ImagingUnits.h"
#include "imaging/loaders/jpeg/SysJpegLoader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool initialized = (sp::fuzz::InitializeOnce(), sp::InitializeImagingUnits(),
                             sp::SetAssertProc(sp::fuzz::CountAssertion), true);
  (void)initialized;
  auto stream = sp::MakeRef<sp::TMemoryStream>();
  stream->WRITE(std::span<const uint8_t>(data, size), static_cast<int32_t>(size));
  stream->SETPOSITION(0);
  sp::TRef<sp::TBitmapStore> store(sp::LOADJPG(stream.get(), u"f.jpg", false, {}));
  if (!store) {
    if (stream->GETPOSITION() != 0) std::abort();
    return 0;
  }
  // Large pictures only cost time: their decoding is the same code.
  const sp::TImageParams& params = store->GetParams();
  if (int64_t(params.Width) * params.Height > 4096 * 4096) return 0;
  try {
    sp::TBitmap* b = store->GETBITMAP(3, nullptr, nullptr);
    if (b && (b->Width != (params.Width + 7) / 8 || b->Height != (params.Height + 7) / 8))
      std::abort();
  } catch (const sp::EJpegError&) {
  }
  return 0;
}
