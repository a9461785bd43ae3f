/*
 * Turns a stat record into a TFILEPARAMS. READUNIXFILEPARAMS sets the name, then the facts from
 * stat, then the derived fields; NORMALIZEFILEPARAMS has to come last because it reads both Name
 * and Attr.
 */
#include "base/files/WPFILEUTILSEX.h"

#include "base/files/WPFILEUTILS.h"
#include "base/time/WPTIMEUTILS_Calendar.h"

namespace sp {
namespace {

void ToDateTime(const timespec& time, TDATETIME& dateTime) {
  UNIXTIMETODATETIME(time.tv_sec, dateTime);
  dateTime.Milliseconds = static_cast<uint16_t>(time.tv_nsec / 1000000);
}

}  // namespace

void UNIXFILESTATTOPARAMS(const struct stat& st, TFILEPARAMS& params) {
  params.Attr = S_ISDIR(st.st_mode) ? TFILEPARAMS::ATTRFOLDER : 0;
  params.Size = st.st_size;
  ToDateTime(st.st_ctim, params.StatusChanged);
  ToDateTime(st.st_atim, params.LastAccess);
  ToDateTime(st.st_mtim, params.LastModified);
}

void NORMALIZEFILEPARAMS(TFILEPARAMS& params) {
  size_t dot = params.Name.rfind(u'.');
  // "a.txt" gives 2 and "name" gives 4.
  params.ExtPos = static_cast<int32_t>(dot == std::u16string::npos ? params.Name.size() : dot + 1);
  if (!params.Name.empty() && params.Name.front() == u'.') params.Attr |= TFILEPARAMS::ATTRHIDDEN;
  params.IsFolder = (params.Attr & TFILEPARAMS::ATTRFOLDER) != 0;
}

bool READUNIXFILEPARAMS(const std::u16string& path, TFILEPARAMS& params) {
  struct stat st{};
  // stat follows links, so a link gets its target's facts under the link's own name.
  if (stat(GETMACOSPOSIXNAME(path).c_str(), &st) != 0) return false;
  params.Name = EXTRACTFILENAME(path);
  UNIXFILESTATTOPARAMS(st, params);
  NORMALIZEFILEPARAMS(params);
  return true;
}

}  // namespace sp
