/*
 * Steps through the lines of a byte string, splits it into delimited fields and reads "name:
 * value" lists into slots. COMMALIST scans a text once and notes where its separators stand; the
 * getters later cut fields out of Text from those positions, so the two must stay paired. ADDFIELD
 * must register the names before PARSE, which moves forward through text and names together.
 * Fields and values handed out as byte strings share the source's array.
 */
#include "base/text/mvByteStringLists.h"

#include "base/core/SysObj2.h"

namespace sp {
namespace {

constexpr uint8_t CR = 0x0D;
constexpr uint8_t LF = 0x0A;
constexpr int32_t kPackedFlag = INT32_MIN;
constexpr int kPackedSlots = 5;
constexpr int32_t kPackedLimit = 63;
constexpr size_t kFirstDivs = 8;
constexpr size_t kFirstItems = 16;

bool IsBreak(uint8_t b) { return b == CR || b == LF; }
bool IsBlank(uint8_t b) { return b <= 0x20; }

// The mask drops the flag and the sign bits that shifting a negative Count brings in. A group
// holds position + 1, so 0 marks an unused one: separators at 3 and 7 give groups 4 and 8, Count
// 80000204 hex.
int32_t PackedGroup(int32_t count, int k) { return (count >> (6 * k)) & 0x3F; }

}  // namespace

bool FIRSTLINE(const TByteString& text, int32_t start, int32_t& len) {
  if (start < 0 || start >= text.GETLEN()) return false;
  int32_t end = start;
  while (end < text.GETLEN() && !IsBreak(text.GETCHAR(end))) ++end;
  len = end - start;
  return true;
}

bool NEXTLINE(const TByteString& text, int32_t& start, int32_t& len) {
  int32_t p = start + len;
  if (p < 0 || p >= text.GETLEN()) {
    start = text.GETLEN();
    len = 0;
    return false;
  }
  const uint8_t first = text.GETCHAR(p);
  if (!SP_ASSERT(IsBreak(first), "")) {
    start = p;
    FIRSTLINE(text, start, len);
    return false;
  }
  ++p;
  // CR LF and LF CR are one break; CR CR and LF LF are two.
  if (p < text.GETLEN() && IsBreak(text.GETCHAR(p)) && text.GETCHAR(p) != first) ++p;
  start = p;
  len = 0;
  // FIRSTLINE refuses a start at the end, so a break that closes the text opens no empty line
  // after it.
  if (FIRSTLINE(text, start, len)) return true;
  start = text.GETLEN();
  return false;
}

int32_t TCommaList::SeparatorCount() const {
  if (Count >= 0) return Count;
  int n = 0;
  while (n < kPackedSlots && PackedGroup(Count, n) != 0) ++n;
  return n;
}

void TCommaList::AddSeparator(int32_t pos) {
  const int32_t n = SeparatorCount();
  // A Count above 0 is already the counted form and stays so. The limit is 63 because pos + 1 must
  // fit in 6 bits.
  if (Count <= 0 && n < kPackedSlots && pos < kPackedLimit) {
    Count = kPackedFlag | Count | ((pos + 1) << (6 * n));
    return;
  }
  // Reached by a sixth position or by one of 63 or more: separators at 3 and 70 turn Count
  // 80000004 hex into Divs 3, 70 and Count 2.
  if (Count < 0) {
    // Switch to the counted form, keeping the packed positions.
    std::vector<int32_t> packed;
    for (int k = 0; k < n; ++k) packed.push_back(PackedGroup(Count, k) - 1);
    Divs.assign(kFirstDivs, 0);
    std::copy(packed.begin(), packed.end(), Divs.begin());
    Count = n;
  }
  if (Divs.size() < kFirstDivs) Divs.resize(kFirstDivs);
  if (static_cast<size_t>(Count) == Divs.size()) Divs.resize(Divs.size() * 2);
  Divs[Count++] = pos;
}

int32_t TCommaList::GETCOUNT() const { return Text.ISEMPTY() ? 0 : SeparatorCount() + 1; }

int32_t TCommaList::GETDIV(int32_t i) const {
  if (i < 0 || i >= SeparatorCount()) return -1;
  return Count < 0 ? PackedGroup(Count, i) - 1 : Divs[i];
}

bool TCommaList::GETITEMPOS(int32_t i, int32_t& start, int32_t& len) const {
  len = 0;
  if (i < 0 || i >= GETCOUNT()) {
    start = i < 0 ? 0 : Text.GETLEN();
    return false;
  }
  // In "ab,,c" the separators are 2 and 3: field 1 gets start 3, end 3 and false, field 2 gets
  // start 4 and len 1.
  start = i == 0 ? 0 : GETDIV(i - 1) + 1;
  const int32_t end = i < SeparatorCount() ? GETDIV(i) : Text.GETLEN();
  len = end - start;
  return len > 0;
}

std::u16string TCommaList::GETITEM(int32_t i) const {
  int32_t start, len;
  return GETITEMPOS(i, start, len) ? Text.TOSTRING(start, len) : std::u16string();
}

TByteString TCommaList::GETBYTESTRING(int32_t i) const {
  int32_t start, len;
  return GETITEMPOS(i, start, len) ? Text.SHARE(start, len) : EMPTYSTR;
}

int32_t TCommaList::TOINT(int32_t i, int32_t defaultValue) const {
  int32_t start, len;
  return GETITEMPOS(i, start, len) ? Text.TOINTDEF(defaultValue, start, len) : defaultValue;
}

double TCommaList::TOFLOAT(int32_t i, double defaultValue) const {
  int32_t start, len;
  return GETITEMPOS(i, start, len) ? Text.TOFLOATDEF(defaultValue, start, len) : defaultValue;
}

TCommaList COMMALIST(const TByteString& text, uint8_t sep) {
  TCommaList list;
  list.Text = text;
  // An ASCII sep cannot match inside a multi-byte character, whose UTF-8 bytes are all 80 hex or
  // above.
  for (int32_t i = 0; i < text.GETLEN(); ++i)
    if (text.GETCHAR(i) == sep) list.AddSeparator(i);
  return list;
}

TCommaList STRINGTOCOMMALIST(std::u16string_view s, uint8_t sep) {
  return COMMALIST(STRINGTOBYTESTRING(s, 1, static_cast<int32_t>(s.size())), sep);
}

int32_t TByteStringList::ALLOCITEM() {
  if (Items.empty()) Count = 0;
  if (static_cast<size_t>(Count) == Items.size())
    Items.resize(Items.empty() ? kFirstItems : Items.size() * 2);
  Items[Count] = EMPTYSTR;
  return Count++;
}

int32_t TByteStringList::ADD(const TByteString& bs) {
  const int32_t i = ALLOCITEM();
  Items[i] = bs;
  return i;
}

int32_t TPListParser::SlotOf(int32_t field) const { return Index.empty() ? field : Index[field]; }

void TPListParser::ADDFIELD(std::u16string_view name, int32_t index) {
  const int32_t field = Names.GETCOUNT();
  // Rising slots let PARSE size values by the last field's slot alone; a name that breaks the
  // order is not registered.
  if (!SP_ASSERT(field == 0 || index > SlotOf(field - 1), "")) return;
  if (index != field && Index.empty())
    for (int32_t k = 0; k < field; ++k) Index.push_back(k);
  if (!Index.empty()) Index.push_back(index);
  Names.ADD(STRINGTOBYTESTRING(name, 1, static_cast<int32_t>(name.size())));
}

int32_t TPListParser::PARSE(TByteStringList& values, const TByteString& text, uint8_t eq,
                            uint8_t sep) const {
  const int32_t fields = Names.GETCOUNT();
  const int32_t slots = fields == 0 ? 0 : SlotOf(fields - 1) + 1;
  values = TByteStringList();
  for (int32_t k = 0; k < slots; ++k) values.ALLOCITEM();
  const int32_t size = text.GETLEN();
  int32_t field = 0, pairs = 0, pos = 0;
  while (pos < size) {
    while (pos < size && IsBlank(text.GETCHAR(pos))) ++pos;
    if (pos == size) break;  // blanks after the last separator
    // The search for eq does not stop at sep: in "a; b: 1", with ':' and ';', the name read is "a;
    // b".
    const int32_t nameStart = pos;
    while (pos < size && text.GETCHAR(pos) != eq) ++pos;
    if (pos == size) return -(nameStart + 1);
    int32_t nameEnd = pos;
    while (nameEnd > nameStart && IsBlank(text.GETCHAR(nameEnd - 1))) --nameEnd;
    // Names may be left out but not swapped, since field does not go back. It stays on the match,
    // so the same name may follow again, and a later non-empty value replaces the earlier one.
    while (field < fields &&
           Names[field].COMPAREFOLDCASE(text, nameStart, nameEnd - nameStart) != 0)
      ++field;
    // The + 1 keeps a failure at position 0 apart from 0 pairs. With just "name" registered,
    // "name: a; x: 1" answers -10, as x stands at 9.
    if (field == fields) return -(nameStart + 1);
    ++pos;
    while (pos < size && IsBlank(text.GETCHAR(pos))) ++pos;
    const int32_t valueStart = pos;
    while (pos < size && text.GETCHAR(pos) != sep) ++pos;
    int32_t valueEnd = pos;
    while (valueEnd > valueStart && IsBlank(text.GETCHAR(valueEnd - 1))) --valueEnd;
    if (pos < size) ++pos;
    // An empty value still counts as a pair but leaves the slot as it was.
    if (valueEnd > valueStart)
      values.Items[SlotOf(field)] = text.SHARE(valueStart, valueEnd - valueStart);
    ++pairs;
  }
  return pairs;
}

}  // namespace sp
