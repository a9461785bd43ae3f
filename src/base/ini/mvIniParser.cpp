/*
 * Reads the text format one line at a time and writes it back through buffering savers.
 * PARSEINILINE clamps the position, skips the indent, lets ClassifyLine pick a kind and record
 * spans as offsets, then consumes the line end and stores where the next line begins, so no
 * strings are built. The savers put bytes into Buffer at Used and call NEEDSPACE when it is full:
 * the stream saver flushes there, the memory saver grows. CLOSE has to run before the output is
 * complete, because the last bytes wait in Buffer until then.
 */
#include "base/ini/mvIniParser.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "base/text/TextRange.h"
#include "base/text/mvUTF8.h"

namespace sp {
namespace {

constexpr uint8_t CR = 13;
constexpr uint8_t LF = 10;

// Byte classes of the tokenizer, one table lookup per byte.
enum : uint8_t { kSpace = 1, kLineEnd = 2, kEquals = 4, kIdChar = 8 };

// The order of assignments matters: the loop over 0 to 32 also marks CR and LF as spaces, and the
// next two lines overwrite that. SkipSpaces and TrimRight therefore stop at a line end and cannot
// run into a neighbouring line.
constexpr std::array<uint8_t, 256> MakeClasses() {
  std::array<uint8_t, 256> classes{};
  for (int b = 0; b <= 32; ++b) classes[b] = kSpace;
  classes[CR] = kLineEnd;
  classes[LF] = kLineEnd;
  classes['='] = kEquals;
  for (int b = '0'; b <= '9'; ++b) classes[b] = kIdChar;
  for (int b = 'A'; b <= 'Z'; ++b) classes[b] = kIdChar;
  for (int b = 'a'; b <= 'z'; ++b) classes[b] = kIdChar;
  classes['_'] = kIdChar;
  return classes;
}
constexpr std::array<uint8_t, 256> kClasses = MakeClasses();

TCODESET MakeSet(uint8_t byteClass) {
  TCODESET set;
  for (int b = 0; b < 256; ++b) set[b] = (kClasses[b] & byteClass) != 0;
  return set;
}

inline bool IsSpace(uint8_t b) { return kClasses[b] & kSpace; }
inline bool IsLineEnd(uint8_t b) { return kClasses[b] & kLineEnd; }

// The bytes of one text between the tokenizer's position and its end.
struct TScan {
  const uint8_t* T;
  int32_t End;

  int32_t SkipSpaces(int32_t p) const {
    while (p < End && IsSpace(T[p])) ++p;
    return p;
  }
  int32_t ToLineEnd(int32_t p) const {
    while (p < End && !IsLineEnd(T[p])) ++p;
    return p;
  }
  // First CR, LF or '=' at or after p.
  int32_t ToLineEndOrEquals(int32_t p) const {
    while (p < End && !(kClasses[T[p]] & (kLineEnd | kEquals))) ++p;
    return p;
  }
  int32_t ToLineEndOrClose(int32_t p) const {
    while (p < End && !IsLineEnd(T[p]) && T[p] != ']') ++p;
    return p;
  }
  // The end of [start, stop) with trailing spaces dropped.
  int32_t TrimRight(int32_t start, int32_t stop) const {
    while (stop > start && IsSpace(T[stop - 1])) --stop;
    return stop;
  }
  // Moves p only on success, so after a refusal the caller can go on to read the same bytes as an
  // identifier line. With the word "end", "END" matches, "ending" fails on the identifier byte
  // behind it, and "end = 5" fails on the '='. Bytes from 128 up are not identifier bytes and do
  // not prevent a match.
  bool IsWord(int32_t& p, std::string_view word) const {
    if (End - p < static_cast<int32_t>(word.size())) return false;
    for (size_t i = 0; i < word.size(); ++i) {
      uint8_t b = T[p + i];
      if (b >= 'A' && b <= 'Z') b += 32;
      if (b != static_cast<uint8_t>(word[i])) return false;
    }
    int32_t q = p + static_cast<int32_t>(word.size());
    if (q < End && (kClasses[T[q]] & kIdChar)) return false;
    q = SkipSpaces(q);
    if (q < End && T[q] == '=') return false;
    p = q;
    return true;
  }
};

void SetSpan(int32_t& start, int32_t& length, int32_t from, int32_t to) {
  start = from;
  length = to - from;
}

// For "[ ab ]" q is 2 and p stops at 5, and trimming gives IdStart 2 and IdLength 2. Text behind
// the ']' is skipped and lands in no span.
TIniLineType ParseSectionHeader(const TScan& s, TIniParserParams& params, int32_t& p) {
  const int32_t bracket = p;
  const int32_t q = s.SkipSpaces(p + 1);
  p = q < s.End && !IsLineEnd(s.T[q]) ? s.ToLineEndOrClose(q) : q;
  if (p < s.End && s.T[p] == ']') {
    SetSpan(params.IdStart, params.IdLength, q, s.TrimRight(q, p));
    p = s.ToLineEnd(p);
    return TIniLineType::Section;
  }
  // An unclosed bracket keeps its whole text, so that writing it back gives the same line.
  p = s.ToLineEnd(p);
  SetSpan(params.DataStart, params.DataLength, bracket, s.TrimRight(bracket, p));
  return TIniLineType::Plain;
}

TIniLineType ParseObjectHeader(const TScan& s, TIniParserParams& params, int32_t& p) {
  const int32_t start = p;
  p = s.ToLineEnd(p);
  // The last colon splits name from class, so "object a:b:c" gives the name "a:b" and the class
  // "c". Without a colon the whole rest is the name and DataLength stays 0. memrchr is a GNU
  // extension, not standard C.
  const void* colon = p > start ? memrchr(s.T + start, ':', static_cast<size_t>(p - start)) : nullptr;
  const int32_t split = colon ? static_cast<int32_t>(static_cast<const uint8_t*>(colon) - s.T) : p;
  SetSpan(params.IdStart, params.IdLength, start, s.TrimRight(start, split));
  if (colon) {
    const int32_t data = s.SkipSpaces(split + 1);
    SetSpan(params.DataStart, params.DataLength, data, s.TrimRight(data, p));
  }
  return TIniLineType::ObjectBegin;
}

// The first '=' splits the line: "key = a=b " gives the identifier "key" and the value "a=b". The
// search can begin at p + 1 because ClassifyLine has already dealt with lines that start with '='
// or a line end.
TIniLineType ParseIdentifierLine(const TScan& s, TIniParserParams& params, int32_t& p) {
  const int32_t q = p;
  p = s.ToLineEndOrEquals(p + 1);
  if (p < s.End && s.T[p] == '=') {
    SetSpan(params.IdStart, params.IdLength, q, s.TrimRight(q, p));
    p = s.SkipSpaces(p + 1);
    params.DataStart = p;
    // With nothing behind the '=', DataLength keeps the 0 set by PARSEINILINE and the line still
    // counts as an identifier line.
    if (p < s.End && !IsLineEnd(s.T[p])) {
      p = s.ToLineEnd(p);
      params.DataLength = s.TrimRight(params.DataStart, p) - params.DataStart;
    }
    return TIniLineType::Identifier;
  }
  SetSpan(params.DataStart, params.DataLength, q, s.TrimRight(q, p));
  return TIniLineType::Plain;
}

TIniLineType ClassifyLine(const TScan& s, TIniParserParams& params, int32_t& p) {
  if (p >= s.End || IsLineEnd(s.T[p])) return TIniLineType::Plain;
  const uint8_t first = s.T[p];
  // A line starting with '=' has no identifier to look up, so it is kept whole as plain text, just
  // like a comment.
  if (first == ';' || first == '=') {
    const int32_t start = p;
    p = s.ToLineEnd(p);
    SetSpan(params.DataStart, params.DataLength, start, s.TrimRight(start, p));
    return TIniLineType::Plain;
  }
  if (first == '[') return ParseSectionHeader(s, params, p);
  // Only lines starting with o or e can be keyword lines.
  const uint8_t lower = first | 0x20;
  if (lower == 'o' && s.IsWord(p, "object")) return ParseObjectHeader(s, params, p);
  if (lower == 'e' && s.IsWord(p, "end")) {
    p = s.ToLineEnd(p);
    return TIniLineType::ObjectEnd;
  }
  return ParseIdentifierLine(s, params, p);
}

// Two different line-end bytes in a row count as one end, two equal ones as two. LF LF thus leaves
// an empty line between, while LF CR LF is read as LfCr followed by Lf.
TIniLineEnd ConsumeLineEnd(const TScan& s, int32_t& p) {
  if (p >= s.End) return TIniLineEnd::None;
  const uint8_t first = s.T[p++];
  const uint8_t pair = first == CR ? LF : CR;
  if (p < s.End && s.T[p] == pair) {
    ++p;
    return first == CR ? TIniLineEnd::CrLf : TIniLineEnd::LfCr;
  }
  return first == CR ? TIniLineEnd::Cr : TIniLineEnd::Lf;
}

constexpr uint8_t kSpaces96[96] = {
    ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
    ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
    ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
    ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
    ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
constexpr uint8_t kCrLf[2] = {CR, LF};
constexpr uint8_t kBom[3] = {0xEF, 0xBB, 0xBF};

}  // namespace

// Both sets come from the tokenizer's own table, so code scanning with them agrees with the
// tokenizer about each byte.
const TCODESET INISPACES = MakeSet(kSpace);
const TCODESET INIIDCHARS = MakeSet(kIdChar);

// End reads the member Text, not the moved-from parameter. This works because Text is declared
// before End in the struct and so is initialised first.
TIniParserParams::TIniParserParams(TByteString text) : Text(std::move(text)), End(Text.GETLEN()) {}

// At the end of the text this keeps answering Plain with LineEndKind None and leaves Position at
// the end, so a caller's loop must compare Position with End rather than wait for a special kind.
TIniLineType PARSEINILINE(TIniParserParams& params) {
  const TScan s{params.Text.VIEW().data(), std::clamp(params.End, 0, params.Text.GETLEN())};
  int32_t p = std::clamp(params.Position, 0, s.End);
  params.LineStart = p;
  p = s.SkipSpaces(p);
  params.Indent = p - params.LineStart;
  // Both spans are reset to empty at the first non-space byte, since the classifiers set only the
  // spans their kind of line has.
  params.IdStart = params.DataStart = p;
  params.IdLength = params.DataLength = 0;
  const TIniLineType kind = ClassifyLine(s, params, p);
  params.LineEndKind = ConsumeLineEnd(s, p);
  params.Position = p;
  return kind;
}

int32_t RSCANWHILE(const TByteString& text, int32_t position, const TCODESET& set) {
  // A position beyond the text starts at its last byte; for an empty text that is already -1.
  int32_t p = std::min(position, text.GETLEN() - 1);
  while (p >= 0 && set.test(text.GETCHAR(p))) --p;
  return p;
}

bool ISINIWORD(const TByteString& text, int32_t& position, int32_t end, std::string_view word) {
  const TScan s{text.VIEW().data(), std::clamp(end, 0, text.GETLEN())};
  if (position < 0 || position >= s.End) return false;
  return s.IsWord(position, word);
}

bool LOADTEXTFROMSTREAM(TStream* stream, TByteString& text) {
  // Cleared before anything can fail, so a failed load cannot leave the previous text behind.
  text = EMPTYSTR;
  if (!stream) return false;
  TBYTEDYNARRAY bytes;
  if (READTEXTFROMSTREAM(stream, bytes, 0) == TREADTEXTRESULT::Failed) return false;
  text = BYTESTRING(std::move(bytes));
  return true;
}

// ---- savers

void TTextSaver::DISPOSE() {
  // CLOSE is virtual, so a stream saver released without an explicit CLOSE still flushes its
  // buffer and lets its stream go.
  CLOSE();
  TRefObject::DISPOSE();
}

void TTextSaver::ASSIGN(TTextWriter* writer) {
  if (writer) writer->WRITE(*this);
}

void TTextSaver::WRITEPREFIX() { WRITEBYTES(kBom, 0, sizeof kBom); }

void TTextSaver::WRITESPACES(int32_t n) {
  // Goes out in blocks of at most 96: n = 200 writes 96, 96 and 8. Zero or a negative n writes
  // nothing.
  for (; n > 0; n -= 96) WRITEBYTES(kSpaces96, 0, std::min<int32_t>(n, 96));
}

void TTextSaver::WRITESTRING(std::u16string_view text, int32_t start, int32_t count) {
  const TTextRange range = CutRange1(text.size(), start, count);
  int32_t next = static_cast<int32_t>(range.Offset) + 1;
  int32_t left = static_cast<int32_t>(range.Count);
  while (left > 0) {
    // Encodes straight into Buffer and answers how many UTF-16 units were taken. Zero is treated
    // as a full buffer: NEEDSPACE runs and the next round retries from the same unit.
    const int32_t done = WIDESTRINGTOUTF8B(text, next, left, Buffer, Used, Capacity);
    if (done == 0) NEEDSPACE();
    next += done;
    left -= done;
  }
}

void TTextSaver::WRITELINE(std::u16string_view text) {
  WRITESTRING(text, 1, static_cast<int32_t>(text.size()));
  WRITELF();
}

void TTextSaver::WRITELF() {
  if (FreeSpace() >= 2) {
    Buffer[Used++] = CR;
    Buffer[Used++] = LF;
  } else {
    // With fewer than two bytes free, the pair may be split across two buffers, which WRITEBYTES
    // handles.
    WRITEBYTES(kCrLf, 0, 2);
  }
}

void TTextSaver::WRITEBYTES(std::span<const uint8_t> bytes, int32_t offset, int32_t count) {
  const TTextRange range = CutRange0(bytes.size(), offset, count);
  const uint8_t* from = bytes.data() + range.Offset;
  size_t left = range.Count;
  while (left > 0) {
    if (FreeSpace() <= 0) {
      NEEDSPACE();
      // A saver that cannot make room would otherwise spin here for ever.
      if (FreeSpace() <= 0) throw EStreamWriteError();
    }
    const size_t n = std::min(left, static_cast<size_t>(FreeSpace()));
    std::memcpy(Buffer.data() + Used, from, n);
    Used += static_cast<int32_t>(n);
    from += n;
    left -= n;
  }
}

void TTextSaver::WRITEASCII(std::string_view text) {
  // Goes through the virtual WRITEBYTES, so a value saver escapes backslashes here too.
  WRITEBYTES(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), 0,
             static_cast<int32_t>(text.size()));
}

TStreamTextSaver::TStreamTextSaver(TStream* stream, bool owns)
    : Stream(stream), OwnsStream(stream && owns) {
  // Capacity must equal the size of Buffer, as free space is computed from Capacity alone.
  Capacity = 32768;
  Buffer.resize(static_cast<size_t>(Capacity));
}

void TStreamTextSaver::FLUSHBUFFER() {
  // Used is reset before the write, so a CLOSE after a failed write does not send the same bytes
  // again. Without a stream the buffered bytes are dropped.
  const int32_t count = std::exchange(Used, 0);
  if (!Stream || count == 0) return;
  // A short write (a full disk) must not pass for a saved text.
  if (Stream->WRITE(Buffer, 0, count) != count) WRITEERROR();
}

void TStreamTextSaver::CLOSE() {
  // Runs on both paths, so the stream is let go even when the final flush throws. Stream is nulled
  // before the free, which leaves no dangling pointer.
  auto release = [this] {
    TStream* stream = std::exchange(Stream, nullptr);
    if (OwnsStream) Free(stream);
  };
  try {
    FLUSHBUFFER();
  } catch (...) {
    release();
    throw;
  }
  release();
}

void TBytesTextSaver::NEEDSPACE() {
  // Doubling from 4096 keeps the copying cost low for long texts. The buffer starts empty, so the
  // first write always comes through here.
  Capacity = Capacity == 0 ? 4096 : Capacity * 2;
  Buffer.resize(static_cast<size_t>(Capacity));
}

void TBytesTextSaver::CLOSE() {
  // Cuts Buffer down to the bytes written. Used then becomes 0, so another CLOSE, including the
  // one in DISPOSE, empties Buffer; take the bytes before that.
  Buffer.resize(static_cast<size_t>(Used));
  Used = 0;
  Capacity = 0;
}

void TValueTextSaver::WRITESTRING(std::u16string_view text, int32_t start, int32_t count) {
  // The base version encodes directly into Buffer and would bypass the escaping, so the text is
  // converted first and sent through WRITEBYTES.
  const TBYTEDYNARRAY bytes = STRINGTOUTF8(text, start, count);
  WRITEBYTES(bytes, 0, static_cast<int32_t>(bytes.size()));
}

void TValueTextSaver::WRITELF() {
  static constexpr uint8_t kEscapedLf[2] = {'\\', 'n'};
  // Calls the base version by name, because the override would double the backslash of this
  // escape.
  TTextSaver::WRITEBYTES(kEscapedLf, 0, 2);
}

// For the bytes a\b the first run is "a\", then the backslash is written again, then "b" follows.
// Searching bytewise suits UTF-8, where the backslash byte never occurs inside a longer sequence.
void TValueTextSaver::WRITEBYTES(std::span<const uint8_t> bytes, int32_t offset, int32_t count) {
  const TTextRange range = CutRange0(bytes.size(), offset, count);
  std::span<const uint8_t> rest = bytes.subspan(range.Offset, range.Count);
  while (!rest.empty()) {
    const auto slash = std::find(rest.begin(), rest.end(), static_cast<uint8_t>('\\'));
    // Each backslash goes out with the run before it, then once more.
    const size_t run = static_cast<size_t>(slash - rest.begin()) + (slash != rest.end() ? 1 : 0);
    TTextSaver::WRITEBYTES(rest, 0, static_cast<int32_t>(run));
    if (slash != rest.end()) TTextSaver::WRITEBYTES(rest, static_cast<int32_t>(run - 1), 1);
    rest = rest.subspan(run);
  }
}

}  // namespace sp
