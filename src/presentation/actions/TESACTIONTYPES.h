// The click-action vocabulary: the action texts of the project text ("Action" key of a show
// object), their text codes, the action codes the main form carries out, and the parsers.
//
// Threads: pure functions, callable from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace sp {

// 0 no action; 1 exit; 2 previous slide; 3 next slide; 4 help; 5 pause or resume; 6 print; 7 go to
// the slide of the integer parameter; 8 web address; 9 e-mail; 10 run an application; 11 run an
// application and exit; 12 run a presentation; 13 stop; 14 run a presentation and return; 15 open
// a dialog; 16 close the dialog; 17 save the slide; 18 change the printer.
using TTesAction = uint8_t;

struct TTesActionInfo {
  TTesAction Action = 0;
  int32_t IntParam = 0;
  std::u16string TextParam;
  bool operator==(const TTesActionInfo&) const = default;
};

inline const TTesActionInfo DEFACTION{};

// Parses one action text into its text code (0 when unrecognised) and its argument, which is cut
// from the text as written (letter case kept).
void TextToAction(std::u16string_view text, int32_t& textCode, std::u16string& argument);
TTesActionInfo String2ActionInfo(std::u16string_view text);
TTesActionInfo ActionInfo(TTesAction action, int32_t intParam, std::u16string_view textParam);

}  // namespace sp
