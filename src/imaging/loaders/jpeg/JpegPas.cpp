#include "imaging/loaders/jpeg/JpegPas.h"

// libjpeg's header needs the standard types first.
#include <cstdio>
// clang-format off
#include <jpeglib.h>
// clang-format on

#include <algorithm>
#include <csetjmp>
#include <cstring>

#include "base/threads/SysLock.h"
#include "imaging/pixels/mvPixelFormat.h"

namespace sp {

// The progress record libjpeg calls back with, followed by what the callback needs.
struct TJPEGPROGRESS {
  jpeg_progress_mgr Mgr;  // first: libjpeg hands out a pointer to it
  TJpegLoader* Loader;
  int32_t LastPercent;
  uint32_t LastTime;
  uint32_t LastScanline;
};

// Everything one decode needs; zero-filled before use.
struct TJPEGCONTEXT {
  jpeg_error_mgr Err;  // first: the error routines find the context through it
  std::jmp_buf Jump;
  TJPEGPROGRESS Progress;
  J_DCT_METHOD SavedDctMethod;
  boolean SavedTwoPass;
  J_DITHER_MODE SavedDither;
  jpeg_decompress_struct Cinfo;
  bool Created;
};

namespace {

// Bounds the passes of buffered-image decoding of a damaged file.
constexpr int32_t kMaxOutputPasses = 1000;

// A fatal libjpeg error: report it, then leave the decoder's frames for the jump point; libjpeg
// must not get control back, and no C++ exception may cross its C frames.
[[noreturn]] void JPEGERROR(j_common_ptr cinfo) {
  auto* ctx = reinterpret_cast<TJPEGCONTEXT*>(cinfo->err);
  char message[48];
  std::snprintf(message, sizeof message, "JPEG error #%d", cinfo->err->msg_code);
  CallAssertProc(message, "JpegPas", 154,
                 reinterpret_cast<uintptr_t>(__builtin_return_address(0)));
  std::longjmp(ctx->Jump, 1);
}

// Warnings and trace messages are dropped.
void EMITMESSAGE(j_common_ptr, int) {}
void OUTPUTMESSAGE(j_common_ptr) {}
void FORMATMESSAGE(j_common_ptr, char* buffer) { buffer[0] = '\0'; }
void RESETERRORMGR(j_common_ptr cinfo) {
  cinfo->err->msg_code = 0;
  cinfo->err->num_warnings = 0;
}

void InitErrorManager(jpeg_error_mgr& err) {
  jpeg_std_error(&err);
  err.error_exit = JPEGERROR;
  err.emit_message = EMITMESSAGE;
  err.output_message = OUTPUTMESSAGE;
  err.format_message = FORMATMESSAGE;
  err.reset_error_mgr = RESETERRORMGR;
}

void PROGRESSCALLBACK(j_common_ptr cinfo) {
  auto* p = reinterpret_cast<TJPEGPROGRESS*>(cinfo->progress);
  if (!p->Loader) return;
  // Called from inside the decoder: nothing may be thrown through it.
  try {
    const uint32_t now = SysLock::TIMEGETTIME();
    if (SysLock::ElapsedMilliseconds(p->LastTime, now) < 500) return;
    const uint32_t previous = std::exchange(p->LastTime, now);
    if (previous == 0) return;  // the first call only arms the timer
    TRect rect{};
    if (cinfo->is_decompressor) {
      auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
      rect = {0, int32_t(p->LastScanline), int32_t(d->output_width),
              int32_t(d->output_scanline)};
      if (rect.Bottom < rect.Top) rect.Bottom = int32_t(d->output_height);
    }
    const jpeg_progress_mgr& m = p->Mgr;
    if (m.pass_limit <= 0 || m.total_passes <= 0) return;
    const int32_t percent = int32_t(100.0 * (m.completed_passes + double(m.pass_counter) /
                                                                      double(m.pass_limit)) /
                                    m.total_passes);
    if (percent == p->LastPercent) return;
    p->LastPercent = percent;
    if (cinfo->is_decompressor)
      p->LastScanline = reinterpret_cast<j_decompress_ptr>(cinfo)->output_scanline;
    p->Loader->PROGRESS(psRunning, uint8_t(std::clamp(percent, 0, 100)),
                        rect.Bottom - rect.Top >= 4, rect, u"");
  } catch (...) {
  }
}

void RELEASECONTEXT(TJPEGCONTEXT& ctx) {
  if (ctx.Created) jpeg_destroy_decompress(&ctx.Cinfo);
  ctx.Created = false;
}

// Releases the context on every path out of a decode.
struct TContextHold {
  std::unique_ptr<TJPEGCONTEXT> Ctx{new TJPEGCONTEXT()};
  ~TContextHold() { RELEASECONTEXT(*Ctx); }
};

// Creates the decompression record over the bytes and reads the header. Runs under the jump
// point of its caller.
void CreateAndReadHeader(TJPEGCONTEXT* ctx, TJStream* data, TJpegLoader* loader) {
  InitErrorManager(ctx->Err);
  ctx->Cinfo.err = &ctx->Err;
  jpeg_create_decompress(&ctx->Cinfo);
  ctx->Created = true;
  ctx->Progress.Mgr.progress_monitor = PROGRESSCALLBACK;
  ctx->Progress.Loader = loader;
  ctx->Progress.LastPercent = -1;
  ctx->Cinfo.progress = &ctx->Progress.Mgr;
  data->SETPOSITION(0);
  jpeg_mem_src(&ctx->Cinfo, data->Memory(), static_cast<unsigned long>(data->GETSIZE()));
  jpeg_read_header(&ctx->Cinfo, TRUE);
}

bool IsCmyk(const jpeg_decompress_struct& c) {
  return c.jpeg_color_space == JCS_CMYK || c.jpeg_color_space == JCS_YCCK;
}

void INITDECOMPRESSOR(TJpegLoader* loader, TJPEGCONTEXT* ctx) {
  CreateAndReadHeader(ctx, loader->Image()->Data.get(), loader);
  jpeg_decompress_struct& c = ctx->Cinfo;
  const TJPEGSETTINGS& s = loader->Settings;
  c.scale_num = 1;
  c.scale_denom = 1u << std::min<uint8_t>(s.Scale, 3);
  c.do_block_smoothing = s.Smoothing ? TRUE : FALSE;
  // CMYK is decoded as CMYK and converted to RGB afterwards.
  if (s.GrayscaleOutput == 1 && !IsCmyk(c)) c.out_color_space = JCS_GRAYSCALE;
  if (!IsCmyk(c) && (s.PixelFormat == 1 || c.out_color_space == JCS_GRAYSCALE)) {
    c.quantize_colors = TRUE;
    c.desired_number_of_colors = 236;
  }
  if (s.Performance == 0) {
    c.dct_method = JDCT_IFAST;
    c.two_pass_quantize = FALSE;
    c.dither_mode = JDITHER_ORDERED;
  }
  ctx->SavedDctMethod = c.dct_method;
  ctx->SavedTwoPass = c.two_pass_quantize;
  ctx->SavedDither = c.dither_mode;
  if (s.ProgressiveDisplay && jpeg_has_multiple_scans(&c)) {
    c.enable_2pass_quant = c.two_pass_quantize;
    c.dct_method = JDCT_IFAST;
    c.two_pass_quantize = FALSE;
    c.dither_mode = JDITHER_ORDERED;
    c.buffered_image = TRUE;
  }
}

void BUILDPALETTE(TJpegLoader* loader, const jpeg_decompress_struct& c) {
  loader->PaletteCount = std::clamp(c.actual_number_of_colors, 0, 256);
  for (int32_t i = 0; i < loader->PaletteCount; ++i) {
    if (c.out_color_components == 1) {
      const uint8_t v = c.colormap[0][i];
      loader->Palette[size_t(i)] = {v, v, v};
    } else {
      loader->Palette[size_t(i)] = {c.colormap[0][i], c.colormap[1][i], c.colormap[2][i]};
    }
  }
}

// CMYK as photo tools store it with an Adobe marker is inverted (0 = full ink).
void CmykToRgb(const uint8_t* cmyk, uint8_t* rgb, uint32_t width, bool inverted) {
  for (uint32_t x = 0; x < width; ++x, cmyk += 4, rgb += 3) {
    const uint32_t k = inverted ? cmyk[3] : 255u - cmyk[3];
    for (int32_t i = 0; i < 3; ++i) {
      const uint32_t v = inverted ? cmyk[i] : 255u - cmyk[i];
      rgb[i] = uint8_t((v * k + 127) / 255);
    }
  }
}

// Reads the remaining rows of the output pass, the first decoded row to the top of the picture.
void ReadRows(TJPEGCONTEXT* ctx, TFastDIB* dib, JSAMPROW cmykRow) {
  jpeg_decompress_struct& c = ctx->Cinfo;
  while (c.output_scanline < c.output_height) {
    uint8_t* row = dib->Scanlines[size_t(dib->Height) - 1 - c.output_scanline];
    JSAMPROW target = cmykRow ? cmykRow : row;
    if (jpeg_read_scanlines(&c, &target, 1) != 1) {
      // The DIB's memory starts uninitialised: rows the decoder did not give are black.
      for (uint32_t y = c.output_scanline; y < c.output_height; ++y) {
        uint8_t* rest = dib->Scanlines[size_t(dib->Height) - 1 - y];
        std::fill(rest, rest + dib->Stride, uint8_t(0));
      }
      return;
    }
    if (cmykRow) CmykToRgb(cmykRow, row, c.output_width, c.saw_Adobe_marker);
  }
}

// Buffered-image decoding: every scan is shown as it arrives, then the final pass is started
// with the saved quality settings.
void ShowScans(TJpegLoader* loader, TJPEGCONTEXT* ctx, TFastDIB* dib, JSAMPROW cmykRow) {
  jpeg_decompress_struct& c = ctx->Cinfo;
  bool first = true;
  for (int32_t pass = 0; !jpeg_input_complete(&c) && pass < kMaxOutputPasses; ++pass) {
    jpeg_start_output(&c, c.input_scan_number);
    if (first && c.colormap && dib->Bpp == 8) BUILDPALETTE(loader, c);
    first = false;
    ReadRows(ctx, dib, cmykRow);
    jpeg_finish_output(&c);
  }
  c.dct_method = ctx->SavedDctMethod;
  c.dither_mode = ctx->SavedDither;
  if (ctx->SavedTwoPass) {
    c.two_pass_quantize = TRUE;
    c.colormap = nullptr;
  }
  jpeg_start_output(&c, c.input_scan_number);
}

// The whole decode under a jump point; false after a fatal decoder error. Nothing here owns
// anything a jump could skip: the DIB goes straight to the caller's variable.
bool DecodeGuarded(TJpegLoader* loader, TJPEGCONTEXT* ctx, TFastDIB** dib) {
  if (setjmp(ctx->Jump)) return false;
  INITDECOMPRESSOR(loader, ctx);
  jpeg_decompress_struct& c = ctx->Cinfo;
  loader->PROGRESS(psStarting, 0, false, TRect{}, u"");
  jpeg_start_decompress(&c);
  const int32_t depth = c.output_components == 1 ? 8 : 24;
  *dib = new TFastDIB(int32_t(c.output_width), int32_t(c.output_height), depth);
  if ((*dib)->Height != int32_t(c.output_height)) return false;
  JSAMPROW cmykRow = nullptr;
  if (c.output_components == 4)
    cmykRow = (*c.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&c), JPOOL_IMAGE,
                                     c.output_width * 4, 1)[0];
  const bool buffered = c.buffered_image;
  if (buffered) ShowScans(loader, ctx, *dib, cmykRow);
  if (c.quantize_colors && c.colormap && (!buffered || ctx->SavedTwoPass))
    BUILDPALETTE(loader, c);
  ReadRows(ctx, *dib, cmykRow);
  if (buffered) jpeg_finish_output(&c);
  jpeg_finish_decompress(&c);
  return true;
}

bool ReadHeaderGuarded(TJpegLoader* loader, TJPEGCONTEXT* ctx) {
  if (setjmp(ctx->Jump)) return false;
  CreateAndReadHeader(ctx, loader->Image()->Data.get(), nullptr);
  TJPEGData* image = loader->Image();
  image->Width = int32_t(ctx->Cinfo.image_width);
  image->Height = int32_t(ctx->Cinfo.image_height);
  image->Grayscale = ctx->Cinfo.jpeg_color_space == JCS_GRAYSCALE;
  loader->Settings.MultipleScans = jpeg_has_multiple_scans(&ctx->Cinfo) ? 1 : 0;
  return true;
}

std::string ErrorText(const TJPEGCONTEXT& ctx) {
  return "JPEG error #" + std::to_string(ctx.Err.msg_code);
}

}  // namespace

TJpegLoader::TJpegLoader() { NEWIMAGE(); }

void TJpegLoader::DISPOSE() {
  FreeAndNil(CurrentImage);
  TRefObject::DISPOSE();
}

void TJpegLoader::NEWIMAGE() {
  Free(std::exchange(CurrentImage, new TJPEGData));
}

TSize TJpegLoader::GETSIZE() const {
  return CurrentImage ? TSize{CurrentImage->Width, CurrentImage->Height} : TSize{};
}

void TJpegLoader::LOADFROMSTREAM(TStream* stream, int64_t maxCount) {
  const int64_t count =
      std::clamp<int64_t>(std::min(maxCount, stream->GETSIZE() - stream->GETPOSITION()), 0,
                          INT32_MAX);
  NEWIMAGE();
  CurrentImage->Data = std::make_unique<TJStream>();
  TJStream& data = *CurrentImage->Data;
  data.SETSIZE(int32_t(count));
  const int32_t got =
      count > 0 ? stream->READ(std::span(data.Memory(), size_t(count)), int32_t(count)) : 0;
  data.SETSIZE(std::max(got, 0));
  if (data.GETSIZE() <= 0) return;
  TContextHold hold;
  if (!ReadHeaderGuarded(this, hold.Ctx.get())) throw EJpegError(ErrorText(*hold.Ctx));
}

void TJpegLoader::PROGRESS(TPROGRESSSTAGE stage, uint8_t percent, bool redraw, const TRect& rect,
                           const std::u16string& message) {
  if (OnProgress) OnProgress(this, stage, percent, redraw, rect, message);
}

TDibBitmap* TJpegLoader::GETBITMAP(TJPEGSCALE scale) {
  PaletteCount = 0;
  struct TScaleRestore {
    TJPEGSETTINGS& Settings;
    uint8_t Saved;
    ~TScaleRestore() { Settings.Scale = Saved; }
  } restore{Settings, Settings.Scale};
  Settings.Scale = scale;
  if (!CurrentImage || !CurrentImage->Data || CurrentImage->Data->GETSIZE() <= 0)
    throw EJpegError("JPEG error: no data");

  TContextHold hold;
  TFastDIB* dib = nullptr;
  bool ok = false;
  try {
    ok = DecodeGuarded(this, hold.Ctx.get(), &dib);
  } catch (...) {
    Free(dib);
    PROGRESS(psEnding, 100, false, TRect{}, u"");
    throw;
  }
  PROGRESS(psEnding, 100, PaletteCount > 0, TRect{}, u"");
  if (!ok) {
    Free(dib);
    throw EJpegError(ErrorText(*hold.Ctx));
  }
  TDibBitmap* bitmap = GETDIBBITMAP(dib, true);
  if (!bitmap) throw EJpegError("JPEG error: empty picture");
  // libjpeg writes red first.
  if (dib->Bpp == 24) bitmap->PixelFormat = PF_RGB8;
  return bitmap;
}

}  // namespace sp
