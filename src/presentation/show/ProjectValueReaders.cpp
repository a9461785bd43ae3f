/*
 * Turns single items of the project text into typed values. The size, rectangle and point readers
 * share one scheme: split at commas, insist on the exact element count, then convert each element
 * with the matching part of the default as its fallback. STRING2TEXTANDSIZE cuts a picture name
 * into two numbers and a text, using SkipBlanks and FieldNumber for each number.
 */
#include "presentation/show/ProjectValueReaders.h"

#include "base/text/wpTypes.h"

namespace sp {

TSize READSIZE(const TIniItem* item, TSize defaultValue) {
  const TCommaList list = GETCOMMALIST(item, ',');
  // With a default of 100 x 50, "640,x" gives 640 x 50, while "640" alone gives the whole default.
  if (list.GETCOUNT() != 2) return defaultValue;
  return {list.TOINT(0, defaultValue.cx), list.TOINT(1, defaultValue.cy)};
}

TFColorA READRGBA(const TIniItem* item, TFColorA defaultValue) {
  if (!item) return defaultValue;
  return BYTESTRTOFCOLORA(GETDATA(item), defaultValue);
}

TDoubleRect READFLOATRECT(const TIniItem* item, const TDoubleRect& defaultValue) {
  const TCommaList list = GETCOMMALIST(item, ',');
  if (list.GETCOUNT() != 4) return defaultValue;
  return {list.TOFLOAT(0, defaultValue.Left), list.TOFLOAT(1, defaultValue.Top),
          list.TOFLOAT(2, defaultValue.Right), list.TOFLOAT(3, defaultValue.Bottom)};
}

TDouble3DPoint READ3DPOINT(const TIniItem* item, const TDouble3DPoint& defaultValue) {
  const TCommaList list = GETCOMMALIST(item, ',');
  if (list.GETCOUNT() != 3) return defaultValue;
  return {list.TOFLOAT(0, defaultValue.X), list.TOFLOAT(1, defaultValue.Y),
          list.TOFLOAT(2, defaultValue.Z)};
}

TFontStyleSet READFONTSTYLE(const TIniItem* item) {
  const TCommaList list = GETCOMMALIST(item, ',');
  TFontStyleSet styles = 0;
  // Styles are joined bit by bit, so the order of the words and repeated words make no difference.
  for (int32_t i = 0; i < list.GETCOUNT(); ++i) {
    const std::u16string word = list.GETITEM(i);
    if (word == u"Bold")
      styles |= fsBold;
    else if (word == u"Italic")
      styles |= fsItalic;
    else if (word == u"Underline")
      styles |= fsUnderline;
    else if (word == u"StrikeOut")
      styles |= fsStrikeOut;
  }
  return styles;
}

bool STR2BOOL_(std::u16string_view text) { return text == u"1"; }

std::u16string FLOAT2STR_(double value) { return FLOATTOSTR(value, 6); }

namespace {

// A decimal integer after blanks, 0 when the field is anything else.
int32_t FieldNumber(std::u16string_view field) {
  // Ten characters at most, sign included, keep n far inside 64 bits, so the loop cannot overflow
  // before the range test at the end.
  if (field.empty() || field.size() > 10) return 0;
  size_t i = 0;
  const bool negative = field[0] == u'-';
  if (field[0] == u'-' || field[0] == u'+') i = 1;
  if (i == field.size()) return 0;
  int64_t n = 0;
  for (; i < field.size(); ++i) {
    // A blank after the digits also makes the field 0, since callers skip only the leading ones.
    if (field[i] < u'0' || field[i] > u'9') return 0;
    n = n * 10 + (field[i] - u'0');
  }
  n = negative ? -n : n;
  // 3000000000 passes the length test but not this one, and gives 0.
  return n < INT32_MIN || n > INT32_MAX ? 0 : static_cast<int32_t>(n);
}

size_t SkipBlanks(std::u16string_view s, size_t at) {
  while (at < s.size() && (s[at] == u' ' || s[at] == u'\t')) ++at;
  return at;
}

}  // namespace

std::u16string STRING2TEXTANDSIZE(std::u16string_view name, TSize& size) {
  constexpr size_t kPrefixLength = 13;  // "TextWithSize:", not looked at
  // The min keeps substr from throwing when the name is shorter than the prefix.
  const std::u16string_view text = name.substr(std::min(kPrefixLength, name.size()));
  // Every field ends at a ':', the last one at the ':' appended here.
  const std::u16string fields = std::u16string(text) + u':';
  size_t at = 0;
  // For "TextWithSize:120:40: a:b" the fields are "120:40: a:b:". The first pass stores 120 and
  // moves to 4, the second stores 40 and moves to 7, and the blank skip then leaves "a:b".
  for (int32_t* component : {&size.cx, &size.cy}) {
    at = SkipBlanks(fields, at);
    const size_t colon = fields.find(u':', at);
    // With "120" alone the width is already stored here and the height keeps the caller's value.
    if (colon == std::u16string::npos) return {};
    *component = FieldNumber(std::u16string_view(fields).substr(at, colon - at));
    at = colon + 1;
  }
  if (at >= fields.size()) return {};
  // The text runs to the end of the name, ':' included.
  at = SkipBlanks(fields, at);
  return std::u16string(text.substr(std::min(at, text.size())));
}

}  // namespace sp
