// Stands on gdk-pixbuf: an incremental GdkPixbufLoader of the format the bytes announce, fed from
// a copy of the stream; GDK paints the decoded pixbuf into the bitmap's cairo context.
#include "platform/pixbuf/macImageLoaders.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk/gdk.h>

#include <algorithm>
#include <cstring>

#include "base/LOGOFF.h"
#include "base/mvUTF8.h"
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

// Only the four formats this loader stands for are handed to a decoder; other bytes never
// reach gdk-pixbuf's remaining modules.
const char* DecoderFor(const std::vector<uint8_t>& data) {
  if (StartsWith(data, "\x89PNG\r\n\x1a\n")) return "png";
  if (StartsWith(data, "GIF8")) return "gif";
  if (StartsWith(data, "BM")) return "bmp";
  if (StartsWith(data, std::string_view("II*\0", 4)) || StartsWith(data, std::string_view("MM\0*", 4)))
    return "tiff";
  return nullptr;
}

std::vector<uint8_t> CopyRest(TStream* stream) {
  std::vector<uint8_t> data;
  const int64_t size = stream->GETSIZE(), position = stream->GETPOSITION();
  if (size > position) data.reserve(size_t(size - position));
  uint8_t chunk[FEEDCHUNK];
  for (;;) {
    const int32_t got = stream->READ(chunk, int32_t(sizeof chunk));
    if (got <= 0) break;
    data.insert(data.end(), chunk, chunk + got);
  }
  return data;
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
  TRef<TDirectBitmap> direct(new TDirectBitmap(width, height, PF_BGRA8));
  auto* mac = new TMacBitmap(direct.get(), true);
  direct.Detach();
  // Pixbuf rows run from the top, as the flipped context's do.
  cairo_t* context = mac->LOCK(false, true);
  gdk_cairo_set_source_pixbuf(context, MacImage, 0, 0);
  cairo_set_operator(context, CAIRO_OPERATOR_SOURCE);
  cairo_rectangle(context, 0, 0, width, height);
  cairo_fill(context);
  mac->UNLOCK();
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
