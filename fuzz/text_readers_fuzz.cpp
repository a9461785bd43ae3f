// The text readers on arbitrary bytes: every reader class reads the stream in pieces chosen by
// the input; a position taken part way brings back the same text; malformed UTF-8 may only raise
// EInvalidChar.
#include <cstdlib>
#include <vector>

#include "FuzzSetup.h"
#include "base/text/AnsiTextReader.h"
#include "base/text/TextReaders.h"

using namespace sp;

#define CHECK(cond) \
  if (!(cond)) std::abort()

namespace {

// Reads everything in pieces of 1 + pieceChoice units; answers the text (cut off by an error).
std::u16string ReadAll(TTextReader& reader, uint8_t pieceChoice, bool& failed) {
  int32_t piece = 1 + pieceChoice * 37;
  std::u16string out, buffer(static_cast<size_t>(piece), u'\0');
  failed = false;
  try {
    for (;;) {
      int32_t got = reader.READ(buffer, 1, piece);
      CHECK(got >= 0 && got <= piece);
      out.append(buffer, 0, static_cast<size_t>(got));
      if (got < piece) break;
    }
  } catch (const EInvalidChar&) {
    failed = true;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::InitializeOnce();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t pieceChoice = data[0];
  const uint8_t markAt = data[1];
  auto stream = MakeRef<TMemoryStream>();
  stream->WRITE(std::span(data + 2, size - 2), static_cast<int32_t>(size - 2));

  for (TReaderInfo* info = TEXTREADERS(); info; info = info->Next) {
    stream->SETPOSITION(0);
    info->Reader.RECOGNIZE(stream.get());
    TRef<TTextReader> reader(info->Reader.CREATE(stream.get()));
    bool failed = false;
    std::u16string whole = ReadAll(*reader, pieceChoice, failed);
    if (failed) continue;

    // Again from a position taken after markAt units.
    stream->SETPOSITION(0);
    info->Reader.RECOGNIZE(stream.get());
    TRef<TTextReader> again(info->Reader.CREATE(stream.get()));
    std::u16string head(markAt, u'\0');
    int32_t got = again->READ(head, 1, markAt);
    TRef<TTextPosition> mark = again->GETPOSITION();
    std::u16string tail = ReadAll(*again, 0, failed);
    CHECK(!failed);
    CHECK(head.substr(0, static_cast<size_t>(got)) + tail == whole);
    again->SETPOSITON(mark.get());
    CHECK(ReadAll(*again, pieceChoice, failed) == tail && !failed);
  }
  return 0;
}
