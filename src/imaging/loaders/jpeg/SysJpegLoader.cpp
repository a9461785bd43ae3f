/*
 * Turns a JPEG stream into a bitmap store that keeps the compressed picture in a TJpegLoader and
 * decodes it when a level is asked for. LOADJPG runs LoadJpgStore under GUARDEDLOAD, which reads
 * the file, checks the announced size, builds the store and attaches the colour profile.
 * GETORIGINAL later decodes through JPEGIMAGE2BMP, which widens 8-bit output to 24 bits. Decoder
 * progress arrives through JPEGPROGRESS and shares one scale from 0 to 1 with the widening.
 */
#include "imaging/loaders/jpeg/SysJpegLoader.h"

#include "imaging/images/ImageLoadGuard.h"
#include "imaging/metadata/MVJPEGICCEXTRACTOR.h"
#include "imaging/pixels/mvPixelFormat.h"

namespace sp {

std::atomic<bool> BESTQUALITY{true};

TPixelFormat* GETIMAGEPIXELFORMAT(uint8_t outputPixelFormat) {
  switch (outputPixelFormat) {
    case 0:
      return PF_RGB8;
    case 1:
      return PF_GRAY8;
    default:
      CallAssertProc("", "SysJpegLoader", 91,
                     reinterpret_cast<uintptr_t>(__builtin_return_address(0)));
      return nullptr;
  }
}

TJpegBitmapStore::TJpegBitmapStore(const std::u16string& name, TJpegLoader* loader,
                                   const TLoadFilter& filter)
    : TSysBitmapStore(name, loader ? loader->GETSIZE() : TSize{},
                      loader ? GETIMAGEPIXELFORMAT(loader->Settings.PixelFormat) : nullptr,
                      filter),
      Loader(loader) {
  // The base class is built before this check runs, which is why the initialisers above test the
  // loader for null themselves.
  if (!SP_ASSERT(loader != nullptr, "")) return;
  loader->OnProgress = [this](TObject* sender, TPROGRESSSTAGE stage, uint8_t percent,
                              bool redraw, const TRect& rect, const std::u16string& message) {
    JPEGPROGRESS(sender, stage, percent, redraw, rect, message);
  };
}

void TJpegBitmapStore::DISPOSE() {
  FreeAndNil(Loader);
  FreeAndNil(ColorProfile);
  TSysBitmapStore::DISPOSE();
}

TMipLevelResult TJpegBitmapStore::GETORIGINAL(int32_t level) {
  // The scale is an exponent, so level 3 is 1/8 size and no further level can be decoded. Other
  // levels report failure and leave the loader untouched.
  if (level < 0 || level > 3) return {nullptr, false, level};
  TMipLevelResult r{JPEGIMAGE2BMP(TJPEGSCALE(level)), true, level};
  if (OnProgress) OnProgress(1.0f);
  return r;
}

TDibBitmap* TJpegBitmapStore::JPEGIMAGE2BMP(TJPEGSCALE scale) {
  TDibBitmap* bitmap = Loader->GETBITMAP(scale);
  if (bitmap->Dib->Bpp != 8) return bitmap;
  // Grey or palette indices become R, G, B bytes.
  TRef<TDibBitmap> indexed(bitmap);
  TFastDIB* source = indexed->Dib;
  TFastDIB* rgb = new TFastDIB(source->Width, source->Height, 24);
  for (int32_t y = 0; y < source->Height; ++y) {
    // Continues where the decoder's half ended: row 50 of 100 reports 0.5 + 0.005 * 50 = 0.75.
    if (OnProgress) OnProgress(0.5f + (0.5f / float(source->Height)) * float(y));
    const uint8_t* in = indexed->SCANLINE(y);
    // Scanlines counts rows from the opposite end to SCANLINE, so row 0 of the source goes to the
    // last entry.
    uint8_t* out = rgb->Scanlines[size_t(source->Height - 1 - y)];
    for (int32_t x = 0; x < source->Width; ++x, out += 3) {
      // Without a palette the byte is itself the grey level and is repeated in all three channels.
      if (Loader->PaletteCount == 0) {
        out[0] = out[1] = out[2] = in[x];
      } else {
        const auto& entry = Loader->Palette[in[x]];
        out[0] = entry[0], out[1] = entry[1], out[2] = entry[2];
      }
    }
  }
  TDibBitmap* result = GETDIBBITMAP(rgb, true);
  if (result) result->PixelFormat = PF_RGB8;
  return result;
}

void TJpegBitmapStore::JPEGPROGRESS(TObject*, TPROGRESSSTAGE, uint8_t percent, bool,
                                    const TRect&, const std::u16string&) {
  if (!OnProgress) return;
  // 8-bit output is expanded afterwards, which takes the second half.
  OnProgress(float(percent) * (Loader->Settings.PixelFormat == 1 ? 0.005f : 0.01f));
}

namespace {

TBitmapStore* LoadJpgStore(TStream* stream, const std::u16string& name, bool ownsStream,
                           const TLoadFilter& filter) {
  const int64_t start = stream->GETPOSITION();
  TRef<TJpegLoader> loader(new TJpegLoader);
  loader->Settings.Performance = BESTQUALITY ? 0 : 1;
  loader->LOADFROMSTREAM(stream, 2147483647);
  const TSize size = loader->GETSIZE();
  // Hostile headers announce sizes no photograph has.
  if (!ISIMAGESIZEALLOWED(size.cx, size.cy)) {
    stream->SETPOSITION(start);
    return nullptr;
  }
  // Detach hands the loader to the store, whose DISPOSE frees it; until here the TRef frees it
  // when reading raises or the size is refused.
  TRef<TJpegBitmapStore> store(new TJpegBitmapStore(name, loader.Detach(), filter));
  // The profile search moves the stream, so the position behind the picture is kept and put back
  // afterwards.
  const int64_t end = stream->GETPOSITION();
  stream->SETPOSITION(start);
  store->ColorProfile = GETJPEGCOLORPROFILE(stream, name);
  stream->SETPOSITION(end);
  // An owned stream is freed only on success. After a refusal it is still alive and back at its
  // starting position.
  if (ownsStream) Free(stream);
  return store.Detach();
}

}  // namespace

TBitmapStore* LOADJPG(TStream* stream, const std::u16string& name, bool ownsStream,
                      const TLoadFilter& filter) {
  if (!stream) return nullptr;
  return GUARDEDLOAD(stream, "LoadJpg", name,
                     [&] { return LoadJpgStore(stream, name, ownsStream, filter); });
}

TColorProfile* GETJPEGCOLORPROFILE(TStream* stream, const std::u16string& name) {
  const TBYTEDYNARRAY icc = EXTRACTICC(stream);
  return COLORPROFILEDATA2COLORPROFILE(icc, name);
}

namespace SysJpegLoader {

void InitUnit() {
  REGISTERIMAGELOADER(LOADJPG, {u".jpg", u".jpeg", u".jpe", u".jfif"});
  REGISTERCOLORPROFILELOADER(GETJPEGCOLORPROFILE, {u".jpg", u".jpeg", u".jpe", u".jfif"});
}

}  // namespace SysJpegLoader

}  // namespace sp
