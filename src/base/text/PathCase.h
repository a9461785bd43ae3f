// TEMPORARY stand-in until the text units land on main; to be replaced by them.
#pragma once

#include <string>

#include "base/files/FileNameText.h"

namespace sp::PathCase {

inline std::u16string UPPER(std::u16string s) {
  for (auto& c : s)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  return s;
}

inline std::u16string FOLD(std::u16string s) {
  for (auto& c : s)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  return s;
}

// File names to and from the system's bytes, without losing a byte that is not UTF-8.
inline std::string TOUTF8(const std::u16string& s) { return TEXTTOFILENAME(s); }

inline std::u16string FROMUTF8(const std::string& s) { return FILENAMETOTEXT(s); }

}  // namespace sp::PathCase
