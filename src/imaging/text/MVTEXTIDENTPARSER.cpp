/*
 * Converts between the parameters of a text image and the colon-separated strings that identify
 * it: a nine-field long form, a three-field short form and a form for one rectangle of the
 * picture. The readers share SplitFields, which cuts by position, so the field order of a writer
 * and its reader must change together. The line block comes last because it may hold colons.
 * MARKUPPERCASE and UNMARKUPPERCASE are a separate pair that puts marks around upper-case runs and
 * removes them.
 */
#include "imaging/text/MVTEXTIDENTPARSER.h"

#include <memory>
#include <vector>

#include "base/text/mvByteString.h"
#include "base/text/mvByteStringLists.h"
#include "base/text/mvCaseFolding.h"
#include "base/text/mvStringUtils.h"
#include "base/text/mvUTF8.h"
#include "base/text/wpTypes.h"

namespace sp {

const TTextParams DEFTEXTPARAMS{};

namespace {

constexpr std::u16string_view STYLENAMES[] = {u"Bold", u"Italic", u"Underline", u"StrikeOut"};

double ToFloat(std::u16string_view field, double defaultValue) {
  const TBYTEDYNARRAY utf8 = STRINGTOUTF8(field, 1, int32_t(field.size()));
  const TByteString bytes(std::make_shared<const TBYTEDYNARRAY>(utf8));
  return bytes.TOFLOATDEF(defaultValue, 0, bytes.GETLEN());
}

// The fields of an identifier after its prefix: all but the last run to the next ":", the last
// to the end, so the line block may hold ":". Fewer fields when the text ends early.
std::vector<std::u16string_view> SplitFields(std::u16string_view identifier, size_t prefixLength,
                                             size_t count) {
  std::vector<std::u16string_view> fields;
  // The prefix is skipped by its length and not compared. The clamp keeps substr from throwing
  // when the identifier is shorter than the prefix.
  size_t pos = std::min(prefixLength, identifier.size());
  // The loop stops one field short so that the rest stays whole: with count 3, "Arial:Bold:a:b"
  // gives "Arial", "Bold" and "a:b".
  while (fields.size() + 1 < count) {
    const size_t colon = identifier.find(u':', pos);
    if (colon == std::u16string_view::npos) {
      // The appended ":" ends the last field that was begun.
      fields.push_back(identifier.substr(pos));
      return fields;
    }
    fields.push_back(identifier.substr(pos, colon - pos));
    pos = colon + 1;
  }
  fields.push_back(identifier.substr(pos));
  return fields;
}

// Upper case means here that case folding changes the code unit, so digits and punctuation stay
// unmarked.
bool IsUpperMarked(char16_t c) { return FoldCodePoint(c) != c; }

}  // namespace

// Bit n stands for STYLENAMES[n]: style 5 has bits 0 and 2 set and gives "Bold,Underline", while 0
// gives an empty string.
std::u16string TOSTYLE(TFontStyleSet style) {
  std::u16string s;
  for (int bit = 0; bit < 4; ++bit) {
    if (!(style & (1 << bit))) continue;
    if (!s.empty()) s += u',';
    s += STYLENAMES[bit];
  }
  return s;
}

// Names must match STYLENAMES exactly, case included. An unknown name sets no bit, and neither
// order nor repetition matters.
TFontStyleSet STRINGTOFONTSTYLE(std::u16string_view text) {
  const TCommaList list = STRINGTOCOMMALIST(text, ',');
  TFontStyleSet style = 0;
  for (int32_t i = 0; i < list.GETCOUNT(); ++i) {
    const std::u16string item = list.GETITEM(i);
    for (int bit = 0; bit < 4; ++bit)
      if (item == STYLENAMES[bit]) style |= TFontStyleSet(1 << bit);
  }
  return style;
}

std::u16string STRINGS2STR(TStringList* lines) {
  std::u16string s = u"\"";
  const int32_t n = lines ? lines->GETCOUNT() : 0;
  for (int32_t i = 0; i < n; ++i) {
    if (i > 0) s += u"\r\n";
    s += lines->GETSTRING(i);
  }
  return s + u"\"";
}

// Reverses STRINGS2STR. One quote comes off each end, so quotes inside the text survive. The piece
// after the last break is added too, which means that an empty quoted text adds one empty line.
void STR2STRINGS(std::u16string_view text, TStringList* lines) {
  if (text.size() >= 2) {
    if (text.front() == u'"') text.remove_prefix(1);
    if (!text.empty() && text.back() == u'"') text.remove_suffix(1);
  }
  size_t start = 0;
  // The index runs one past the last character so that the end of the text closes the final line.
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != u'\r' && text[i] != u'\n') continue;
    lines->ADD(text.substr(start, i - start));
    // Steps over the LF of a CRLF pair, which would otherwise add an empty line of its own.
    if (i < text.size() && text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    start = i + 1;
  }
}

std::u16string TXTPARAMSTOSTRING(TStringList* lines, const TTextParams& p) {
  std::u16string s(TEXTIDENTPREFIX);
  s += p.FontName + u":";
  s += FLOATTOSTR(p.Scale, 6) + u":";
  s += FLOATTOSTR(p.OffsetX, 6) + u":";
  s += FLOATTOSTR(p.OffsetY, 6) + u":";
  s += TOSTYLE(p.Style) + u":";
  s += INTTOSTR(p.Alignment) + u":";
  s += FLOATTOSTR(p.Factor, 6) + u":";
  s += FLOATTOSTR(p.LineSpacing, 2) + u":";
  s += STRINGS2STR(lines);
  return s;
}

// Fields missing at the end leave p and lines as they were; a number field that is present passes
// its DEFTEXTPARAMS value as the fallback for parsing.
void STRINGTOTEXTPARAMS(std::u16string_view identifier, TStringList* lines, TTextParams& p) {
  const std::vector<std::u16string_view> f = SplitFields(identifier, TEXTIDENTPREFIX.size(), 9);
  const auto has = [&](size_t i) { return f.size() > i; };
  if (has(0)) p.FontName = f[0];
  if (has(1)) p.Scale = ToFloat(f[1], DEFTEXTPARAMS.Scale);
  if (has(2)) p.OffsetX = float(ToFloat(f[2], DEFTEXTPARAMS.OffsetX));
  if (has(3)) p.OffsetY = float(ToFloat(f[3], DEFTEXTPARAMS.OffsetY));
  if (has(4)) p.Style = STRINGTOFONTSTYLE(f[4]);
  if (has(5)) p.Alignment = uint8_t(STRTOINTDEF(f[5], DEFTEXTPARAMS.Alignment));
  if (has(6)) p.Factor = ToFloat(f[6], DEFTEXTPARAMS.Factor);
  if (has(7)) p.LineSpacing = STRTOINTDEF(f[7], DEFTEXTPARAMS.LineSpacing);
  if (has(8) && lines) STR2STRINGS(f[8], lines);
}

// Keeps fields 0, 4 and 8 (font name, style, lines), so texts that differ just in scale, offsets,
// alignment, factor or spacing share one short identifier. A missing field becomes empty but its
// colon is still written, which keeps the three positions SHORTIDENTTOTEXTPARAMS reads.
std::u16string LONGIDENTTOSHORTIDENT(std::u16string_view identifier) {
  const std::vector<std::u16string_view> f = SplitFields(identifier, TEXTIDENTPREFIX.size(), 9);
  const auto field = [&](size_t i) { return f.size() > i ? f[i] : std::u16string_view(); };
  std::u16string s(SHORTIDENTPREFIX);
  s += field(0);
  s += u':';
  s += field(4);
  s += u':';
  s += field(8);
  return s;
}

void SHORTIDENTTOTEXTPARAMS(std::u16string_view identifier, TStringList* lines, TFontParams& font) {
  const std::vector<std::u16string_view> f = SplitFields(identifier, SHORTIDENTPREFIX.size(), 3);
  if (f.size() > 0) font.Name = f[0];
  if (f.size() > 1) font.Style = STRINGTOFONTSTYLE(f[1]);
  if (f.size() > 2 && lines) STR2STRINGS(f[2], lines);
}

std::u16string TEXTPARTTOSTRING(const TRect& part, std::u16string_view identifier) {
  std::u16string s(TEXTPARTPREFIX);
  for (int32_t v : {part.Left, part.Top, part.Right, part.Bottom}) s += INTTOSTR(v) + u":";
  return s.append(identifier);
}

// The fifth field runs to the end, so the colons inside the long identifier survive. A wrong
// prefix or too few fields leave part and identifier untouched, but an empty rectangle returns
// false after both have been overwritten.
bool STRINGTOTEXTPART(std::u16string_view name, TRect& part, std::u16string& identifier) {
  if (!name.starts_with(TEXTPARTPREFIX)) return false;
  const std::vector<std::u16string_view> f = SplitFields(name, TEXTPARTPREFIX.size(), 5);
  if (f.size() < 5) return false;
  int32_t* sides[] = {&part.Left, &part.Top, &part.Right, &part.Bottom};
  for (size_t i = 0; i < 4; ++i) *sides[i] = STRTOINTDEF(f[i], 0);
  identifier = f[4];
  return !part.IsEmpty();
}

// The caller owns the new list; a null argument gives an empty one. "AbC" becomes "<A>b<C>", and a
// bracket in the text is doubled: "A<b" becomes "<A><<b".
TStringList* MARKUPPERCASE(TStringList* lines) {
  auto* marked = new TStringList;
  const int32_t n = lines ? lines->GETCOUNT() : 0;
  for (int32_t i = 0; i < n; ++i) {
    const std::u16string line = lines->GETSTRING(i);
    std::u16string out;
    bool open = false;
    for (char16_t c : line) {
      if (c == u'<' || c == u'>') {
        // The run is closed before the doubled bracket, so a run never contains a bracket and
        // UNMARKUPPERCASE can take the next ">" as its end.
        if (open) out += u'>';
        open = false;
        out += c;
        out += c;
        continue;
      }
      const bool upper = IsUpperMarked(c);
      if (upper && !open) out += u'<';
      if (!upper && open) out += u'>';
      open = upper;
      out += c;
    }
    if (open) out += u'>';
    marked->ADD(out);
  }
  return marked;
}

// Reverses the marking of one text: in "<A>>>b" the first ">" ends the run and the next two are
// one literal, which gives "A>b". A "<" at the very end and a single ">" outside a run are copied
// as they are.
std::u16string UNMARKUPPERCASE(std::u16string_view text) {
  std::u16string out;
  size_t i = 0;
  while (i < text.size()) {
    const char16_t c = text[i];
    if (c == u'<' && i + 1 < text.size()) {
      if (text[i + 1] == u'<') {
        out += u'<';
        i += 2;
        continue;
      }
      // A marked run: copied up to its ">", which is dropped.
      size_t end = text.find(u'>', i + 1);
      // A run without its ">" reaches to the end of the text; i then lies past the size and the
      // loop ends.
      if (end == std::u16string_view::npos) end = text.size();
      out += text.substr(i + 1, end - i - 1);
      i = end + 1;
      continue;
    }
    if (c == u'>' && i + 1 < text.size() && text[i + 1] == u'>') {
      out += u'>';
      i += 2;
      continue;
    }
    out += c;
    ++i;
  }
  return out;
}

}  // namespace sp
