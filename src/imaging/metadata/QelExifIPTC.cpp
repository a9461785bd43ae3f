/*
 * Reads IPTC records from a JPEG's APP13 segment or a bare stream and serves them as strings,
 * lists, dates and codes. LOADFROMJPEG finds the block, and ADDFROMSTREAM splits it into tags,
 * which it appends to the section of their record number and fills through UPDATEDATA. Tags keep
 * raw bytes; text is decoded at each request, using the owner's UTF8Encoded flag, so the flag also
 * covers tags read before it was set. Errors raise from the stream loaders, while LOADFROMJPEG
 * turns them into empty data.
 */
#include "imaging/metadata/QelExifIPTC.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/text/mvUTF8.h"
#include "base/time/WPTIMEUTILS_Calendar.h"
#include "imaging/metadata/QelExifJpegUtils.h"

namespace sp {

namespace {

std::string FormatMessage(const char* format, int64_t value) {
  char buf[96];
  // The value is capped because the formats take an int, and snprintf cuts the message to the
  // buffer.
  std::snprintf(buf, sizeof buf, format, int(std::min<int64_t>(value, INT32_MAX)));
  return buf;
}

// Big-endian unsigned number of n bytes.
int64_t ReadSizeField(TStream* stream, int32_t n) {
  // The bytes 00 01 00 00 give 65536. Callers pass at most 4 bytes, so the result cannot turn
  // negative.
  int64_t size = 0;
  for (int32_t i = 0; i < n; ++i) size = size << 8 | stream->READBYTE();
  return size;
}

// Accepts digits only, with no sign or space. The value may be partly built when the result is
// false, so it counts only after true.
bool TryDigits(const std::u16string& s, size_t start, size_t count, int32_t& value) {
  if (s.size() < start + count) return false;
  value = 0;
  for (size_t i = start; i < start + count; ++i) {
    if (s[i] < u'0' || s[i] > u'9') return false;
    value = value * 10 + (s[i] - u'0');
  }
  return true;
}

}  // namespace

// ---- Utilities --------------------------------------------------------------------------------

TIPTCTagDataType FINDPROPERDATATYPE(const TIPTCTag* tag) {
  const TIPTCSectionID record = tag->Section->ID;
  const TIPTCTagID id = tag->ID;
  if ((record == 1 && (id == 0 || id == 20 || id == 22 || id == 120 || id == 122)) ||
      (record == 2 && id == 0))
    return TIPTCTagDataType::idBinary;
  // Every other dataset, known or not, is treated as text.
  return TIPTCTagDataType::idString;
}

std::u16string BINTOHEXSTR(const std::vector<uint8_t>& bytes) {
  static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  std::u16string s;
  for (uint8_t b : bytes) {
    s.push_back(kDigits[b >> 4]);
    s.push_back(kDigits[b & 15]);
  }
  return s;
}

bool TRYENCODEDATE(int32_t year, int32_t month, int32_t day, TDATECOMPONENTS& date) {
  // The month is checked before it serves as an index below. The date is written only on success.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  // The table has a row for common years and one for leap years, so 29 February passes in 2024 and
  // fails in 2023.
  if (day > MONTHDAYS[WPTIMEUTILS::ISLEAPYEAR(uint16_t(year)) ? 1 : 0][size_t(month - 1)])
    return false;
  date = {};
  date.Year = uint16_t(year);
  date.Month = uint16_t(month);
  date.Day = uint16_t(day);
  return true;
}

// ---- TIPTCTag ---------------------------------------------------------------------------------

void TIPTCTag::UPDATEDATA(int64_t size, TStream* stream) {
  // Checked against the bytes left before the buffer is resized, so a damaged size cannot cause a
  // huge allocation.
  if (size < 0 || size > stream->GETSIZE() - stream->GETPOSITION())
    throw EInvalidIPTCData(FormatMessage(SInvalidIPTCTagSizeField, size));
  Data.resize(size_t(size));
  if (size > 0 && stream->READ(Data, int32_t(size)) != int32_t(size)) throw EStreamReadError();
}

std::u16string TIPTCTag::READSTRING() const {
  if (Section->Owner->UTF8Encoded)
    return Utf8Decoder::Decode(Data.data(), Data.size(), Utf8Decoder::TMode::Tolerant);
  // Without the UTF-8 flag each byte becomes the character of the same number.
  return std::u16string(Data.begin(), Data.end());
}

TIPTCTagDataType TIPTCTag::GETDATATYPE() const { return FINDPROPERDATATYPE(this); }

std::u16string TIPTCTag::GETASSTRING() const {
  if (GETDATATYPE() == TIPTCTagDataType::idString) return READSTRING();
  // Binary values of these lengths are read as big-endian numbers, so 00 04 gives "4". Other
  // lengths are shown in hex: 01 02 0A gives "01020A".
  if (Data.size() == 1 || Data.size() == 2 || Data.size() == 4) {
    uint32_t value = 0;
    for (uint8_t b : Data) value = value << 8 | b;
    const std::string text = std::to_string(value);
    return std::u16string(text.begin(), text.end());
  }
  return BINTOHEXSTR(Data);
}

// ---- TIPTCSection -----------------------------------------------------------------------------

TIPTCTag* TIPTCSection::APPEND(TIPTCTagID id) { return INSERT(GETTAGCOUNT(), id); }

TIPTCTag* TIPTCSection::INSERT(int32_t index, TIPTCTagID id) {
  // An index outside the list is moved to the nearest end instead of failing. The section owns the
  // new tag, and DELETE frees it.
  index = std::clamp(index, 0, GETTAGCOUNT());
  auto* tag = new TIPTCTag(this, id);
  Tags.insert(Tags.begin() + index, tag);
  return tag;
}

void TIPTCSection::DELETE(int32_t index) {
  if (index < 0 || index >= GETTAGCOUNT()) return;
  TIPTCTag* tag = Tags[size_t(index)];
  // Taken out of the list before it is freed, so the list never holds a dead pointer.
  Tags.erase(Tags.begin() + index);
  Free(tag);
}

void TIPTCSection::CLEAR() {
  while (!Tags.empty()) DELETE(GETTAGCOUNT() - 1);
}

bool TIPTCSection::FIND(TIPTCTagID id, TIPTCTag*& tag) const {
  // With repeated tags the first one wins; GETREPEATABLEVALUE returns them all.
  auto it = std::find_if(Tags.begin(), Tags.end(), [id](TIPTCTag* t) { return t->ID == id; });
  tag = it == Tags.end() ? nullptr : *it;
  return tag != nullptr;
}

std::u16string TIPTCSection::GETSTRINGVALUE(TIPTCTagID id) const {
  TIPTCTag* tag;
  // A missing tag and an empty one give the same empty string.
  return FIND(id, tag) ? tag->GETASSTRING() : u"";
}

TDATECOMPONENTS TIPTCSection::GETDATEVALUE(TIPTCTagID id) const {
  const std::u16string s = GETSTRINGVALUE(id);
  int32_t year, month, day;
  TDATECOMPONENTS date;
  // Expects YYYYMMDD: "20240315" gives 2024, 3 and 15, and anything after the eighth character is
  // ignored. The date is encoded only once all three parts have been read. A partial date such as
  // "20240000" fails on month 0 and yields the empty components.
  if (TryDigits(s, 0, 4, year) && TryDigits(s, 4, 2, month) && TryDigits(s, 6, 2, day) &&
      TRYENCODEDATE(year, month, day, date))
    return date;
  return {};
}

TIPTCPriority TIPTCSection::GETPRIORITYVALUE(TIPTCTagID id) const {
  const std::u16string s = GETSTRINGVALUE(id);
  // Exactly one digit is accepted. 1 to 9 are cast directly, so the enum's values must equal the
  // digits, while 0 is mapped by name.
  if (s.size() != 1 || s[0] < u'0' || s[0] > u'9') return TIPTCPriority::ipNone;
  return s[0] == u'0' ? TIPTCPriority::ipReserved : TIPTCPriority(s[0] - u'0');
}

std::vector<std::u16string> TIPTCSection::GETREPEATABLEVALUE(TIPTCTagID id) const {
  std::vector<std::u16string> values;
  for (TIPTCTag* tag : Tags)
    if (tag->ID == id) values.push_back(tag->GETASSTRING());
  return values;
}

void TIPTCSection::GETREPEATABLEVALUE(TIPTCTagID id, TStringList* list, bool clearFirst) const {
  if (clearFirst) list->CLEAR();
  for (const std::u16string& s : GETREPEATABLEVALUE(id)) list->ADD(s);
}

void TIPTCSection::GETREPEATABLEPAIRS(TIPTCTagID keyId, TIPTCTagID valueId, TStringList* list,
                                      bool clearFirst) const {
  if (clearFirst) list->CLEAR();
  // Pairs are matched by position among the tags of each id. Keys A and B with the single value X
  // give "A=X" and "B="; a surplus value gets an empty key.
  const auto keys = GETREPEATABLEVALUE(keyId);
  const auto values = GETREPEATABLEVALUE(valueId);
  for (size_t i = 0; i < std::max(keys.size(), values.size()); ++i)
    list->ADD((i < keys.size() ? keys[i] : u"") + u"=" + (i < values.size() ? values[i] : u""));
}

// ---- TIPTCData --------------------------------------------------------------------------------

TIPTCData::TIPTCData() {
  // One section for each record number that ADDFROMSTREAM accepts; the two ranges must stay equal.
  for (TIPTCSectionID id = 1; id <= 9; ++id)
    Sections.push_back(std::make_unique<TIPTCSection>(this, id));
}

void TIPTCData::DISPOSE() {
  Sections.clear();
  TRefObject::DISPOSE();
}

void TIPTCData::CLEAR() {
  for (auto& section : Sections) section->CLEAR();
  // Reset with the tags, or text of the next file could be decoded with the previous file's
  // encoding.
  UTF8Encoded = false;
}

bool TIPTCData::GETEMPTY() const {
  return std::all_of(Sections.begin(), Sections.end(),
                     [](const auto& s) { return s->GETTAGCOUNT() == 0; });
}

void TIPTCData::LOADFROMJPEG(TStream* stream) {
  try {
    CLEAR();
    // The parser only refers to the stream, which stays the caller's.
    auto parser = JPEGHEADER(stream, JPEGMARKERS({JM_APP13}), TStreamOwnership::soReference);
    while (parser->MOVENEXT()) {
      TFoundJPEGSegment* segment = parser->GETCURRENT();
      if (!segment->ISADOBEAPP13()) continue;
      TAdobeApp13Enumerator blocks = segment->GETENUMERATOR();
      while (blocks.MOVENEXT()) {
        TAdobeBlock* block = blocks.GETCURRENT();
        if (!block->HASIPTCDATA()) continue;
        LOADFROMSTREAM(block->Data.get());
        // The first block with IPTC data ends the search; later ones are not merged in.
        return;
      }
    }
  } catch (const std::exception&) {
    // Drops the tags read before the error, so the caller sees either a complete block or an empty
    // object.
    CLEAR();
  }
}

void TIPTCData::LOADFROMSTREAM(TStream* stream) {
  CLEAR();
  ADDFROMSTREAM(stream);
}

void TIPTCData::ADDFROMSTREAM(TStream* stream) {
  // The shortest tag takes 5 bytes: marker, record, dataset and a 2-byte size. A shorter rest is
  // left unread. Existing tags are kept, since only LOADFROMSTREAM clears first.
  while (stream->GETSIZE() - stream->GETPOSITION() >= 5) {
    if (stream->READBYTE() != NEWIPTCTAGMARKER) {
      // Any other byte ends the data without an error and is put back for the caller.
      stream->SETPOSITION(stream->GETPOSITION() - 1);
      return;
    }
    const uint8_t record = stream->READBYTE();
    if (record == 0 || record > 9)
      throw EInvalidIPTCData(FormatMessage(SInvalidIPTCRecordNumber, record));
    const uint8_t dataset = stream->READBYTE();
    int64_t size = stream->READSMALLINTBE();
    if (size < 0) {
      // An extended size: the field says how many bytes hold the real size, written either as
      // -n or, as the IIM standard has it, with the high bit set over n.
      const int64_t n = size >= -4 ? -size : size & 0x7FFF;
      // The field FFFC is -4 and gives n = 4; the field 8004 is -32764, and its low 15 bits also
      // give 4. The real size then follows in 4 bytes.
      if (n != 1 && n != 2 && n != 4)
        throw EInvalidIPTCData(FormatMessage(SInvalidIPTCTagSizeField, -size));
      size = ReadSizeField(stream, int32_t(n));
    }
    // The tag joins its section before it is filled, so a failed read has to remove it again. Tags
    // read earlier stay in place.
    TIPTCTag* tag = Section(record).APPEND(dataset);
    try {
      tag->UPDATEDATA(size, stream);
    } catch (...) {
      Section(record).DELETE(Section(record).GETTAGCOUNT() - 1);
      throw;
    }
    // Dataset 90 of record 1 names the character set. A value other than the UTF-8 marker leaves
    // the flag as it is.
    if (record == 1 && dataset == 90 && tag->Data.size() == 3 &&
        std::memcmp(tag->Data.data(), UTF8Marker, 3) == 0)
      UTF8Encoded = true;
  }
}

std::u16string TIPTCData::GETAPPLICATIONSTRING(TIPTCTagID id) const {
  return Section(2).GETSTRINGVALUE(id);
}

std::vector<std::u16string> TIPTCData::GETAPPLICATIONSTRINGS(TIPTCTagID id) const {
  return Section(2).GETREPEATABLEVALUE(id);
}

std::u16string TIPTCData::GETENVELOPESTRING(TIPTCTagID id) const {
  return Section(1).GETSTRINGVALUE(id);
}

TDATECOMPONENTS TIPTCData::GETDATE(TIPTCTagID id) const { return Section(2).GETDATEVALUE(id); }

void TIPTCData::GETKEYWORDS(TStringList* list) const {
  Section(2).GETREPEATABLEVALUE(25, list, true);
}

void TIPTCData::GETBYLINEVALUES(TStringList* list) const {
  // By-lines are paired with the by-line titles, giving lines of the form "name=title".
  Section(2).GETREPEATABLEPAIRS(80, 85, list, true);
}

void TIPTCData::GETCONTENTLOCATIONVALUES(TStringList* list) const {
  Section(2).GETREPEATABLEPAIRS(26, 27, list, true);
}

TIPTCPriority TIPTCData::GETURGENCY() const { return Section(2).GETPRIORITYVALUE(10); }

TIPTCPriority TIPTCData::GETENVELOPEPRIORITY() const { return Section(1).GETPRIORITYVALUE(60); }

TIPTCActionAdvised TIPTCData::GETACTIONADVISED() const {
  const std::u16string s = GETAPPLICATIONSTRING(42);
  int32_t value;
  // Only the two-digit forms "01" to "04" count, so "1" gives iaNone. The number is cast directly,
  // which ties the enum's values to these codes.
  if (s.size() != 2 || !TryDigits(s, 0, 2, value) || value < 1 || value > 4)
    return TIPTCActionAdvised::iaNone;
  return TIPTCActionAdvised(value);
}

TIPTCImageOrientation TIPTCData::GETIMAGEORIENTATION() const {
  const std::u16string s = GETAPPLICATIONSTRING(131);
  // The match is exact, so lower-case letters or added spaces give ioNone.
  if (s == u"L") return TIPTCImageOrientation::ioLandscape;
  if (s == u"P") return TIPTCImageOrientation::ioPortrait;
  if (s == u"S") return TIPTCImageOrientation::ioSquare;
  return TIPTCImageOrientation::ioNone;
}

}  // namespace sp
