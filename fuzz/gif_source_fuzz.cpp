// Any bytes as an animated GIF placed in a show as a video: opened through the GIF frame source,
// walked, and composed in a jumping order (taken from the input's last bytes) into an RGBA frame
// and a 24-bit bitmap.
#include <algorithm>

#include "FuzzSetup.h"
#include "imaging/bitmaps/SysBitmap.h"
#include "media/MediaUnits.h"
#include "media/video/GifVideoSource.h"

namespace {

// One RGBA plane in memory, as the drawer's frame images give it.
class TMemoryFrame : public sp::TYUVImage {
 public:
  TMemoryFrame(int32_t w, int32_t h)
      : TYUVImage(w, h), Plane(sp::ALLOCSYSBITMAP(w, h, sp::PF_BGRA8)) {
    RGBA = true;
  }
  sp::TSysBitmap* LOCKTEXTURE(int32_t plane) override {
    return plane == PLANE_RGBA ? Plane.get() : nullptr;
  }
  bool UNLOCKTEXTURE(int32_t, sp::TSysBitmap*) override { return true; }
  void PRELOAD() override {}

 private:
  sp::TRef<sp::TSysBitmap> Plane;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started =
      (sp::fuzz::InitializePresentationOnce(), sp::InitializeMediaUnits(), true);
  (void)started;
  // Screens of many megapixels are refused or take their time; both are tested elsewhere.
  if (size >= 10 && uint32_t(data[6] | data[7] << 8) * uint32_t(data[8] | data[9] << 8) > 65536)
    return 0;
  auto stream = sp::fuzz::StreamOf(data, size);
  sp::TRef<sp::TFrameSource> source(sp::GIFOPENVIDEO(stream.Detach(), true, u"fuzz.gif"));
  auto* gif = dynamic_cast<sp::TGifVideoSource*>(source.get());
  if (!gif) return 0;
  gif->KeyCacheBudget = int64_t(data[size - 1] % 4) * gif->Params.Width * gif->Params.Height * 4;
  sp::TRef<TMemoryFrame> frame(new TMemoryFrame(gif->Params.Width, gif->Params.Height));
  sp::TRef<sp::TSysBitmap> rgb(
      sp::ALLOCSYSBITMAP(gif->Params.Width, gif->Params.Height, sp::PF_BGR8));
  const int32_t images = static_cast<int32_t>(gif->Frames.size());
  const size_t jumps = std::min<size_t>(size, 12);
  for (size_t i = 0; i < jumps; ++i) {
    const uint8_t pick = data[size - 1 - i];
    const int32_t index = pick & 0x80 ? pick * 7919 : pick % (images + 2);
    if (i % 3 == 2)
      gif->GETFRAME24(index, rgb.get());
    else
      gif->GETFRAME(index, frame.get());
  }
  return 0;
}
