// File facts from the system's stat record: name, extension position, folder and hidden flags,
// size and dates.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "base/time/MVDATETIMEUTILS.h"

namespace sp {

struct TFILEPARAMS {
  static constexpr uint16_t ATTRHIDDEN = 2;
  static constexpr uint16_t ATTRFOLDER = 8;
  std::u16string Name;  // the last path element
  // 1-based index of the last '.' in the name, or the name's length when it has none.
  int32_t ExtPos = 0;
  std::u16string Path;  // not filled here
  uint16_t Attr = 0;
  bool IsFolder = false;
  int64_t Size = 0;
  // In UTC, to the millisecond.
  TDATETIME StatusChanged;
  TDATETIME LastAccess;
  TDATETIME LastModified;
};

// The stat record's facts: the folder attribute, the size and the three dates.
void UNIXFILESTATTOPARAMS(const struct stat& st, TFILEPARAMS& params);
// Derives the extension position, the hidden attribute and the folder flag from the others.
void NORMALIZEFILEPARAMS(TFILEPARAMS& params);
// False when the system cannot stat the path.
bool READUNIXFILEPARAMS(const std::u16string& path, TFILEPARAMS& params);

namespace WPFILEUTILSEX {
inline bool GETFILEINFO(const std::u16string& path, TFILEPARAMS& params) {
  return READUNIXFILEPARAMS(path, params);
}
}  // namespace WPFILEUTILSEX

}  // namespace sp
