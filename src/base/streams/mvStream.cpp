/*
 * Builds typed reading and writing, string transfer and stream copying on the virtual READ, WRITE,
 * position and size calls, and supplies a growable in-memory stream. Scalars are assembled byte by
 * byte, so the byte order in the stream does not depend on the processor. Scalar reads and writes
 * raise on a short transfer, while the character readers answer how much they stored. In the
 * memory stream Data.size() is the capacity, Size the logical length and Position stays within 0
 * .. Size. Text loading recognises a byte order mark and hands back UTF-8 whatever the source
 * encoding was.
 */
#include "base/streams/mvStream.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <new>

#include "base/text/mvUTF8.h"

namespace sp {
namespace {

constexpr int32_t kCopyPiece = 32768;
// Must stay even: the wide-string routines put two bytes per character into a buffer of this size
// and flush it when exactly full.
constexpr int32_t kStringPiece = 1024;
constexpr int32_t kAnsiReadPiece = 2048;

// N comes from the array type, so buffer and count cannot disagree. All N bytes must come from one
// READ; fewer, or a negative answer, raises.
template <size_t N>
void ReadExactly(TStream& stream, uint8_t (&bytes)[N]) {
  if (stream.READ(bytes, static_cast<int32_t>(N)) != static_cast<int32_t>(N))
    throw EStreamReadError();
}

template <size_t N>
void WriteExactly(TStream& stream, const uint8_t (&bytes)[N]) {
  if (stream.WRITE(bytes, static_cast<int32_t>(N)) != static_cast<int32_t>(N)) WRITEERROR();
}

uint32_t LittleEndian32(const uint8_t* b) {
  // The top byte is made unsigned before the shift, as 0x80 and above would reach the sign bit of
  // an int. Bytes 78 56 34 12 give 0x12345678.
  return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

uint32_t BigEndian32(const uint8_t* b) {
  return (static_cast<uint32_t>(b[0]) << 24) | (b[1] << 16) | (b[2] << 8) | b[3];
}

void PutLittleEndian32(uint8_t* b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Cuts a 1-based range to the text: answers the 0-based first index and the count (maybe 0).
std::pair<size_t, size_t> CutRange(size_t length, int32_t start, int32_t count) {
  // A start below 1 counts as 1 and does not shorten the count: start -1 with count 3 gives {0,
  // 3}.
  size_t first = start < 1 ? 0 : static_cast<size_t>(start) - 1;
  if (first >= length || count <= 0) return {first, 0};
  // For length 5, start 4 and count 10 this gives {3, 2}.
  return {first, std::min(length - first, static_cast<size_t>(count))};
}

// Keeps every size in ReadText within int32, so its narrowing casts lose nothing.
constexpr int64_t kTextSizeLimit = 0x7FFFFFF;
constexpr uint8_t kUtf8Mark[] = {0xEF, 0xBB, 0xBF};
constexpr uint8_t kUtf16LeMark[] = {0xFF, 0xFE};

// Reads until count bytes arrived or the stream gives no more; answers the bytes read.
int32_t ReadFully(TStream& stream, std::span<uint8_t> buffer, int32_t count) {
  int32_t done = 0;
  while (done < count) {
    // The bytes done so far are also the offset of the next piece; an error answer below 0 ends
    // the loop as the end of data does.
    int32_t got = stream.READ(buffer, done, count - done);
    if (got < 1) break;
    done += got;
  }
  return done;
}

// The length of the valid UTF-8 sequence at the start of bytes, with its code point in cp; 0 when
// no valid sequence starts there.
size_t ValidSequence(const uint8_t* bytes, size_t count, uint32_t& cp) {
  // Reads the first byte unchecked, so count must be at least 1.
  uint8_t lead = bytes[0];
  size_t extra;
  if (lead < 0x80) {
    cp = lead;
    return 1;
  } else if (lead >= 0xC0 && lead <= 0xDF) {
    extra = 1;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2;
    cp = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF7) {
    extra = 3;
    cp = lead & 0x07;
  } else {
    return 0;
  }
  // extra counts only the bytes after the lead, so a C3 that is the last byte of the text has no
  // valid sequence.
  if (extra >= count) return 0;
  for (size_t k = 1; k <= extra; ++k) {
    if ((bytes[k] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (bytes[k] & 0x3F);
  }
  // Four-byte leads can encode values above the Unicode limit, which no surrogate pair could hold.
  return cp > 0x10FFFF ? 0 : extra + 1;
}

// UTF-8 text in which a byte that starts no valid sequence is the character of its own value:
// an 8-bit text keeps its letters instead of ending at the first of them.
std::u16string DecodeKeepingStrayBytes(std::span<const uint8_t> bytes) {
  std::u16string text;
  // Enough for the result: a sequence yields no more UTF-16 units than it has bytes.
  text.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    uint32_t cp = 0;
    size_t length = ValidSequence(bytes.data() + i, bytes.size() - i, cp);
    if (length == 0) {
      // A lone E9 becomes U+00E9, and decoding resumes at the very next byte.
      text += static_cast<char16_t>(bytes[i++]);
      continue;
    }
    if (cp > 0xFFFF) {
      // Splits into a surrogate pair: U+1F600 leaves 0xF600, giving D83D and DE00.
      cp -= 0x10000;
      text += static_cast<char16_t>(0xD800 | (cp >> 10));
      text += static_cast<char16_t>(0xDC00 | (cp & 0x3FF));
    } else {
      text += static_cast<char16_t>(cp);
    }
    i += length;
  }
  return text;
}

std::vector<uint8_t> Utf8Form(const std::u16string& text) {
  std::string utf8 = WIDESTRINGTOUTF8(text);
  return std::vector<uint8_t>(utf8.begin(), utf8.end());
}

TREADTEXTRESULT ReadText(TStream& stream, std::vector<uint8_t>& bytes) {
  int64_t size = stream.GETSIZE();
  // A negative size means the stream cannot tell its length, and the reads below need one.
  if (size < 0 || size > kTextSizeLimit) return TREADTEXTRESULT::Failed;
  int64_t start = stream.GETPOSITION();
  uint8_t head[3];
  // READ may answer a negative error, which must not turn into a huge unsigned length.
  std::span<const uint8_t> found(head, static_cast<size_t>(std::max(stream.READ(head, 3), 0)));
  if (CHECKPREFIX(found, kUtf8Mark) != 0) {
    // The three bytes of the mark are already consumed. The size is that of the whole stream, so
    // the text is expected to begin at position 0.
    int32_t n = static_cast<int32_t>(std::max<int64_t>(size - 3, 0));
    bytes.resize(static_cast<size_t>(n));
    int32_t got = ReadFully(stream, bytes, n);
    bytes.resize(static_cast<size_t>(got));
    return got == n ? TREADTEXTRESULT::Utf8Mark : TREADTEXTRESULT::Failed;
  }
  if (CHECKPREFIX(found, kUtf16LeMark) != 0) {
    // Three bytes were read but this mark has two: the third is already text.
    stream.SETPOSITION(start + 2);
    // An odd last byte is dropped by the division.
    int32_t units = static_cast<int32_t>(std::max<int64_t>(size - 2, 0) / 2);
    std::u16string text(static_cast<size_t>(units), u'\0');
    if (stream.READWIDECHARS(text, 1, units) != units) return TREADTEXTRESULT::Failed;
    bytes = Utf8Form(text);
    return TREADTEXTRESULT::Utf16LeMark;
  }
  // Without a mark the bytes in head belong to the text, so reading starts over.
  stream.SETPOSITION(start);
  int32_t n = static_cast<int32_t>(size);
  std::vector<uint8_t> raw(static_cast<size_t>(n));
  int32_t got = ReadFully(stream, raw, n);
  bytes = Utf8Form(DecodeKeepingStrayBytes(std::span(raw).first(static_cast<size_t>(got))));
  return got == n ? TREADTEXTRESULT::NoMark : TREADTEXTRESULT::Failed;
}

}  // namespace

// ---- TStream

int64_t TStream::GETCOUNT() { return GETSIZE() - GETPOSITION(); }

void TStream::CLEAR() {
  // Position first, so that it does not lie beyond the end once the size is 0.
  SETPOSITION(0);
  SETSIZE(0);
}

// Replaces the content by the whole of source, wherever source stands. This stream is emptied
// first, so source must be a different stream.
void TStream::ASSIGN(TStream* source) {
  CLEAR();
  int64_t sourcePosition = source->GETPOSITION();
  // The source's position comes back and this stream starts at 0, also when the copy raised.
  struct Restore {
    TStream* Self;
    TStream* Source;
    int64_t SourcePosition;
    ~Restore() {
      Source->SETPOSITION(SourcePosition);
      Self->SETPOSITION(0);
    }
  } restore{this, source, sourcePosition};
  source->SETPOSITION(0);
  int64_t n = source->GETSIZE();
  // Size -1 means unknown: copy until the source gives no more, with no count to check against.
  if (n == -1) {
    COPY(source, INT64_MAX);
    return;
  }
  // Sizing in advance spares repeated growth during the copy.
  SETSIZE(n);
  if (COPY(source, n) != n) throw EStreamError();
}

// Copies from the source's current position to this stream's. Running out of source is no error,
// just a smaller total; a write that falls short raises.
int64_t TStream::COPY(TStream* source, int64_t count) {
  auto buffer = std::make_unique<uint8_t[]>(kCopyPiece);
  std::span<uint8_t> piece(buffer.get(), kCopyPiece);
  int64_t total = 0;
  while (count > 0) {
    int32_t got = source->READ(piece, static_cast<int32_t>(std::min<int64_t>(count, kCopyPiece)));
    // A file stream answers a negative error: that ends the copy as the end of data does.
    if (got < 1) break;
    count -= got;
    int32_t written = WRITE(piece, got);
    if (written > 0) total += written;
    if (written != got) throw EStreamWriteError();
  }
  return total;
}

uint8_t TStream::READBYTE() {
  uint8_t b[1];
  ReadExactly(*this, b);
  return b[0];
}

uint16_t TStream::READWORD() {
  uint8_t b[2];
  ReadExactly(*this, b);
  return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

uint16_t TStream::READWORDBE() {
  uint8_t b[2];
  ReadExactly(*this, b);
  return static_cast<uint16_t>((b[0] << 8) | b[1]);
}

// Reinterprets the 16 bits as signed: bytes FF FE give -2.
int16_t TStream::READSMALLINTBE() { return static_cast<int16_t>(READWORDBE()); }

uint32_t TStream::READDWORD() {
  uint8_t b[4];
  ReadExactly(*this, b);
  return LittleEndian32(b);
}

uint32_t TStream::READDWORDBE() {
  uint8_t b[4];
  ReadExactly(*this, b);
  return BigEndian32(b);
}

int32_t TStream::READINTEGER() { return static_cast<int32_t>(READDWORD()); }

int64_t TStream::READINT64() {
  uint8_t b[8];
  ReadExactly(*this, b);
  // Both halves are unsigned, so a low half of 0x80000000 or more does not spill its sign into the
  // high one.
  return static_cast<int64_t>(LittleEndian32(b) | (static_cast<uint64_t>(LittleEndian32(b + 4)) << 32));
}

float TStream::READSINGLE() { return std::bit_cast<float>(READDWORD()); }

void TStream::WRITEWORD(uint16_t value) {
  const uint8_t b[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
  WriteExactly(*this, b);
}

void TStream::WRITEINTEGER(int32_t value) {
  uint8_t b[4];
  PutLittleEndian32(b, static_cast<uint32_t>(value));
  WriteExactly(*this, b);
}

void TStream::WRITESINGLE(float value) { WRITEINTEGER(std::bit_cast<int32_t>(value)); }

void TStream::WRITEANSISTRING(const std::string& s) {
  // The bytes go out bare, with no length or terminator; a reader must know the count. Start is
  // 1-based.
  WRITEANSISTRINGEX(s, 1, static_cast<int32_t>(std::min<size_t>(s.size(), INT32_MAX)));
}

void TStream::WRITEANSISTRINGEX(const std::string& s, int32_t start, int32_t count) {
  auto [first, n] = CutRange(s.size(), start, count);
  std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(s.data()) + first, n);
  // Written in pieces of the same size as the wide form, straight from the text.
  for (size_t done = 0; done < n; done += kStringPiece) {
    int32_t piece = static_cast<int32_t>(std::min<size_t>(n - done, kStringPiece));
    if (WRITE(bytes.subspan(done), piece) != piece) WRITEERROR();
  }
}

void TStream::WRITEWIDESTRING(const std::u16string& s) {
  WRITEWIDESTRINGEX(s, 1, static_cast<int32_t>(std::min<size_t>(s.size(), INT32_MAX)));
}

// Collects characters as low byte, high byte and writes them in blocks: 600 characters make one
// write of 1024 bytes and one of 176.
void TStream::WRITEWIDESTRINGEX(const std::u16string& s, int32_t start, int32_t count) {
  auto [first, n] = CutRange(s.size(), start, count);
  uint8_t buffer[kStringPiece];
  int32_t used = 0;
  auto flush = [&] {
    if (WRITE(buffer, used) != used) WRITEERROR();
    used = 0;
  };
  for (size_t i = first; i < first + n; ++i) {
    buffer[used++] = static_cast<uint8_t>(s[i]);
    buffer[used++] = static_cast<uint8_t>(s[i] >> 8);
    if (used == kStringPiece) flush();
  }
  if (used > 0) flush();
}

// Fills characters that s already has and does not lengthen it, so the caller sizes s first.
// Answers the number of whole characters stored.
int32_t TStream::READWIDECHARS(std::u16string& s, int32_t start, int32_t count) {
  auto [next, n] = CutRange(s.size(), start, count);
  uint8_t buffer[kStringPiece];
  int32_t stored = 0;
  size_t bytes = 2 * n;
  while (bytes > 0) {
    int32_t asked = static_cast<int32_t>(std::min<size_t>(bytes, kStringPiece));
    int32_t got = READ(buffer, asked);
    if (got <= 0) break;
    // A last odd byte is left out. As asked is even, an odd answer is a short one and ends the
    // loop below, so no character is split between two pieces.
    for (int32_t i = 0; i + 1 < got; i += 2)
      s[next++] = static_cast<char16_t>(buffer[i] | (buffer[i + 1] << 8));
    stored += got / 2;
    bytes -= static_cast<size_t>(got);
    if (got < asked) break;
  }
  return stored;
}

// Like READWIDECHARS, overwrites existing characters of s, here reading straight into the string's
// own memory.
int32_t TStream::READANSICHARS(std::string& s, int32_t start, int32_t count) {
  auto [next, n] = CutRange(s.size(), start, count);
  std::span<uint8_t> target(reinterpret_cast<uint8_t*>(s.data()) + next, n);
  int32_t stored = 0;
  while (static_cast<size_t>(stored) < n) {
    int32_t asked = static_cast<int32_t>(std::min<size_t>(n - stored, kAnsiReadPiece));
    int32_t got = READ(target, stored, asked);
    if (got <= 0) break;
    stored += got;
    if (got < asked) break;
  }
  return stored;
}

// ---- TBufferStream

template <class TBuffer>
TBufferStream<TBuffer>::TBufferStream(TBuffer data) : Data(std::move(data)) {
  Size = static_cast<int32_t>(std::min<size_t>(Data.size(), INT32_MAX));
}

template <class TBuffer>
void TBufferStream<TBuffer>::DISPOSE() {
  // Frees the buffer before the base class finishes the disposal.
  CLEAR();
  TStream::DISPOSE();
}

// Makes room for n bytes and raises Size to n if it was smaller; it does not lower Size. On false,
// Size and the content are as before.
template <class TBuffer>
bool TBufferStream<TBuffer>::ALLOCATE(int64_t n) {
  if (n >= SIZELIMIT) return false;
  int64_t capacity = static_cast<int64_t>(Data.size());
  // Small buffers grow in fixed steps, larger ones double to keep repeated appends cheap. From
  // empty, n = 100 goes 16, 32, 48, 112.
  while (capacity < n) {
    if (capacity > 256)
      capacity *= 2;
    else if (capacity > 32)
      capacity += 64;
    else
      capacity += 16;
  }
  try {
    if (capacity != static_cast<int64_t>(Data.size())) Data.resize(static_cast<size_t>(capacity));
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
  if (Size < n) Size = static_cast<int32_t>(n);
  return true;
}

template <class TBuffer>
void TBufferStream<TBuffer>::SETPOSITION(int64_t position) {
  // Seeking past the end stops at Size, so a later write leaves no gap.
  Position = static_cast<int32_t>(std::clamp<int64_t>(position, 0, Size));
}

// Reports no failure: when growth is refused Size stays as it was, and a caller that needs the
// room has to compare, as TCacheStream does.
template <class TBuffer>
void TBufferStream<TBuffer>::SETSIZE(int64_t size) {
  if (size <= 0) {
    CLEAR();
    return;
  }
  // A size the stream could never hold is refused as growth would be.
  if (size >= SIZELIMIT) return;
  if (size > Size) {
    try {
      // Resized to exactly this length, not in the steps of ALLOCATE.
      Data.resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
      return;
    }
  }
  Size = static_cast<int32_t>(size);
  // After shrinking, Position must not stay behind the new end.
  Position = std::min(Position, Size);
}

template <class TBuffer>
void TBufferStream<TBuffer>::CLEAR() {
  // Swapping with an empty buffer releases the memory, which clear() would keep reserved.
  TBuffer().swap(Data);
  Size = 0;
  Position = 0;
}

template <class TBuffer>
int32_t TBufferStream<TBuffer>::READ(std::span<uint8_t> buffer, int32_t offset, int32_t count) {
  if (offset < 0) offset = 0;
  // Must come before the subtraction below, which is unsigned and would wrap for an offset past
  // the buffer.
  if (static_cast<size_t>(offset) > buffer.size()) return 0;
  // The least of what is asked, what the buffer can take and what is left; a negative count ends
  // up as 0 bytes.
  int64_t n = std::min<int64_t>({count, static_cast<int64_t>(buffer.size() - offset),
                                 static_cast<int64_t>(Size) - Position});
  if (n <= 0) return 0;
  std::memcpy(buffer.data() + offset, Bytes() + Position, static_cast<size_t>(n));
  Position += static_cast<int32_t>(n);
  return static_cast<int32_t>(n);
}

template <class TBuffer>
int32_t TBufferStream<TBuffer>::WRITE(std::span<const uint8_t> buffer, int32_t offset,
                                      int32_t count) {
  if (offset < 0) offset = 0;
  if (static_cast<size_t>(offset) > buffer.size()) return 0;
  count = static_cast<int32_t>(std::min<int64_t>(count, static_cast<int64_t>(buffer.size() - offset)));
  if (count <= 0) return 0;
  // Added in 64 bits, as the sum may pass the int32 range.
  int64_t end = static_cast<int64_t>(Position) + count;
  // All or nothing: without room for the whole count, no byte is written and Position stays.
  if (end > Size && !ALLOCATE(end)) return 0;
  std::memcpy(Bytes() + Position, buffer.data() + offset, static_cast<size_t>(count));
  Position = static_cast<int32_t>(end);
  if (Size < Position) Size = Position;
  return count;
}

// Reads from the source directly into Data, avoiding the intermediate piece buffer of the base
// version.
template <class TBuffer>
int64_t TBufferStream<TBuffer>::COPY(TStream* source, int64_t count) {
  int64_t sourceSize = source->GETSIZE();
  // The direct way needs to know how much will come; an unknown size takes the piecewise copy.
  if (sourceSize < 0) return TStream::COPY(source, count);
  count = std::min(count, sourceSize - source->GETPOSITION());
  if (count <= 0) return 0;
  int64_t end = static_cast<int64_t>(Position) + count;
  // Reading straight into the buffer is only safe once it holds the bytes.
  if (end > static_cast<int64_t>(Data.size()) && !ALLOCATE(end)) throw EStreamWriteError();
  // Needed when the capacity already sufficed and ALLOCATE, which would raise Size, was not
  // called.
  if (Size < end) Size = static_cast<int32_t>(end);
  std::span<uint8_t> whole(Bytes(), Data.size());
  // The source must deliver everything in one READ. If it does not, this raises with Size already
  // raised and Position unmoved.
  if (source->READ(whole, Position, static_cast<int32_t>(count)) != count) throw EStreamReadError();
  Position = static_cast<int32_t>(end);
  return count;
}

// The member bodies are visible only here, so each buffer type used elsewhere needs its
// instantiation in this place.
template class TBufferStream<std::vector<uint8_t>>;
template class TBufferStream<std::string>;

TStringStream::TStringStream(std::string s) : TBufferStream(std::move(s)) {}

// ---- plain routines

int32_t CHECKPREFIX(std::span<const uint8_t> data, std::span<const uint8_t> prefix) {
  // Checked first, because the comparison reads as many bytes of data as the prefix has. An empty
  // prefix answers 0, the same as no match.
  if (data.size() < prefix.size()) return 0;
  if (!std::equal(prefix.begin(), prefix.end(), data.begin())) return 0;
  return static_cast<int32_t>(prefix.size());
}

void WRITEERROR() { throw EStreamWriteError(); }

// Turns any exception into Failed with bytes empty. A short read also answers Failed but may leave
// partial text in bytes, so the result must be looked at. The last parameter is ignored.
TREADTEXTRESULT READTEXTFROMSTREAM(TStream* stream, std::vector<uint8_t>& bytes, int32_t) {
  bytes.clear();
  try {
    return ReadText(*stream, bytes);
  } catch (...) {
    bytes.clear();
    return TREADTEXTRESULT::Failed;
  }
}

namespace mvStream {

// Stands in until a file stream unit installs its own hook: asserts and answers an empty
// reference.
TRef<TStream> DEFREADFILE(const std::u16string&) {
  SP_ASSERT(false, "READFILE: no file stream unit is installed");
  return {};
}

TRef<TStream> DEFWRITEFILE(const std::u16string&, bool) {
  SP_ASSERT(false, "WRITEFILE: no file stream unit is installed");
  return {};
}

// Initialised at compile time, so a unit that installs its hook during program start cannot have
// it overwritten by this default later.
constinit THook<TReadFileHook> READFILE = DEFREADFILE;
constinit THook<TWriteFileHook> WRITEFILE = DEFWRITEFILE;

}  // namespace mvStream
}  // namespace sp
