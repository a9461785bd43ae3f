/*
 * Decodes a byte stream into UTF-16 units and keeps the list of reader classes. READ drains the
 * buffer through the virtual EXTRACTCHARS, the step each encoding supplies for itself, and calls
 * REFILL while the request is not yet filled. A decoder may leave an incomplete character unread,
 * and REFILL carries it to the front of the buffer ahead of the new bytes. A RECOGNIZE that
 * matches leaves the stream behind the mark, and a reader built after it starts there.
 */
#include "base/text/TextReaders.h"

#include <algorithm>
#include <cstring>

namespace sp {
namespace {

// Head of a singly linked list that owns its entries until DoneUnit frees them.
TReaderInfo* gReaders = nullptr;

constexpr uint8_t kUtf16LeMark[] = {0xFF, 0xFE};
constexpr uint8_t kUtf16BeMark[] = {0xFE, 0xFF};
constexpr uint8_t kUtf8Mark[] = {0xEF, 0xBB, 0xBF};

// A stream too short for the mark counts as no match and is also put back, so the next class can
// probe the same bytes. No mark may be longer than the three bytes of found.
bool ReadMark(TStream* stream, std::span<const uint8_t> mark) {
  int64_t start = stream->GETPOSITION();
  uint8_t found[3] = {};
  int32_t length = static_cast<int32_t>(mark.size());
  if (stream->READ(found, length) == length && std::equal(mark.begin(), mark.end(), found)) return true;
  stream->SETPOSITION(start);
  return false;
}

// The continuation bytes a UTF-8 lead byte announces and its value bits; -1 for a byte that
// cannot lead.
int32_t Utf8Extra(uint8_t lead, uint32_t& value) {
  struct Form {
    uint8_t First, Last, Mask;
    int32_t Extra;
  };
  // For example, lead E2 falls in the second row: the mask leaves the value bits 2 and two more
  // bytes must follow. 80 to BF, FE and FF match no row.
  static constexpr Form kForms[] = {{0xC0, 0xDF, 0x1F, 1}, {0xE0, 0xEF, 0x0F, 2}, {0xF0, 0xF7, 0x07, 3},
                                    {0xF8, 0xFB, 0x03, 4}, {0xFC, 0xFD, 0x01, 5}};
  for (const Form& form : kForms) {
    if (lead >= form.First && lead <= form.Last) {
      value = lead & form.Mask;
      return form.Extra;
    }
  }
  return -1;
}

}  // namespace

// ---- TTextReader

int32_t TTextReader::SKIP(int32_t count) {
  if (count < 1) return 0;
  // One scratch text serves each round, as READ overwrites it from the start: a count of 5000 goes
  // as 2048, 2048 and 904.
  std::u16string scratch(static_cast<size_t>(std::min(count, SKIPPIECE)), u'\0');
  int32_t dropped = 0;
  while (dropped < count) {
    int32_t piece = std::min(count - dropped, SKIPPIECE);
    int32_t got = READ(scratch, 1, piece);
    dropped += std::max(got, 0);
    if (got < piece) break;
  }
  return dropped;
}

// ---- TUnicodeReader

TUnicodeReader::TUnicodeReader(TStream* stream) : TTextReader(stream), BlockEnd(stream->GETPOSITION()) {}

bool TUnicodeReader::RECOGNIZE(TStream* stream) { return ReadMark(stream, kUtf16LeMark); }

bool TUnicodeReader::REFILL() {
  // READ refills only when the decoder can go no further, so the tail is at most one byte for
  // UTF-16 and five for UTF-8.
  int32_t tail = BufLen - BufPos;
  std::memmove(Buffer, Buffer + BufPos, static_cast<size_t>(tail));
  BufPos = 0;
  BufLen = tail;
  int32_t got = Stream->READ(Buffer, tail, BUFFERSIZE - tail);
  if (got < 1) return false;
  BufLen += got;
  BlockEnd += got;
  return true;
}

int32_t TUnicodeReader::READ(std::u16string& text, int32_t start, int32_t count) {
  int64_t first = std::max(start, 1) - 1;
  // The cut is made in 64 bits: a text of 10 with start 8 and count 5 leaves 3 units to write.
  int32_t wanted = static_cast<int32_t>(std::min<int64_t>(count, static_cast<int64_t>(text.size()) - first));
  if (wanted <= 0) return 0;
  int32_t done = EXTRACTCHARS(text, static_cast<int32_t>(first) + 1, wanted);
  while (done < wanted && REFILL())
    done += EXTRACTCHARS(text, static_cast<int32_t>(first) + 1 + done, wanted - done);
  CharCount += done;
  return done;
}

int32_t TUnicodeReader::EXTRACTCHARS(std::u16string& text, int32_t start, int32_t count) {
  // Halving leaves an odd last byte in the buffer, to be joined with its partner after a refill.
  int32_t units = std::min(count, (BufLen - BufPos) / 2);
  for (int32_t i = 0; i < units; ++i, BufPos += 2)
    text[static_cast<size_t>(start - 1 + i)] = static_cast<char16_t>(Buffer[BufPos] | (Buffer[BufPos + 1] << 8));
  return units;
}

TRef<TTextPosition> TUnicodeReader::GETPOSITION() {
  auto position = MakeRef<TUnicodeTextPosition>(this);
  position->CharCount = CharCount;
  // BlockEnd lies behind the buffered bytes, so the unread ones are taken off: 32770 with 32768
  // buffered and 100 consumed gives 102.
  position->BlockEnd = BlockEnd - (BufLen - BufPos);
  SAVESTATE(*position);
  return position;
}

void TUnicodeReader::SETPOSITON(TTextPosition* position) {
  auto* unicode = dynamic_cast<TUnicodeTextPosition*>(position);
  // The cast yields null for a null position too, which therefore raises the same exception.
  if (!unicode || unicode->Reader != this) throw EStreamSeekError();
  // An equal count is taken as the same place, which keeps the buffer.
  if (unicode->CharCount == CharCount) return;
  CharCount = unicode->CharCount;
  Stream->SETPOSITION(unicode->BlockEnd);
  BlockEnd = unicode->BlockEnd;
  BufPos = 0;
  BufLen = 0;
  if (Stream->GETPOSITION() != unicode->BlockEnd) throw EIncorrectPositionValue();
  RESTORESTATE(*unicode);
}

// ---- TUnicodeBEReader

bool TUnicodeBEReader::RECOGNIZE(TStream* stream) { return ReadMark(stream, kUtf16BeMark); }

int32_t TUnicodeBEReader::EXTRACTCHARS(std::u16string& text, int32_t start, int32_t count) {
  int32_t units = std::min(count, (BufLen - BufPos) / 2);
  for (int32_t i = 0; i < units; ++i, BufPos += 2)
    text[static_cast<size_t>(start - 1 + i)] = static_cast<char16_t>((Buffer[BufPos] << 8) | Buffer[BufPos + 1]);
  return units;
}

// ---- TUTF8Reader

bool TUTF8Reader::RECOGNIZE(TStream* stream) { return ReadMark(stream, kUtf8Mark); }

int32_t TUTF8Reader::EXTRACTCHARS(std::u16string& text, int32_t start, int32_t count) {
  char16_t* out = text.data() + (start - 1);
  int32_t done = 0;
  if (PendingUnit != 0 && count > 0) {
    out[done++] = PendingUnit;
    PendingUnit = 0;
  }
  while (done < count && BufPos < BufLen) {
    uint8_t lead = Buffer[BufPos];
    if (lead < 0x80) {
      out[done++] = lead;
      ++BufPos;
      continue;
    }
    uint32_t value = 0;
    int32_t extra = Utf8Extra(lead, value);
    if (extra < 0) throw EInvalidChar();
    // The rest of the sequence comes with the next block.
    if (BufPos + extra >= BufLen) break;
    for (int32_t k = 1; k <= extra; ++k) {
      uint8_t next = Buffer[BufPos + k];
      if ((next & 0xC0) != 0x80) throw EInvalidChar();
      value = (value << 6) | (next & 0x3F);
    }
    // Beyond the last code point no surrogate pair can stand for the value.
    if (value > 0x10FFFF) throw EInvalidChar();
    // The position moves only after the whole sequence has passed its checks.
    BufPos += extra + 1;
    if (value < 0x10000) {
      out[done++] = static_cast<char16_t>(value);
      continue;
    }
    // U+1F600 gives the high half D83D here and the low half DE00 below.
    out[done++] = static_cast<char16_t>(0xD800 | (((value >> 16) - 1) << 6) | ((value >> 10) & 0x3F));
    char16_t low = static_cast<char16_t>(0xDC00 | (value & 0x3FF));
    if (done < count)
      out[done++] = low;
    else
      PendingUnit = low;
  }
  return done;
}

// ---- Registry

void REGISTERTEXTREADER(const TTextReaderClass& readerClass) {
  auto* info = new TReaderInfo();
  info->Reader = readerClass;
  info->Next = gReaders;
  // Entries go in at the head, so after InitUnit the list runs UTF-8, big-endian, little-endian. A
  // class that accepts any stream has to be registered before these to stand behind them.
  gReaders = info;
}

TReaderInfo* TEXTREADERS() { return gReaders; }

namespace TextReaders {

void InitUnit() {
  REGISTERTEXTREADER(TextReaderClass<TUnicodeReader>("TUnicodeReader"));
  REGISTERTEXTREADER(TextReaderClass<TUnicodeBEReader>("TUnicodeBEReader"));
  REGISTERTEXTREADER(TextReaderClass<TUTF8Reader>("TUTF8Reader"));
}

void DoneUnit() {
  while (gReaders) {
    TReaderInfo* next = gReaders->Next;
    Free(gReaders);
    gReaders = next;
  }
}

}  // namespace TextReaders
}  // namespace sp
