/*
 * Cuts colon-separated text into fields and turns single fields into numbers, with a default in
 * place of text that gives none. The splitter copies the fields into a list for access by index,
 * while the reader hands out views one after another, so the string behind it must outlive both
 * the reader and those views.
 */
#include "imaging/generators/IdentifierFields.h"

#include <cmath>

#include "base/text/mvByteString.h"
#include "base/text/wpTypes.h"

namespace sp {

std::vector<std::u16string> SPLITIDENTIFIERFIELDS(std::u16string_view s, size_t start) {
  std::u16string text(s.substr(std::min(start, s.size())));
  // The added colon closes the last field: "a: b" gives "a" and "b", and an empty text gives one
  // empty field.
  text += u':';
  std::vector<std::u16string> fields;
  size_t pos = 0;
  while (pos < text.size()) {
    while (pos < text.size() && text[pos] == u' ') ++pos;
    const size_t end = text.find(u':', pos);
    if (end == std::u16string::npos) break;
    fields.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  return fields;
}

namespace {
TByteString FieldBytes(std::u16string_view field) {
  return STRINGTOBYTESTRING(field, 1, static_cast<int32_t>(field.size()));
}
}  // namespace

int32_t IDENTIFIERINT(std::u16string_view field, int32_t defaultValue) {
  return FieldBytes(field).TOINTDEF(defaultValue, 0, INT32_MAX);
}

int64_t IDENTIFIERINT64(std::u16string_view field, int64_t defaultValue) {
  return FieldBytes(field).TOINT64DEF(defaultValue, 0, INT32_MAX);
}

float IDENTIFIERFLOATVALUE(std::u16string_view field, float defaultValue) {
  const double v = FieldBytes(field).TOFLOATDEF(defaultValue, 0, INT32_MAX);
  // A value beyond the single range or not a number would poison every size computed from it.
  if (!std::isfinite(v) || std::fabs(v) > 3.0e38) return defaultValue;
  // The bound of 3.0e38 lies below the largest single, about 3.4e38, so this narrowing cannot
  // overflow.
  return static_cast<float>(v);
}

int32_t IDENTIFIERFIELDINT(const std::vector<std::u16string>& fields, size_t index,
                           int32_t defaultValue) {
  return index < fields.size() ? IDENTIFIERINT(fields[index], defaultValue) : defaultValue;
}

float IDENTIFIERFIELDFLOAT(const std::vector<std::u16string>& fields, size_t index,
                           float defaultValue) {
  return index < fields.size() ? IDENTIFIERFLOATVALUE(fields[index], defaultValue) : defaultValue;
}

bool TIdentifierFieldReader::Next(std::u16string_view& field) {
  // Pos equal to the size still stands for one empty field: "a:" yields "a", then "", and only
  // then false.
  if (Pos > Text.size()) return false;
  size_t end = Text.find(u':', Pos);
  if (end == std::u16string_view::npos) end = Text.size();
  field = Text.substr(Pos, end - Pos);
  Pos = end + 1;
  return true;
}

bool TIdentifierFieldReader::Rest(std::u16string_view& field) {
  if (Pos > Text.size()) return false;
  field = Text.substr(Pos);
  // One past the size marks the text as used up, for Next as well.
  Pos = Text.size() + 1;
  return true;
}

std::u16string IDENTIFIERFLOAT(double x) { return FLOATTOSTR(x, 16); }

}  // namespace sp
