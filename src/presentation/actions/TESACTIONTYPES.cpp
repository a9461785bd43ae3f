#include "presentation/actions/TESACTIONTYPES.h"

#include "base/text/mvStringUtils.h"
#include "base/text/wpStringUtils.h"

namespace sp {

namespace {

struct TWord {
  std::u16string_view Text;
  int32_t Code;
};

// In the order they are tried.
constexpr TWord kPlainWords[] = {
    {u"exit", 1},           {u"nextslide", 2},  {u"prevslide", 3},      {u"help", 4},
    {u"gotofirstslide", 5}, {u"pause", 7},      {u"print", 11},         {u"stop", 14},
    {u"closedialog", 17},   {u"saveslide", 18}, {u"changeprinter", 19},
};

constexpr std::u16string_view kGotoSlide = u"gotoslide(";

// After "gotoslide(" come the prefixes whose argument is quoted.
constexpr TWord kQuotedPrefixes[] = {
    {u"openwebsite(", 8},    {u"writeemail(", 9},       {u"runapp(", 10},
    {u"runappandexit(", 12}, {u"runpresentation(", 13}, {u"runpresentationandreturn(", 15},
    {u"opendialog(", 16},
};

// The text code's action code; the table is indexed by text code 0..19.
constexpr TTesAction kActionOfTextCode[] = {0,  1, 3,  2,  4,  7,  7,  5,  8,  9,
                                            10, 6, 11, 12, 13, 14, 15, 16, 17, 18};

// text[start .. size - dropLast), or empty when the text is too short for it.
std::u16string Middle(std::u16string_view text, size_t start, size_t dropLast) {
  if (text.size() < start + dropLast) return {};
  return std::u16string(text.substr(start, text.size() - start - dropLast));
}

}  // namespace

void TextToAction(std::u16string_view text, int32_t& textCode, std::u16string& argument) {
  textCode = 0;
  argument.clear();
  const std::u16string lower = WIDELOWERCASE(text);
  for (const TWord& word : kPlainWords) {
    if (lower == word.Text) {
      textCode = word.Code;
      return;
    }
  }
  if (lower.starts_with(kGotoSlide)) {
    textCode = 6;
    argument = Middle(text, kGotoSlide.size(), 1);
    return;
  }
  for (const TWord& prefix : kQuotedPrefixes) {
    if (lower.starts_with(prefix.Text)) {
      textCode = prefix.Code;
      // The opening quotation mark, and the closing one with the parenthesis, are skipped
      // whatever they are.
      argument = Middle(text, prefix.Text.size() + 1, 2);
      return;
    }
  }
}

TTesActionInfo String2ActionInfo(std::u16string_view text) {
  int32_t code = 0;
  std::u16string argument;
  TextToAction(text, code, argument);
  if (code <= 0 || code >= int32_t(std::size(kActionOfTextCode))) return DEFACTION;
  TTesActionInfo info = ActionInfo(kActionOfTextCode[code], 0, u"");
  switch (code) {
    case 6:
      info.IntParam = STRTOINTDEF(argument, -1);
      info.TextParam = argument;
      break;
    case 8:
    case 9:
    case 10:
    case 12:
    case 13:
    case 15:
    case 16:
      info.TextParam = argument;
      break;
    default:
      break;
  }
  return info;
}

TTesActionInfo ActionInfo(TTesAction action, int32_t intParam, std::u16string_view textParam) {
  return {action, intParam, std::u16string(textParam)};
}

}  // namespace sp
