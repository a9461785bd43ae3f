/*
 * Walks a JPEG stream from marker to marker and takes the Photoshop resource blocks out of an
 * APP13 payload. Each MOVENEXT of the parser returns to the position it saved, skips unwanted
 * segments by their length and copies the payload of a wanted one into memory. On such a segment
 * ISADOBEAPP13 must run first, since it records the length of the header behind which the block
 * enumerator starts. A stream that ends too early finishes the segment walk quietly, but raises
 * out of the block enumerator.
 */
#include "imaging/metadata/QelExifJpegUtils.h"

#include <cstring>

namespace sp {

TJPEGMarkers JPEGMARKERS(std::initializer_list<uint8_t> markers) {
  TJPEGMarkers set;
  for (uint8_t m : markers) set.set(m);
  return set;
}

bool JPEGMARKERHASNOLENGTH(uint8_t marker) {
  return marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD9);
}

namespace {

int64_t BytesLeft(TStream* stream) { return stream->GETSIZE() - stream->GETPOSITION(); }

// Copies count bytes of the stream into dst, or raises when the stream holds fewer.
void CopyExactly(TMemoryStream* dst, TStream* src, int64_t count) {
  // The size is checked first, so a corrupt length raises before COPY is asked for that much.
  if (count > BytesLeft(src) || dst->COPY(src, count) != count) throw EStreamReadError();
  dst->SETPOSITION(0);
}

std::string ReadChars(TStream* stream, int32_t count) {
  std::string s(size_t(count), '\0');
  if (count > 0 && stream->READ(std::span(reinterpret_cast<uint8_t*>(s.data()), s.size()),
                                count) != count)
    throw EStreamReadError();
  return s;
}

}  // namespace

// ---- TAdobeBlock ------------------------------------------------------------------------------

TAdobeBlock::TAdobeBlock(TStream* stream) { LOADFROMSTREAM(stream); }

// SAVETOSTREAM writes four bytes straight from the signature's buffer, so the length must be
// exactly four: "AB" is stored with two spaces behind it.
std::string TAdobeBlock::GETVALIDSIGNATURE(const std::string& value) {
  std::string s = value.substr(0, 4);
  s.resize(4, ' ');
  return s;
}

void TAdobeBlock::LOADFROMSTREAM(TStream* stream) {
  Signature = ReadChars(stream, 4);
  TypeID = stream->READWORDBE();
  const uint8_t nameLength = stream->READBYTE();
  // A 3-character name takes 1 + 3 = 4 bytes and no pad; an empty one takes its length byte and
  // one pad byte.
  Name = ReadChars(stream, nameLength);
  // Length byte and name together fill an even count.
  if (nameLength % 2 == 0) stream->READBYTE();
  // A size field of 2^31 or more turns negative here and counts as 0, an empty block.
  const int32_t size = std::max(int32_t(stream->READDWORDBE()), 0);
  Data->CLEAR();
  CopyExactly(Data.get(), stream, size);
  // The pad after odd data may be missing at the very end of the segment.
  if (size % 2 == 1 && BytesLeft(stream) > 0) stream->READBYTE();
}

void TAdobeBlock::SAVETOSTREAM(TStream* stream) {
  auto write = [stream](const void* p, size_t n) {
    if (stream->WRITE(std::span(static_cast<const uint8_t*>(p), n), int32_t(n)) != int32_t(n))
      throw EStreamWriteError();
  };
  const uint8_t be16[2] = {uint8_t(TypeID >> 8), uint8_t(TypeID)};
  // The length has one byte in the format, which SETNAME respects by cutting names at 255
  // characters.
  const uint8_t nameLength = uint8_t(Name.size());
  const uint8_t zero = 0;
  const int32_t size = int32_t(Data->GETSIZE());
  const uint8_t be32[4] = {uint8_t(size >> 24), uint8_t(size >> 16), uint8_t(size >> 8),
                           uint8_t(size)};
  write(Signature.data(), 4);
  write(be16, 2);
  write(&nameLength, 1);
  write(Name.data(), Name.size());
  if (nameLength % 2 == 0) write(&zero, 1);
  write(be32, 4);
  Data->SETPOSITION(0);
  if (stream->COPY(Data.get(), size) != size) throw EStreamWriteError();
  if (size % 2 == 1) write(&zero, 1);
}

bool TAdobeBlock::HASIPTCDATA() {
  if (TypeID != IPTCTYPEID || Data->GETSIZE() <= 4) return false;
  // The peek at the first byte leaves the position at 0 again, so a parser can start at the
  // marker.
  Data->SETPOSITION(0);
  const bool marked = Data->READBYTE() == NEWIPTCTAGMARKER;
  Data->SETPOSITION(0);
  return marked;
}

// ---- TAdobeApp13Enumerator --------------------------------------------------------------------

TAdobeApp13Enumerator::TAdobeApp13Enumerator(TStream* data, int64_t start)
    : DataStream(data), DataSize(data->GETSIZE()), NextPos(start) {}

bool TAdobeApp13Enumerator::MOVENEXT() {
  Current.Reset();
  // Twelve bytes make the smallest block: 4 for the signature, 2 for the type, 2 for an empty name
  // with its pad and 4 for the size. A shorter rest ends the enumeration.
  if (DataSize - NextPos < 12) return false;
  DataStream->SETPOSITION(NextPos);
  Current.Reset(new TAdobeBlock(DataStream));
  NextPos = DataStream->GETPOSITION();
  return true;
}

// ---- Segments ---------------------------------------------------------------------------------

bool TUserJPEGSegment::ISADOBEAPP13() {
  // With at least 20 bytes present, the 19 read below are there for both header comparisons.
  if (MarkerNum != JM_APP13 || Data->GETSIZE() <= 19) return false;
  uint8_t head[19];
  Data->SETPOSITION(0);
  Data->READ(head, 19);
  Data->SETPOSITION(0);
  if (std::memcmp(head, AdobeHeader, sizeof AdobeHeader) == 0)
    AdobeHeaderSize = sizeof AdobeHeader;
  else if (std::memcmp(head, OldAdobeHeader, 19) == 0)
    AdobeHeaderSize = 19;
  else
    return false;
  return true;
}

TAdobeApp13Enumerator TUserJPEGSegment::GETENUMERATOR() {
  // The enumerator keeps a plain pointer to Data, so the segment must outlive it.
  return TAdobeApp13Enumerator(Data.get(), AdobeHeaderSize);
}

TFoundJPEGSegment::TFoundJPEGSegment(uint8_t marker, TStream* stream, int32_t dataSize)
    : TUserJPEGSegment(marker) {
  CopyExactly(Data.get(), stream, dataSize);
}

// ---- TJPEGHeaderParser ------------------------------------------------------------------------

TJPEGHeaderParser::TJPEGHeaderParser(TStream* stream, const TJPEGMarkers& markers,
                                     TStreamOwnership ownership)
    : Stream(stream), Ownership(ownership), Markers(markers) {}

void TJPEGHeaderParser::DISPOSE() {
  Current.Reset();
  if (Ownership == TStreamOwnership::soOwned) Free(std::exchange(Stream, nullptr));
  TRefObject::DISPOSE();
}

bool TJPEGHeaderParser::MOVENEXT() {
  Current.Reset();
  if (Finished || !Stream) return false;
  try {
    // A caller may move the stream between calls, so the walk resumes from its own saved position.
    Stream->SETPOSITION(SavedPos);
    if (WalkSegments()) return true;
  } catch (const EStreamError&) {
    // A stream that ends inside a segment ends the walk.
  }
  Finished = true;
  return false;
}

bool TJPEGHeaderParser::WalkSegments() {
  for (;;) {
    if (BytesLeft(Stream) < 1) return false;
    if (Stream->READBYTE() != 0xFF) {
      // The entropy-coded data after the start of scan: look for its end marker when wanted.
      if (LastMarker == JM_SOS && Markers.test(JM_EOI)) {
        Stream->SETPOSITION(Stream->GETPOSITION() - 1);
        return ScanForEOI();
      }
      return false;
    }
    uint8_t marker = Stream->READBYTE();
    while (marker == 0xFF) marker = Stream->READBYTE();
    // Fill bytes may precede a marker, and the offset is that of the last 0xFF: with 0xFF at 20
    // and 21 and the code at 22, the position is 23 and the offset 21.
    const int64_t markerPos = Stream->GETPOSITION() - 2;
    LastMarker = marker;
    int32_t payload = 0;
    if (!JPEGMARKERHASNOLENGTH(marker)) {
      const int32_t length = Stream->READWORDBE();
      // The length counts its own two bytes: anything less is a broken stream.
      if (length < 2) return false;
      payload = length - 2;
    }
    // The wanted set is tested before the end marker, so that EOI itself can be delivered when
    // asked for.
    if (Markers.test(marker)) return MakeSegment(marker, markerPos, payload);
    if (marker == JM_EOI) return false;
    if (payload > BytesLeft(Stream)) return false;
    Stream->SETPOSITION(Stream->GETPOSITION() + payload);
  }
}

bool TJPEGHeaderParser::MakeSegment(uint8_t marker, int64_t markerPos, int32_t payload) {
  Current.Reset(new TFoundJPEGSegment(marker, Stream, payload));
  Current->Offset = markerPos;
  // Two marker bytes and two length bytes surround the payload count: a length field of 16 means a
  // payload of 14 and a total of 18.
  Current->TotalSize = JPEGMARKERHASNOLENGTH(marker) ? 2 : payload + 4;
  SavedPos = Stream->GETPOSITION();
  if (marker == JM_EOI) Finished = true;
  return true;
}

bool TJPEGHeaderParser::ScanForEOI() {
  uint8_t buf[4096];
  // Carried from one buffer to the next, so an end marker split between two reads is found; its
  // offset, base + 0 - 1, then lies in the previous buffer.
  bool afterFF = false;
  for (;;) {
    const int64_t base = Stream->GETPOSITION();
    const int32_t got = Stream->READ(buf, int32_t(sizeof buf));
    if (got <= 0) return false;
    for (int32_t i = 0; i < got; ++i) {
      if (afterFF && buf[i] == JM_EOI) {
        // The read usually went past the marker, so the position is put right behind it before
        // MakeSegment saves it.
        Stream->SETPOSITION(base + i + 1);
        LastMarker = JM_EOI;
        return MakeSegment(JM_EOI, base + i - 1, 0);
      }
      afterFF = buf[i] == 0xFF;
    }
  }
}

TRef<TJPEGHeaderParser> JPEGHEADER(TStream* stream, const TJPEGMarkers& markers,
                                   TStreamOwnership ownership) {
  return TRef<TJPEGHeaderParser>(new TJPEGHeaderParser(stream, markers, ownership));
}

}  // namespace sp
