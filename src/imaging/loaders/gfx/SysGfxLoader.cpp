/*
 * Recognises a packed picture container by its first four bytes, reads its named text fields into
 * a hash table and serves the picture as level 0 of a bitmap store. Loading only parses the fields
 * and copies the packed rest of the stream into memory; inflating and bitmap decoding wait until
 * level 0 is first asked for. From then on the packed copy is gone and the image holds the decoded
 * picture or a plain green one. A stream without the magic or with unusable fields is put back
 * where it was and answered with nil.
 */
#include "imaging/loaders/gfx/SysGfxLoader.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <new>

#include "base/streams/mvStreamUtils.h"
#include "base/streams/wpZlibUnpack.h"
#include "base/text/mvUTF8.h"
#include "imaging/images/ImageLoadGuard.h"
#include "imaging/loaders/bmp/mvBitmapLoader.h"

namespace sp {

namespace {

constexpr char kMagic[4] = {'M', 'V', 'G', 'F'};
constexpr int32_t kFieldBuckets = 251;
// Room in the inflated bitmap file beyond its pixels: the file and information headers (the
// largest information header is 124 bytes), a full palette and the colour masks.
constexpr int64_t kBitmapFileOverhead = 14 + 124 + 256 * 4 + 16;

// A memory stream that takes no more than its limit: an inflation that would pass it is cut off.
class TBoundedMemoryStream : public TMemoryStream {
 public:
  using TStream::WRITE;
  explicit TBoundedMemoryStream(int64_t limit) : Limit(limit) {}
  // The count shrinks to the room left: with a limit of 100 and the position at 90, a write of 20
  // bytes passes on 10, and later ones pass on 0.
  int32_t WRITE(std::span<const uint8_t> buffer, int32_t offset, int32_t count) override {
    const int64_t room = std::max<int64_t>(0, Limit - GETPOSITION());
    return TMemoryStream::WRITE(buffer, offset, int32_t(std::min<int64_t>(count, room)));
  }

 private:
  int64_t Limit;
};

// The most bytes a bitmap file of this size can take, padded 24-bit rows included.
int64_t InflatedLimit(int32_t width, int32_t height) {
  // Widened before multiplying, so large sizes do not overflow 32 bits. For 3 × 2 pixels, padded
  // 24-bit rows take 2 × 12 = 24 bytes, while the limit gives 24 + 8 + 1178 = 1210.
  return int64_t(width) * height * 4 + int64_t(height) * 4 + kBitmapFileOverhead;
}

bool ParseInt32(const std::u16string& text, int32_t& value) {
  std::string ascii;
  for (char16_t c : text) {
    if (c > 127) return false;
    ascii.push_back(char(c));
  }
  const char* first = ascii.data();
  const char* last = first + ascii.size();
  if (first != last && *first == '+') ++first;
  auto [end, error] = std::from_chars(first, last, value);
  // The whole text must be used up: "12x" fails here although 12 is already stored in value. Empty
  // text and a lone "+" fail too.
  return first != last && error == std::errc() && end == last;
}

}  // namespace

bool CHECKGFXHEADER(TStream* stream) {
  uint8_t head[4];
  // The length is tested first, so a short read never compares unset bytes. The position is not
  // restored; that is left to the callers.
  return stream->READ(head, 4) == 4 && std::memcmp(head, kMagic, 4) == 0;
}

bool GETGFXSTRING(TStream* stream, std::u16string& text) {
  text.clear();
  uint8_t lengthBytes[2];
  if (stream->READ(lengthBytes, 2) != 2) return false;
  const int32_t length = lengthBytes[0] | lengthBytes[1] << 8;
  if (length == 0) return true;
  std::string bytes(size_t(length), '\0');
  if (stream->READ(std::span<uint8_t>(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size()), 0,
                   length) < length)
    return true;
  // Decoded leniently and checked by encoding back: malformed text is refused quietly.
  text = Utf8Decoder::Decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                             Utf8Decoder::TMode::Tolerant);
  if (WIDESTRINGTOUTF8(text) != bytes) {
    text.clear();
    return false;
  }
  return true;
}

// ---- TGfxImage ----

TGfxImage::TGfxImage() : Fields(new THashList(kFieldBuckets)) {}

void TGfxImage::DISPOSE() {
  if (Fields) Fields->CLEAR(true);
  FreeAndNil(Fields);
  FreeAndNil(Bitmap);
  FreeAndNil(Payload);
  TRefObject::DISPOSE();
}

TFieldValue* TGfxImage::READFIELD(const std::u16string& name) {
  TKeyItem* item = nullptr;
  if (!Fields->GETEXISTINGKEYITEM(name, item) || item->GetCount() == 0) return nullptr;
  return static_cast<TFieldValue*>(item->FIRST());
}

bool TGfxImage::READSTRING(const std::u16string& name, std::u16string& value) {
  TFieldValue* field = READFIELD(name);
  if (!field) return false;
  value = field->Value;
  return true;
}

bool TGfxImage::READINTEGER(const std::u16string& name, int32_t& value) {
  TFieldValue* field = READFIELD(name);
  if (!field) return false;
  if (ParseInt32(field->Value, value)) return true;
  // Replaces whatever a partial parse left behind. An absent field, by contrast, leaves the
  // caller's value alone.
  value = 0;
  return false;
}

bool TGfxImage::ReadHeader(TStream* stream) {
  if (!CHECKGFXHEADER(stream)) return false;
  uint8_t countBytes[2];
  if (stream->READ(countBytes, 2) != 2) return false;
  const int32_t count = countBytes[0] | countBytes[1] << 8;
  // The fields may come in any order, since they are looked up by name only after the whole table
  // has been read.
  for (int32_t i = 0; i < count; ++i) {
    std::u16string name, value;
    if (!GETGFXSTRING(stream, name) || !GETGFXSTRING(stream, value)) return false;
    Fields->GETKEYITEM(name)->ADD(new TFieldValue(std::move(value)));
  }
  // A bad size is refused here, so that the next loader can try the file.
  return READSTRING(u"File", File) && READINTEGER(u"Width", Width) &&
         READINTEGER(u"Height", Height) && READINTEGER(u"OriginalSize", StoredSize) &&
         ISIMAGESIZEALLOWED(Width, Height);
}

bool TGfxImage::CopyPayload(TStream* stream) {
  // The container's payload has no length of its own here: everything from the end of the field
  // table to the end of the stream belongs to it.
  const int64_t count = stream->GETSIZE() - stream->GETPOSITION();
  if (count < 0) return false;
  TRef<TMemoryStream> copy(new TMemoryStream);
  if (copy->COPY(stream, count) != count) return false;
  copy->SETPOSITION(0);
  if (auto* partial = dynamic_cast<TPartialStream*>(stream)) {
    // The later inflation reports progress as reading the show did.
    auto* window = new TPartialStream(copy.get(), 0, count, true);
    // Detached only once the window exists, so that a failed allocation of the window still leaves
    // the copy to be freed by its TRef.
    copy.Detach();
    window->SETPROGRESSCALLBACK(partial->ProgressCallback(), partial->ChunkSize());
    Payload = window;
  } else {
    Payload = copy.Detach();
  }
  return true;
}

bool TGfxImage::LOADFROMSTREAM(TStream* stream, const std::u16string& name, bool headerOnly) {
  const int64_t start = stream->GETPOSITION();
  try {
    // With headerOnly no payload is kept, so a later GETBITMAP gives nil.
    if (ReadHeader(stream) && (headerOnly || CopyPayload(stream))) {
      PixelFormat = PF_BGRA8;
      Name = name;
      return true;
    }
  } catch (...) {
    stream->SETPOSITION(start);
    throw;
  }
  stream->SETPOSITION(start);
  return false;
}

// Inflates the payload into bounded memory and hands the result to LOADBITMAP. Nil means the
// bitmap was refused or its size differs from the declared one; GETBITMAP then makes the green
// picture.
TBitmap* TGfxImage::DecodePayload() {
  TRef<TStream> output(new TBoundedMemoryStream(InflatedLimit(Width, Height)));
  TRef<TInflator> inflator(new TInflator);
  Payload->SETPOSITION(0);
  inflator->PERFORM(Payload, output.get());
  output->SETPOSITION(0);
  TRef<TPartialStream> window(new TPartialStream(output.get(), 0, output->GETSIZE(), false));
  if (auto* partial = dynamic_cast<TPartialStream*>(Payload))
    window->SETPROGRESSCALLBACK(partial->ProgressCallback(), partial->ChunkSize());
  TRef<TDirectBitmap> bitmap(LOADBITMAP(window.get(), true));
  // The header's size is the store's level 0: a picture of any other size is not this one.
  if (bitmap && (bitmap->Width != Width || bitmap->Height != Height)) return nullptr;
  return bitmap.Detach();
}

TBitmap* TGfxImage::GETBITMAP() {
  if (Bitmap || !Payload) return Bitmap;
  Bitmap = GUARDEDLOAD(Payload, "GfxImage", Name, [this] { return DecodePayload(); });
  if (!Bitmap) {
    try {
      // Made in the declared size, so the picture still matches the dimensions the store was given
      // when it was built.
      auto* green = new TDirectBitmap(Width, Height, PixelFormat);
      green->FILLRECT(green->BOUNDS(), CLA_GREEN);
      Bitmap = green;
    } catch (const std::bad_alloc&) {
      Bitmap = nullptr;
    }
  }
  // Dropped after a failure as well as a success: a payload that did not decode is not tried
  // again, and its memory is not held beside the pixels.
  FreeAndNil(Payload);
  return Bitmap;
}

// ---- TGfxBitmapStore ----

TGfxBitmapStore::TGfxBitmapStore(const std::u16string& name, TGfxImage* image,
                                 const TLoadFilter& filter)
    : TSysBitmapStore(name, image ? TSize{image->Width, image->Height} : TSize{},
                      image ? image->PixelFormat : nullptr, filter),
      Image(image) {
  SP_ASSERT(image != nullptr, "");
}

void TGfxBitmapStore::DISPOSE() {
  // The cache lends level 0 from the image; the image goes after the cache.
  TSysBitmapStore::DISPOSE();
  FreeAndNil(Image);
}

TMipLevelResult TGfxBitmapStore::GETORIGINAL(int32_t level) {
  if (level != 0 || !Image) return {nullptr, false, level};
  // The first request for level 0 pays for the inflating and decoding here; later ones get the
  // same picture.
  return {Image->GETBITMAP(), false, 0};
}

// ---- The loader ----

TBitmapStore* LOADGFX(TStream* stream, const std::u16string& name, bool ownsStream,
                      const TLoadFilter& filter) {
  if (!stream) return nullptr;
  return GUARDEDLOAD(stream, "LoadGfx", name, [&]() -> TBitmapStore* {
    const int64_t start = stream->GETPOSITION();
    const bool magic = CHECKGFXHEADER(stream);
    // Rewound whatever the answer: LOADFROMSTREAM reads the magic again, and a refused stream must
    // be left at its start.
    stream->SETPOSITION(start);
    if (!magic) return nullptr;
    TRef<TGfxImage> image(new TGfxImage);
    if (!image->LOADFROMSTREAM(stream, name, false)) return nullptr;
    auto* store = new TGfxBitmapStore(name, image.Detach(), filter);
    // Freed only on success, when the payload is already copied and the store has no more use for
    // the stream.
    if (ownsStream) Free(stream);
    return store;
  });
}

namespace SysGfxLoader {
void InitUnit() {
  REGISTERIMAGELOADER(LOADGFX, {u".mvgfx", u".bmp", u".dib", u".png", u".gif|framesatlas"});
}
}  // namespace SysGfxLoader

}  // namespace sp
