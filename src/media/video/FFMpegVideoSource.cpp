/*
 * Serves the frames of a clip decoded by the video wrapper library. WINOPENVIDEO takes the shared
 * binding, and the constructor opens the stream through it, fills Params and allocates the
 * buffers. GETFRAME and GETFRAME24 both go through Decode, which leaves the asked frame in the
 * buffers and remembers its index, so asking for the same frame in the other form costs no second
 * decode. DISPOSE takes it all down in a fixed order: file, buffers, stream, binding.
 */
#include "media/video/FFMpegVideoSource.h"

#include <algorithm>
#include <cstring>

#include "base/files/WPFILEUTILS.h"
#include "base/log/wpLog.h"
#include "base/text/wpTypes.h"
#include "imaging/bitmaps/SysBitmap.h"

namespace sp {
namespace {

TOpenVideoFunc PrevOpenVideo = nullptr;

// Formats the wrapper delivers as one packed RGBA plane.
bool IsRgbaFormat(int32_t format) { return format == 30 || format == 6; }

std::u16string CodecNameOf(int32_t codec) {
  switch (codec) {
    case WRAPPER_CODEC_MPEG2:
      return u"MPEG2";
    case WRAPPER_CODEC_MPEG4:
      return u"MPEG4";
    case WRAPPER_CODEC_H264:
      return u"H264";
    case WRAPPER_CODEC_XVID:
      return u"XVID";
    default:
      return u"OTHER";
  }
}

// Copies rows bytes wide from a source plane into a locked plane, clipped to the plane's size.
void CopyRows(TSysBitmap* plane, const uint8_t* source, int32_t lineSize, int32_t rows,
              int32_t rowBytes) {
  // The smaller width wins: a 720-byte source row going into a 640-byte plane copies 640, and the
  // next row still starts lineSize bytes on, so padding at the row ends is stepped over.
  const int32_t bytes = std::min(rowBytes, plane->Width * plane->PIXELSIZE());
  rows = std::min(rows, plane->Height);
  for (int32_t y = 0; y < rows; ++y) {
    uint8_t* out = plane->SCANLINE(y);
    if (out && bytes > 0)
      std::memcpy(out, source + static_cast<ptrdiff_t>(y) * lineSize, static_cast<size_t>(bytes));
  }
}

}  // namespace

TWinVideoSource::TWinVideoSource(TFFMpegDll* dll, TStream* stream, bool ownsStream,
                                 const std::u16string& fileName)
    : OwnsStream(ownsStream), Stream(stream), FileName(fileName), Dll(dll) {
  Data = Dll->OPENSTREAM(RELATIVETOFULLPATH(fileName), stream);
  if (Data && (Data->VideoStreamIndex < 0 || Data->Width <= 0 || Data->Height <= 0)) {
    // Sound alone is no video.
    Dll->CLOSEFILE(Data);
    Data = nullptr;
  }
  // Params and the buffers stay unset here; WINOPENVIDEO tests Data and discards such a source.
  if (!Data) return;
  Params.Width = Data->Width;
  Params.Height = Data->Height;
  Params.RGBA = IsRgbaFormat(Data->PixelFormat);
  Params.FramesPerSecond =
      Data->FrameRateDen != 0 ? double(Data->FrameRateNum) / Data->FrameRateDen : 0.0;
  Params.FrameCount = static_cast<int32_t>(std::clamp<int64_t>(Data->FrameCount, 0, INT32_MAX));
  const TAspectRatio aspect = Dll->GETASPECTRATIO(Data);
  // These numbers run opposite to TAspectRatio, where Wide is 1 and Standard 2, so a plain cast
  // would swap them.
  Params.AspectKind = aspect == TAspectRatio::Wide ? 2 : aspect == TAspectRatio::Standard ? 1 : 0;
  // Starts at 1 so that BottomFieldFirst stays false unless ISINTERLACED sets the order to 0.
  int32_t fieldOrder = 1;
  Params.Interlaced = Dll->ISINTERLACED(Data, fieldOrder);
  Params.BottomFieldFirst = fieldOrder == 0;
  Params.CodecName = CodecNameOf(Data->CodecId);
  const TWrapperEntryPoints& api = Dll->Api();
  // YUV420P and RGBA pictures are copied out as decoded, so one buffer does. Other formats are
  // decoded into DecodeBuffer and converted to YUV420P in FrameBuffer.
  if (Data->PixelFormat == WRAPPER_PIX_YUV420P || Params.RGBA) {
    FrameBuffer = api.AllocBuffer(Data, Data->PixelFormat);
  } else {
    FrameBuffer = api.AllocBufferWithData(Data, WRAPPER_PIX_YUV420P);
    DecodeBuffer = api.AllocBuffer(Data, Data->PixelFormat);
  }
  for (int32_t i = 0; i < 256; ++i) {
    // Squeezes the byte into video range, then scales it to 6 bits of green and 5 of red and blue.
    // For i = 128, v is 125, green6 31 and red5 15, giving 992 + 30720 + 15 = 31727.
    const int32_t v = static_cast<int32_t>(i * 0.8588235294117647 + 16);
    const int32_t green6 = v * 64 / 256;
    const int32_t red5 = v * 32 / 256;
    GreyTable[static_cast<size_t>(i)] = static_cast<uint16_t>((green6 << 5) + (red5 << 11) + red5);
  }
}

// The file is closed before the stream goes, since the library reads through it, and the binding
// is released last because api refers into Dll.
void TWinVideoSource::DISPOSE() {
  if (Dll) {
    if (Data) Dll->CLOSEFILE(Data);
    Data = nullptr;
    const TWrapperEntryPoints& api = Dll->Api();
    for (TFrameData** buffer : {&FrameBuffer, &DecodeBuffer, &RGBBuffer}) {
      if (*buffer) api.FreeBuffer(*buffer);
      *buffer = nullptr;
    }
  }
  if (OwnsStream) Free(Stream);
  Stream = nullptr;
  FFMpegDll::RELEASEVIDDLL(Dll);
  TFrameSource::DISPOSE();
}

int32_t TWinVideoSource::FileFormat() const { return Data ? Data->PixelFormat : 0; }

bool TWinVideoSource::Decode(int32_t index) {
  if (!Data || !FrameBuffer) return false;
  if (index == BufferedIndex) return true;
  TFrameData* target = DecodeBuffer ? DecodeBuffer : FrameBuffer;
  const int32_t answer = Dll->GETFRAME(Data, index, target, nullptr, false);
  if (answer < 0) {
    LOG()->STR(u"GetFrame " + INTTOSTR(index) + u" of file " + FileName + u" Error= " +
               INTTOSTR(answer));
    // A failed decode may have overwritten the buffers, so the index they held no longer counts
    // and the next request decodes afresh.
    BufferedIndex = -1;
    return false;
  }
  if (DecodeBuffer && DecodeBuffer->Planes[0])
    Dll->CONVERT(Data, DecodeBuffer, FrameBuffer, FileFormat(), WRAPPER_PIX_YUV420P);
  BufferedIndex = index;
  return true;
}

// Copies only when image and file agree in kind, RGBA to RGBA or YUV to planes or grey; otherwise
// it logs and returns false.
bool TWinVideoSource::GETFRAME(int32_t index, TYUVImage* image) {
  if (!image || !Decode(index)) return false;
  const TFrameData& frame = *FrameBuffer;
  const int32_t width = std::min(Params.Width, frame.Width);
  const int32_t height = std::min(Params.Height, frame.Height);
  bool copied = false;
  image->LOCK();
  try {
    if (image->RGBA) {
      TSysBitmap* plane = image->LOCKTEXTURE(TYUVImage::PLANE_RGBA);
      if (plane && Params.RGBA && frame.Planes[0]) {
        CopyRows(plane, frame.Planes[0], frame.LineSizes[0], height, width * 4);
        copied = true;
      } else {
        LOG()->STR(u"RGBA data not found");
      }
      if (plane) image->UNLOCKTEXTURE(TYUVImage::PLANE_RGBA, plane);
    } else if (!Params.RGBA && frame.Planes[0] && frame.Planes[1] && frame.Planes[2]) {
      if (image->Grey) {
        // A drawer without video shaders shows the luma alone, from a 16-bit grey plane.
        if (TSysBitmap* grey = image->LOCKTEXTURE(TYUVImage::PLANE_GREY)) {
          const int32_t rows = std::min(height, grey->Height);
          const int32_t columns = std::min(width, grey->Width);
          for (int32_t row = 0; row < rows; ++row) {
            auto* out = reinterpret_cast<uint16_t*>(grey->SCANLINE(row));
            const uint8_t* in = frame.Planes[0] + static_cast<ptrdiff_t>(row) * frame.LineSizes[0];
            for (int32_t x = 0; out && x < columns; ++x) out[x] = GreyTable[in[x]];
          }
          image->UNLOCKTEXTURE(TYUVImage::PLANE_GREY, grey);
          copied = true;
        } else {
          LOG()->STR(u"YUV data not found");
        }
      } else {
        TSysBitmap* y = image->LOCKTEXTURE(TYUVImage::PLANE_Y);
        TSysBitmap* u = image->LOCKTEXTURE(TYUVImage::PLANE_U);
        TSysBitmap* v = image->LOCKTEXTURE(TYUVImage::PLANE_V);
        if (y && u && v) {
          // Every luma row, the last of an odd height included; chroma has height div 2 rows.
          CopyRows(y, frame.Planes[0], frame.LineSizes[0], height, width);
          CopyRows(u, frame.Planes[1], frame.LineSizes[1], height / 2, width / 2);
          CopyRows(v, frame.Planes[2], frame.LineSizes[2], height / 2, width / 2);
          copied = true;
        } else {
          LOG()->STR(u"YUV data not found");
        }
        // Tested one by one, since some planes may be locked although another was refused.
        if (y) image->UNLOCKTEXTURE(TYUVImage::PLANE_Y, y);
        if (u) image->UNLOCKTEXTURE(TYUVImage::PLANE_U, u);
        if (v) image->UNLOCKTEXTURE(TYUVImage::PLANE_V, v);
      }
    } else {
      LOG()->STR(u"YUV data not found");
    }
  } catch (...) {
    image->UNLOCK();
    throw;
  }
  image->UNLOCK();
  return copied;
}

// Works from the picture as decoded, before any YUV420P conversion. An RGB24 file is copied
// straight; other formats go through RGBBuffer, where a CONVERT result of 0 counts as failure.
bool TWinVideoSource::GETFRAME24(int32_t index, TSysBitmap* bitmap) {
  if (!bitmap || bitmap->PIXELSIZE() != 3 || !Decode(index)) return false;
  const TFrameData* rgb = nullptr;
  if (FileFormat() == WRAPPER_PIX_RGB24) {
    rgb = DecodeBuffer ? DecodeBuffer : FrameBuffer;
  } else {
    if (!RGBBuffer) RGBBuffer = Dll->Api().AllocBufferWithData(Data, WRAPPER_PIX_RGB24);
    TFrameData* source = DecodeBuffer ? DecodeBuffer : FrameBuffer;
    if (!RGBBuffer || Dll->CONVERT(Data, source, RGBBuffer, FileFormat(), WRAPPER_PIX_RGB24) == 0)
      return false;
    rgb = RGBBuffer;
  }
  if (!rgb->Planes[0]) return false;
  const int32_t rows = std::min(bitmap->Height, rgb->Height);
  const int32_t columns = std::min(bitmap->Width, rgb->Width);
  for (int32_t y = 0; y < rows; ++y) {
    auto* out = reinterpret_cast<TFColor*>(bitmap->SCANLINE(y));
    const uint8_t* in = rgb->Planes[0] + static_cast<ptrdiff_t>(y) * rgb->LineSizes[0];
    for (int32_t x = 0; out && x < columns; ++x, in += 3) out[x] = FCOLOR(in[0], in[1], in[2]);
  }
  return true;
}

TFrameSource* WINOPENVIDEO(TStream* stream, bool ownsStream, const std::u16string& fileName) {
  if (!stream) return nullptr;
  TFFMpegDll* dll = nullptr;
  try {
    dll = FFMpegDll::GETVIDDLL(u"");
  } catch (...) {
    // No wrapper library: nothing opens, and the stream is not kept.
    if (ownsStream) Free(stream);
    return nullptr;
  }
  // The source adopts the binding's reference, and the stream if owned, so freeing it after a
  // refused file gives back both.
  auto* source = new TWinVideoSource(dll, stream, ownsStream, fileName);
  if (!source->Data) {
    Free(source);
    return nullptr;
  }
  return source;
}

namespace FFMpegVideoSource {

// This opener never consults the previous one, so it has to be installed before the GIF opener,
// which forwards other names; the other way round GIF files would come here too.
void InitUnit() {
  PrevOpenVideo = OPENVIDEOFUNC;
  OPENVIDEOFUNC = WINOPENVIDEO;
}

void DoneUnit() { OPENVIDEOFUNC = PrevOpenVideo; }

}  // namespace FFMpegVideoSource

}  // namespace sp
