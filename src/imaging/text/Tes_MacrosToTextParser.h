// Text macros: names between "<%" and "%>" in a text object's text, replaced by the values a
// callback gives for them (slide numbers, facts about the slide's main picture).
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/core/Hooks.h"
#include "base/core/SysObj2.h"

namespace sp {

// The show's own path rules (backslash-separated project paths), filled by the presentation
// layer's initialisation (hooks, base/core/Hooks.h). EXTRACTFN4PRESENTATION: the file-name part; EXTRACTFILEPATH4PRESENTATION: the folder
// part, with or without its last backslash.
using TExtractFNFunc = std::u16string (*)(std::u16string_view path);
using TExtractFilePathFunc = std::u16string (*)(std::u16string_view path, bool withDelimiter);
extern THook<TExtractFNFunc> EXTRACTFN4PRESENTATION;
extern THook<TExtractFilePathFunc> EXTRACTFILEPATH4PRESENTATION;

class TMTParser : public TRefObject {
 public:
  // (parser, macro as written in the tables with its delimiters, value to fill).
  using TValueCallback =
      std::function<void(TMTParser* parser, const std::u16string& macro, std::u16string& value)>;

  explicit TMTParser(TValueCallback callback = {}) : OnValue(std::move(callback)) {}

  // The text with every known macro replaced; " " when that leaves nothing.
  std::u16string PARSE(const std::u16string& text);

  void CONVERTCOMMON(std::u16string& text, const std::u16string& macro);
  void CONVERTMACROIMAGENAME(std::u16string& text);
  void CONVERTMACROFULLIMAGENAME(std::u16string& text);
  void CONVERTMACROIMAGENAMEEXT(std::u16string& text);
  void CONVERTMACROIMAGEFOLDERPATH(std::u16string& text);
  void CONVERTMACROIMAGEFOLDER(std::u16string& text);
  void CONVERTMACRODATE(std::u16string& text);
  void CONVERTMACROTIME(std::u16string& text);

  TValueCallback OnValue;

 private:
  // Replaces every occurrence of macro, asking the callback for source and transforming its
  // answer; the search goes on after each inserted value.
  void Replace(std::u16string& text, const std::u16string& macro, const std::u16string& source,
               const std::function<std::u16string(const std::u16string&)>& transform);
  std::u16string Ask(const std::u16string& macro);
};

// The macros answered by the callback directly, in the order in which they are replaced.
extern const std::u16string MTDIRECTMACROS[22];

}  // namespace sp
