#include "presentation/container/mvTesUnpack.h"

#include <array>
#include <string>

#include "base/files/WPFILEUTILS.h"
#include "base/streams/mvStreamUtils.h"
#include "base/streams/wpZlibUnpack.h"

namespace sp {

namespace {

constexpr std::array<uint8_t, 4> kMagic = {'.', 'd', 'n', 'e'};
// The directory offset and the magic; the appended form adds the container's length.
constexpr int64_t kTrailerSize = 12;
constexpr int64_t kAppendedTrailerSize = 20;

std::u16string Decimal(int64_t value) {
  const std::string text = std::to_string(value);
  return {text.begin(), text.end()};
}

bool ReadAt(TStream* stream, int64_t position, std::span<uint8_t> bytes) {
  stream->SETPOSITION(position);
  return stream->READ(bytes, static_cast<int32_t>(bytes.size())) ==
         static_cast<int32_t>(bytes.size());
}

bool MagicAt(TStream* stream, int64_t position) {
  std::array<uint8_t, 4> bytes{};
  return ReadAt(stream, position, bytes) && bytes == kMagic;
}

int64_t Int64At(TStream* stream, int64_t position) {
  stream->SETPOSITION(position);
  return stream->READINT64();
}

// Inflates the whole window into memory; damaged data raises zlib's error, data that grows past
// the limit raises too, so that no caller mistakes a cut copy for the file.
TStream* InflateToMemory(TStream* window, int64_t limit) {
  window->SETPOSITION(0);
  TRef<TInflateStream> inflater(new TInflateStream(window, -1));
  TRef<TMemoryStream> copy(new TMemoryStream);
  std::vector<uint8_t> buffer(65536);
  int64_t total = 0;
  for (;;) {
    const int32_t got = inflater->READ(buffer, static_cast<int32_t>(buffer.size()));
    if (got < 1) break;
    total += got;
    if (total > limit) throw EStreamReadError("Unpacked data exceeds its limit");
    if (copy->WRITE(buffer, got) != got) throw EStreamWriteError();
  }
  copy->SETPOSITION(0);
  return copy.Detach();
}

}  // namespace

std::u16string STOREFILENAME(std::u16string_view name) {
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  std::u16string result;
  result.reserve(name.size());
  for (char16_t c : name) {
    if (c < 0x20) {
      result += u'#';
      result += kHex[c >> 4];
      result += kHex[c & 15];
    } else if (c == u'[') {
      result += u'<';
    } else if (c == u']') {
      result += u'>';
    } else {
      result += c;
    }
  }
  return result;
}

TStream* UNPACKSTREAM(TStream* source, int64_t position, int64_t size, TPackMethod method,
                      bool ownsSource, const std::string& key, int64_t inflateLimit,
                      TProgressCallback progress, int32_t progressStep) {
  if (!source) return nullptr;
  TRef<TPartialStream> window;
  try {
    window.Reset(new TPartialStream(source, position, size, ownsSource));
  } catch (...) {
    if (ownsSource) Free(source);
    throw;
  }
  if (method == PM_DEFLATE) return InflateToMemory(window.get(), inflateLimit);
  if (progress) window->SETPROGRESSCALLBACK(std::move(progress), progressStep);
  switch (method) {
    case PM_KEYSTREAM:
      return new TCryptStream(window.Detach(), true, key);
    default:
      return window.Detach();
  }
}

// ---- TUnpackStruc

TUnpackStruc::TUnpackStruc(TStream* stream) : Ini(new TIniFile) { Ini->LOADFROMSTREAM(stream); }

TIniSection* TUnpackStruc::FINDSECTION(std::u16string_view name) const {
  return Ini->FINDSECTION(STOREFILENAME(name));
}

void TUnpackStruc::DISPOSE() {
  FreeAndNil(Ini);
  TRefObject::DISPOSE();
}

// ---- TTesUnpack

TTesUnpack::TTesUnpack(const std::u16string& fileName) : Key(UNPACKKEY) {
  try {
    Source = new TSharedFileStream(fileName);
  } catch (const std::exception&) {
    // A folder, a pipe or a device is there but is no show; only what is not there is not found.
    if (!NONFILEEXISTS(RELATIVETOFULLPATH(fileName))) ErrorText = SLIDESHOWNOTFOUND;
    return;
  }
  FileName = fileName;
  bool usable = false;
  try {
    usable = LOADHEADER();
  } catch (const std::exception&) {
    // Short reads, broken deflate data or a directory that does not parse: the file was cut or
    // damaged after it was written.
    ErrorText = SLIDESHOWDAMAGED;
  }
  if (!usable) CLOSE();
}

void TTesUnpack::DISPOSE() {
  CLOSE();
  TRefObject::DISPOSE();
}

void TTesUnpack::CLOSE() {
  FreeAndNil(Directory);
  FreeAndNil(Source);
}

bool TTesUnpack::ISTESSHOW(TStream* stream, int64_t& dataEnd, int64_t& base) {
  if (!stream) return false;
  const int64_t size = stream->GETSIZE();
  if (size < 4) return false;
  // A file too short for the trailer its magic announces is no container.
  if (MagicAt(stream, size - 4)) {
    if (size < kTrailerSize) return false;
    dataEnd = size;
    base = 0;
    return true;
  }
  if (size < kAppendedTrailerSize || !MagicAt(stream, size - kTrailerSize)) return false;
  dataEnd = size - 8;
  const int64_t length = Int64At(stream, size - 8);
  if (__builtin_sub_overflow(dataEnd, length, &base)) base = -1;
  return true;
}

bool TTesUnpack::LOADHEADER() {
  int64_t base = 0;
  if (!Source || !ISTESSHOW(Source, DataEnd, base)) return false;
  const int64_t offset = Int64At(Source, DataEnd - kTrailerSize);
  int64_t directoryStart = 0;
  // The directory lies inside the container, before the trailer.
  if (base < 0 || __builtin_add_overflow(base, offset, &directoryStart) || directoryStart < base ||
      directoryStart > DataEnd - kTrailerSize) {
    ErrorText = SLIDESHOWDAMAGED;
    return false;
  }
  DirectoryStart = directoryStart;
  {
    TRef<TStream> text(
        GETSTREAMINT(directoryStart, DataEnd - kTrailerSize - directoryStart, PM_DEFLATE));
    text->SETPOSITION(0);
    Directory = new TUnpackStruc(text.get());
  }
  if (!CHECKPROTECTION(directoryStart)) return false;
  Version = Directory->Ini->READSTRING(u"$protection$", u"tesversion", u"");
  return true;
}

// The directory must still lie where it was written, unless the container may be moved inside
// a larger file; then every stored position moves with it.
bool TTesUnpack::CHECKPROTECTION(int64_t directoryStart) {
  const TIniSection* protection = Directory->Ini->FINDSECTION(u"$protection$");
  const TIniItem* item = protection ? protection->FINDIDENT(u"strucpos") : nullptr;
  const std::u16string written = GETVALUE(item);
  // Older writers stored only the low 32 bits of the offset.
  if (written.empty() || written == Decimal(directoryStart) ||
      written == Decimal(static_cast<int32_t>(directoryStart)))
    return true;
  if (!protection->GETBOOL(u"allowmodify", false)) {
    ErrorText = SLIDESHOWMODIFIED;
    return false;
  }
  const TByteString data = GETDATA(item);
  const int64_t start = data.TOINT64DEF(-1, 0, data.GETLEN());
  if (start < 0 || start > directoryStart) {
    ErrorText = SLIDESHOWDAMAGED;
    return false;
  }
  Relocation = directoryStart - start;
  return true;
}

TStream* TTesUnpack::GETSTREAMINT(int64_t position, int64_t size, TPackMethod method) {
  return UNPACKSTREAM(Source, position, size, method, false, Key);
}

bool TTesUnpack::GETFILEINFO(std::u16string_view name, int64_t& position, int64_t& size,
                             TPackMethod& method) const {
  if (!GETOPEND()) return false;
  const TIniSection* section = Directory->FINDSECTION(name);
  if (!section) return false;
  const int64_t stored = TOINT64(section->FINDIDENT(u"_ps"), -1);
  const int64_t length = TOINT64(section->FINDIDENT(u"_sz"), -1);
  int64_t start = 0;
  int64_t end = 0;
  if (stored < 0 || length < 0 || __builtin_add_overflow(stored, Relocation, &start) ||
      __builtin_add_overflow(start, length, &end) || end > DirectoryStart)
    return false;
  position = start;
  size = length;
  const int32_t packMethod = TOINT(section->FINDIDENT(u"_pm"), 0);
  method = packMethod >= 0 && packMethod <= 255 ? static_cast<TPackMethod>(packMethod) : PM_STORED;
  return true;
}

TStream* TTesUnpack::GETSRCDUP() const { return GETOPEND() ? Source->DUPLICATE() : nullptr; }

}  // namespace sp
