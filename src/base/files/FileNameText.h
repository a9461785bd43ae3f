// File names as the system keeps them, as bytes, and as the program keeps them, as UTF-16 text.
// A Linux file name is any string of bytes; it is UTF-8 when it is valid UTF-8. The bytes that
// are not travel through the text as the lone surrogates U+DC80 to U+DCFF, one a byte, so that
// every name comes back to the file it named; a person sees them as replacement characters.
//
// Threads: pure functions; any thread.
#pragma once

#include <string>
#include <string_view>

namespace sp {

// The name's bytes as text: UTF-8 sequences decoded, every other byte escaped.
std::u16string FILENAMETOTEXT(std::string_view bytes);
// The bytes of a name held as text: the escapes back to their bytes, the rest as UTF-8.
std::string TEXTTOFILENAME(std::u16string_view text);
// The text to show a person: every escaped byte and every other lone surrogate as U+FFFD.
std::u16string FILENAMEFORDISPLAY(std::u16string_view text);

}  // namespace sp
