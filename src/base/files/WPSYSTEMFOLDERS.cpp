/*
 * Replaces two known %NAME% tokens in a path by the user's preferences folder. REPLACEENVVARIABLES
 * finds a token, WIDESTRINGTOANSIBYTESUPPERCASE turns it into upper-case bytes, and TokenFolder
 * compares these through CMPSB and asks for the folder. Matching therefore ignores the case of a
 * to z, and meeting a known token creates the folder when it is missing.
 */
#include "base/files/WPSYSTEMFOLDERS.h"

#include <algorithm>
#include <cstring>

#include "base/files/WPFILEUTILS.h"
#include "base/files/macFileAPI.h"

namespace sp {
namespace {

constexpr size_t kShortestToken = 9;  // "%APPDATA%"
constexpr int32_t kLongestToken = 31;
constexpr uint8_t kUnknownChar = '?';

// The folder that replaces a known token; false for any other token.
bool TokenFolder(const std::vector<uint8_t>& token, int32_t length, std::u16string& folder) {
  if (CMPSB("%APPDATA%", token, length)) {
    folder = GETAPPDATAFOLDEREX(2, true);
    return true;
  }
  if (CMPSB("%LOCALAPPDATA%", token, length)) {
    folder = GETAPPDATAFOLDEREX(1, true);
    return true;
  }
  return false;
}

}  // namespace

void SETPATHDELIM(std::u16string& path, bool withDelimiter) {
  path = withDelimiter ? ADDPATHDELIMITER(path) : REMOVEPATHDELIMITER(path);
}

std::u16string GETAPPDATAFOLDER(bool, bool withDelimiter) {
  std::u16string folder = GETSYSTEMFOLDER(PREFERENCESFOLDERTYPE);
  SETPATHDELIM(folder, withDelimiter);
  return folder;
}

std::u16string GETAPPDATAFOLDEREX(TAPPDATAFOLDERTYPE, bool withDelimiter) {
  return GETAPPDATAFOLDER(false, withDelimiter);
}

int32_t WIDESTRINGTOANSIBYTESUPPERCASE(std::vector<uint8_t>& bytes, const std::u16string& text,
                                       int32_t start, int32_t count, uint8_t defaultByte) {
  size_t first = start < 1 ? 0 : static_cast<size_t>(start) - 1;
  // The test of first against the length has to come before the subtraction, which would wrap
  // otherwise.
  size_t n = first >= text.size() || count <= 0
                 ? 0
                 : std::min(text.size() - first, static_cast<size_t>(count));
  bytes.resize(n);
  for (size_t i = 0; i < n; ++i) {
    char16_t c = text[first + i];
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    // U+0141 cut to its low byte would pass for 'A', so defaultByte stands in for characters
    // outside ASCII.
    bytes[i] = c >= 0x80 ? defaultByte : static_cast<uint8_t>(c);
  }
  return static_cast<int32_t>(n);
}

bool CMPSB(const std::string& ansi, const std::vector<uint8_t>& bytes, int32_t count) {
  return count >= 0 && static_cast<size_t>(count) == ansi.size() && bytes.size() >= ansi.size() &&
         std::memcmp(ansi.data(), bytes.data(), ansi.size()) == 0;
}

bool REPLACEENVVARIABLES(std::u16string& path, bool firstOnly) {
  bool replaced = false;
  // 0-based here. The bound follows the path as it grows, so that a token after a long
  // replacement is still found.
  size_t i = 0;
  while (i + kShortestToken <= path.size()) {
    if (path[i] != u'%') {
      ++i;
      continue;
    }
    size_t closing = path.find(u'%', i + 1);
    if (closing == std::u16string::npos) break;
    size_t n = closing - i + 1;
    std::vector<uint8_t> token;
    // A token over the limit gets length 0, which equals no known token's length, and is not
    // converted.
    int32_t tokenLength = n > kLongestToken ? 0
        : WIDESTRINGTOANSIBYTESUPPERCASE(token, path, static_cast<int32_t>(i) + 1,
                                         static_cast<int32_t>(n), kUnknownChar);
    // The replacement ends with '/', so a '/' after the token is not doubled.
    if (closing + 1 < path.size() && path[closing + 1] == u'/') ++n;
    std::u16string folder;
    if (TokenFolder(token, tokenLength, folder)) {
      path.replace(i, n, folder);
      // The scan goes on behind the inserted folder, so a '%' inside it is not taken for a token.
      n = folder.size();
      replaced = true;
    }
    if (firstOnly) break;
    // An unknown token is passed with both its signs: in "%FOO%APPDATA%" the second '%' does not
    // open a new token.
    i += n;
  }
  return replaced;
}

}  // namespace sp
