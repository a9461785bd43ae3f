// Stands on gdk-pixbuf: an incremental GdkPixbufLoader of the format the bytes announce, fed from
// a copy of the stream.
#include "platform/pixbuf/macImageLoaders.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "base/log/LOGOFF.h"
#include "base/text/mvUTF8.h"
#include "imaging/pixels/PixelKernels.h"
#include "platform/cairo/macBitmap.h"

namespace sp {

namespace {

constexpr size_t FEEDCHUNK = 64 * 1024;

std::u16string AddressText(const void* p) {
  return SysObj2::INTTOHEX(reinterpret_cast<uintptr_t>(p), 8);
}

bool StartsWith(const std::vector<uint8_t>& data, std::string_view prefix) {
  return data.size() >= prefix.size() && std::memcmp(data.data(), prefix.data(), prefix.size()) == 0;
}

uint32_t LittleEndian32(const std::vector<uint8_t>& data, size_t at) {
  return uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16 |
         uint32_t(data[at + 3]) << 24;
}

// The largest BMP information header is 124 bytes; the decoder would otherwise buffer whatever
// size a damaged header claims before it gets to the picture's size. It also buffers everything
// up to the pixels' offset, so an offset past the file's end would have it reserve gigabytes.
bool PlausibleBmpHeader(const std::vector<uint8_t>& data) {
  constexpr size_t kFileHeader = 14, kLargestInfoHeader = 124;
  if (data.size() < kFileHeader + 4) return false;
  const uint32_t infoSize = LittleEndian32(data, 14);
  const uint32_t pixelsAt = LittleEndian32(data, 10);
  return infoSize >= 12 && infoSize <= kLargestInfoHeader &&
         data.size() >= kFileHeader + infoSize && pixelsAt < data.size();
}

// Only the four formats this loader stands for are handed to a decoder; other bytes never
// reach gdk-pixbuf's remaining modules.
const char* DecoderFor(const std::vector<uint8_t>& data) {
  if (StartsWith(data, "\x89PNG\r\n\x1a\n")) return "png";
  if (StartsWith(data, "GIF8")) return "gif";
  if (StartsWith(data, "BM")) return PlausibleBmpHeader(data) ? "bmp" : nullptr;
  if (StartsWith(data, std::string_view("II*\0", 4)) || StartsWith(data, std::string_view("MM\0*", 4)))
    return "tiff";
  return nullptr;
}

std::vector<uint8_t> CopyRest(TStream* stream) {
  std::vector<uint8_t> data;
  const int64_t size = stream->GETSIZE(), position = stream->GETPOSITION();
  // Streams that know their size are read in one go; others piece by piece to their end.
  size_t want = size > position ? size_t(size - position) : FEEDCHUNK;
  for (;;) {
    const size_t have = data.size();
    data.resize(have + want);
    const int32_t got = stream->READ(std::span(data).subspan(have), int32_t(std::min<size_t>(want, INT32_MAX)));
    data.resize(have + size_t(std::max(got, 0)));
    if (got <= 0) break;
    want = FEEDCHUNK;
  }
  return data;
}

// libtiff gives gdk-pixbuf the colours of an RGB TIFF with unassociated alpha (first extra
// sample 2) already multiplied by alpha; other TIFFs arrive as stored. Reads the first directory.
bool TiffHasUnassociatedAlpha(const std::vector<uint8_t>& data) {
  constexpr uint16_t kShort = 3, kPhotometric = 262, kExtraSamples = 338, kRgb = 2, kStraight = 2;
  const bool big = StartsWith(data, "MM");
  auto read = [&](size_t at, int bytes, uint32_t& value) {
    if (at > data.size() || data.size() - at < size_t(bytes)) return false;
    value = 0;
    for (int i = 0; i < bytes; ++i)
      value |= uint32_t(data[at + size_t(i)]) << (big ? 8 * (bytes - 1 - i) : 8 * i);
    return true;
  };
  uint32_t directory = 0, count = 0, photometric = 0, extra = 0;
  if (!read(4, 4, directory) || !read(directory, 2, count)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    const size_t entry = size_t(directory) + 2 + 12 * size_t(i);
    uint32_t tag = 0, type = 0, values = 0, first = 0;
    if (!read(entry, 2, tag) || !read(entry + 2, 2, type) || !read(entry + 4, 4, values)) break;
    if (type != kShort || values == 0) continue;
    // Up to two shorts sit in the entry itself; more lie where it points.
    size_t at = entry + 8;
    if (values > 2) {
      uint32_t offset = 0;
      if (!read(entry + 8, 4, offset)) break;
      at = offset;
    }
    if (!read(at, 2, first)) continue;
    if (tag == kPhotometric) photometric = first;
    if (tag == kExtraSamples) extra = first;
  }
  return photometric == kRgb && extra == kStraight;
}

// Divides colours multiplied by alpha back (c × 255 / a rounded), in place on R, G, B, A pixels.
void UndoAlphaMultiplication(uint8_t* pixels, size_t count) {
  for (uint8_t* p = pixels; p < pixels + 4 * count; p += 4) {
    const uint32_t a = p[3];
    if (a == 0 || a == 255) continue;
    for (int c = 0; c < 3; ++c)
      p[c] = uint8_t(std::min<uint32_t>(255, (2 * p[c] * 255 + a) / (2 * a)));
  }
}

struct TSizeCheck {
  bool Refused = false;
};

// Asked by the decoder before it allocates the picture: a size of 0 makes it give up.
void OnSizePrepared(GdkPixbufLoader* loader, gint width, gint height, gpointer user) {
  if (ISIMAGESIZEALLOWED(width, height)) return;
  static_cast<TSizeCheck*>(user)->Refused = true;
  gdk_pixbuf_loader_set_size(loader, 0, 0);
}

// What painting the pixbuf into the bitmap's locked context and unlocking it gives, in one pass:
// every picture goes through here. gdk-pixbuf gives 3-byte pixels without alpha and 4-byte ones
// with it; multiplied ones are divided back first, so they are not darkened twice.
void DrawPixbuf(GdkPixbuf* pixbuf, TMacBitmap* bitmap, bool multiplied) {
  const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
  const int32_t width = std::min(bitmap->Width, gdk_pixbuf_get_width(pixbuf));
  const int32_t height = std::min(bitmap->Height, gdk_pixbuf_get_height(pixbuf));
  std::vector<uint8_t> divided(multiplied && alpha ? size_t(width) * 4 : 0);
  for (int32_t y = 0; y < height; ++y) {
    const guchar* from = pixels + size_t(y) * size_t(stride);
    uint8_t* to = bitmap->SCANLINE(y);
    if (!divided.empty()) {
      std::copy_n(from, divided.size(), divided.begin());
      UndoAlphaMultiplication(divided.data(), size_t(width));
      from = divided.data();
    }
    if (alpha)
      PixelKernels::RGBAToBGRAPremulRoundTrip(to, from, size_t(width));
    else
      PixelKernels::RGBToBGRA(to, from, size_t(width));
  }
}

}  // namespace

TMacStore::TMacStore(const std::u16string& name, TStream* stream, const TLoadFilter& filter)
    : TSysBitmapStore(name, {}, PF_BGRA8, filter) {
  StartPosition = stream->GETPOSITION();
  Data = CopyRest(stream);
  // Decoders that check the BMP header's reserved fields must accept what writers leave there.
  if (StartsWith(Data, "BM") && Data.size() >= 10) std::fill_n(Data.begin() + 6, 4, 0);
  Decode();
  int32_t width = 0, height = 0;
  if (MacImage) {
    width = gdk_pixbuf_get_width(MacImage);
    height = gdk_pixbuf_get_height(MacImage);
  }
  LOGOFF::LOG()->STR(u"[TMacStore.Create] [Width, Height] " + UTF8TOWIDESTRING(std::to_string(width)) +
                     u", " + UTF8TOWIDESTRING(std::to_string(height)));
  Params.Width = width;
  Params.Height = height;
}

void TMacStore::Decode() {
  const char* type = DecoderFor(Data);
  if (!type) return;
  Source = gdk_pixbuf_loader_new_with_type(type, nullptr);
  if (!Source) return;
  TSizeCheck check;
  g_signal_connect(Source, "size-prepared", G_CALLBACK(OnSizePrepared), &check);
  const bool fed = FeedDecoder() && !check.Refused;
  const bool closed = gdk_pixbuf_loader_close(Source, nullptr);
  g_signal_handlers_disconnect_by_data(Source, &check);
  GdkPixbuf* picture = gdk_pixbuf_loader_get_pixbuf(Source);
  // A picture the decoder finished in part is still a damaged file: the next loader may try.
  if (!fed || !closed || check.Refused || !picture) return;
  if (!ISIMAGESIZEALLOWED(gdk_pixbuf_get_width(picture), gdk_pixbuf_get_height(picture))) return;
  MacImage = GDK_PIXBUF(g_object_ref(picture));
  AlphaMultiplied = std::string_view(type) == "tiff" && gdk_pixbuf_get_has_alpha(MacImage) &&
                    TiffHasUnassociatedAlpha(Data);
}

bool TMacStore::FeedDecoder() {
  const size_t size = Data.size();
  for (size_t at = 0; at < size; at += FEEDCHUNK) {
    if (OnProgress) OnProgress(float(at) / float(size));
    const size_t count = std::min(FEEDCHUNK, size - at);
    if (!gdk_pixbuf_loader_write(Source, Data.data() + at, count, nullptr)) return false;
  }
  if (OnProgress) OnProgress(1.0f);
  return true;
}

TMipLevelResult TMacStore::GETORIGINAL(int32_t level) {
  if (level != 0 || BaseMade || !MacImage) return {nullptr, false, level};
  TBitmap* bitmap = nullptr;
  CREATEBASEBITMAP(bitmap, true);
  BaseMade = true;
  Data = {};
  if (OnProgress) OnProgress(1.0f);
  return {bitmap, bitmap != nullptr, 0};
}

void TMacStore::CREATEBASEBITMAP(TBitmap*& bitmap, bool release) {
  LOGOFF::LOG()->STR(u"[TMacStore.CreateBaseBitmap] Creating Base Bitmap");
  const int32_t width = Params.Width, height = Params.Height;
  // The size is the pixbuf's: DrawPixbuf writes every pixel.
  TRef<TDirectBitmap> direct(
      new TDirectBitmap(width, height, PF_BGRA8, TDirectBitmap::TUnfilled{}));
  auto* mac = new TMacBitmap(direct.get(), true);
  direct.Detach();
  DrawPixbuf(MacImage, mac, AlphaMultiplied);
  bitmap = mac;
  if (release) RELEASEMACIMAGE();
}

void TMacStore::RELEASEMACIMAGE() {
  if (MacImage) g_object_unref(MacImage);
  MacImage = nullptr;
  if (Source) g_object_unref(Source);
  Source = nullptr;
}

void TMacStore::DISPOSE() {
  RELEASEMACIMAGE();
  TSysBitmapStore::DISPOSE();
}

TBitmapStore* MACIMAGELOADER(TStream* stream, const std::u16string& name, bool ownsStream,
                             const TLoadFilter& filter) {
  if (!stream) return nullptr;
  LOGOFF::LOG()->STR(u"[MacImageLoader]. Allocate BitmapStore. Src = " + AddressText(stream) +
                     u", Name = " + name);
  const int64_t start = stream->GETPOSITION();
  TRef<TMacStore> store(new TMacStore(name, stream, filter));
  if (!store->HASIMAGE()) {
    stream->SETPOSITION(start);
    return nullptr;
  }
  LOGOFF::LOG()->STR(u"[MacImageLoader]. " + UTF8TOWIDESTRING(store->ClassName()) + u" Result = " +
                     AddressText(store.get()));
  if (ownsStream) Free(stream);
  return store.Detach();
}

bool ISBMPFILE(TStream* stream) {
  uint8_t head[2] = {};
  stream->SETPOSITION(0);
  return stream->READ(head, 2) == 2 && head[0] == 'B' && head[1] == 'M';
}

namespace macImageLoaders {
void InitUnit() { REGISTERIMAGELOADER(MACIMAGELOADER, {u".png", u".tiff", u".gif", u".bmp"}); }
}  // namespace macImageLoaders

}  // namespace sp
