// Views over byte strings: line iteration, delimited lists that record their separator
// positions, lists of byte strings, and the parser of named-parameter lists ("name: value; ...").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/text/mvByteString.h"

namespace sp {

// The first line at start: false when start is at or past the end; otherwise len counts the
// bytes before the first CR or LF, or to the end.
bool FIRSTLINE(const TByteString& text, int32_t start, int32_t& len);
// Moves past the current line (start, len) and its break (CR, LF, CR LF or LF CR) and measures
// the next line; false, with start at the end and len 0, when no further line starts.
bool NEXTLINE(const TByteString& text, int32_t& start, int32_t& len);

// A delimited list: the text and the positions of its separators. Up to five positions below 63
// are packed into Count (bit 31 set, position + 1 in 6-bit groups from the lowest); beyond that,
// Count is the number of positions held in Divs.
struct TCommaList {
  TByteString Text;
  int32_t Count = 0;
  std::vector<int32_t> Divs;

  // Fields: separators + 1, or 0 for empty text.
  int32_t GETCOUNT() const;
  // Position of separator i, or -1.
  int32_t GETDIV(int32_t i) const;
  // Field i, between separator i - 1 (or the start) and separator i (or the end); true only when
  // it is not empty. Out of range: start is the text length (0 for a negative i), len 0.
  bool GETITEMPOS(int32_t i, int32_t& start, int32_t& len) const;
  std::u16string GETITEM(int32_t i) const;
  TByteString GETBYTESTRING(int32_t i) const;
  int32_t TOINT(int32_t i, int32_t defaultValue) const;
  double TOFLOAT(int32_t i, double defaultValue) const;

  int32_t SeparatorCount() const;
  void AddSeparator(int32_t pos);
};

TCommaList COMMALIST(const TByteString& text, uint8_t sep);
TCommaList STRINGTOCOMMALIST(std::u16string_view s, uint8_t sep);

struct TByteStringList {
  std::vector<TByteString> Items;
  int32_t Count = 0;

  int32_t GETCOUNT() const { return Items.empty() ? 0 : Count; }
  // Index of a new empty item.
  int32_t ALLOCITEM();
  int32_t ADD(const TByteString& bs);
  const TByteString& operator[](int32_t i) const { return Items[i]; }
};

// Named fields of a parameter list, registered in the order they must appear.
struct TPListParser {
  TByteStringList Names;
  // Slot of each field; empty while every field's slot is its position.
  std::vector<int32_t> Index;

  // Slots must increase strictly from field to field.
  void ADDFIELD(std::u16string_view name, int32_t index);
  // Reads "name eq value sep ..." into values (one slot per field): answers the pairs read, or
  // -(p + 1) where p starts a name without eq or one that matches no remaining field.
  int32_t PARSE(TByteStringList& values, const TByteString& text, uint8_t eq, uint8_t sep) const;

private:
  int32_t SlotOf(int32_t field) const;
};

}  // namespace sp
