/*
 * Looks a text up through the TRANSLATE hook and falls back to the default text while the hook is
 * empty.
 */
#include "base/core/MVLOCAL.h"

namespace sp {

THook<TTranslateProc> TRANSLATE;
const std::u16string SHORTDATEFORMAT = u"DD.MM.YYYY";
const std::u16string LONGDATEFORMAT = u"D MMMM YYYY";

std::u16string LANG(const std::u16string& section, const std::u16string& key,
                    const std::u16string& defaultText) {
  return TRANSLATE ? TRANSLATE(section, key, defaultText) : defaultText;
}

}  // namespace sp
